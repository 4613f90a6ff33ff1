#include "platform/kinds/physics.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <btBulletDynamicsCommon.h>

#include "platform/base/log.h"
#include "platform/core/registry.h"

namespace eng {

namespace {

bool Finite(Vector3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool Finite(Quaternion q) { return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w); }

btVector3 Bt(Vector3 v) { return {v.x, v.y, v.z}; }
btQuaternion Bt(Quaternion q) { return {q.x, q.y, q.z, q.w}; }
Vector3 Vec(const btVector3& v) {
    return {static_cast<float>(v.x()), static_cast<float>(v.y()), static_cast<float>(v.z())};
}
Quaternion Quat(const btQuaternion& q) {
    return {static_cast<float>(q.x()), static_cast<float>(q.y()), static_cast<float>(q.z()), static_cast<float>(q.w())};
}

template <class T>
bool SameBits(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

btTransform Pose(Vector3 p, Quaternion q) {
    btQuaternion r = Bt(q);
    if (r.length2() < 1e-12) r = btQuaternion::getIdentity();
    r.normalize();
    return btTransform(r, Bt(p));
}

// Averaging, not Bullet's product: a ball of bounciness 0.8 on a floor of 0 still bounces.
btScalar AverageRestitution(const btCollisionObject* a, const btCollisionObject* b) {
    return (a->getRestitution() + b->getRestitution()) * btScalar(0.5);
}
btScalar AverageFriction(const btCollisionObject* a, const btCollisionObject* b) {
    return (a->getFriction() + b->getFriction()) * btScalar(0.5);
}

// Shapes smaller than this make the solver jitter; nothing in a scene needs them.
constexpr float kMinExtent = 1e-3f;
// A solid pair counts as touching once it is this close or the solver pushed it apart.
constexpr btScalar kTouchDistance = 1e-3;

float SafeExtent(float v) {
    v = std::fabs(v);
    return std::isfinite(v) ? std::max(v, kMinExtent) : kMinExtent;
}

std::string Where(const Component& c) { return std::string(c.TypeName()) + " on \"" + c.gameObject().Path() + "\""; }

}  // namespace

namespace detail {

enum class Role : std::uint8_t { None, Static, Attached, Part };
enum class ShapeKind : std::uint8_t { Box, Sphere, Plane };

// What the pair filter asks of one side of a pair.
struct Side {
    const SceneObject* owner = nullptr;
    bool trigger = false;
    bool withBody = false;
    bool dynamic = false;
    bool ghost = false;  // a body with no solid collider: moves, touches nothing
};

// What a Bullet object stands for; its user pointer points here.
struct PhysicsProxy {
    PhysicsColliderRec* collider = nullptr;  // a collider with an object of its own
    PhysicsBodyRec* body = nullptr;          // a Rigidbody and its solid colliders
    // Kept up to date wherever the record changes what it says, as Bullet asks for it
    // on every pair it finds.
    Side side;
};

struct ShapeKey {
    ShapeKind kind = ShapeKind::Box;
    Vector3 dims;    // box half extents or sphere radius, scaled
    Vector3 offset;  // center, scaled, in the object's axes
    bool operator==(const ShapeKey&) const = default;
};

struct PhysicsColliderRec {
    Collider* c = nullptr;  // null once the collider went away during a step
    std::uint32_t id = 0;
    Role role = Role::None;
    PhysicsBodyRec* body = nullptr;  // the body it is a part of, when role is Part
    bool trigger = false;
    bool withBody = false;  // its object has a simulated Rigidbody
    // What kind of collider it is never changes: asked once, when it joins.
    BoxCollider* box = nullptr;
    SphereCollider* sphere = nullptr;
    bool plane = false;
    // The Rigidbody on its object, as last looked up; looked up again whenever a body
    // joins or leaves the world (bodyEpoch), which is the only way the answer can matter.
    Rigidbody* rb = nullptr;
    std::uint64_t rbEpoch = 0;
    ShapeKey key;
    ShapeKey builtKey;
    std::unique_ptr<btCollisionShape> shape;
    std::unique_ptr<btCollisionObject> object;  // when it stands alone (Static, Attached)
    bool inWorld = false;
    // What the broadphase filter saw when the object was added; a change re-adds it.
    Role addedRole = Role::None;
    bool addedTrigger = false, addedWithBody = false;
    bool warnedPose = false;
    // The transform's pose and the shape's offset the stand-alone object was last placed
    // from (bit for bit): an unmoved collider keeps its placement without working it out again.
    bool placed = false;
    Vector3 placedPosition, placedOffset;
    Quaternion placedRotation;
    std::uint64_t placedRead = 0;  // which read of the pose (reads) it was placed from
    // The transform's pose and scale as last read, at change count readAt (0: never).
    // A transform that has not moved since (nor anything above it) is not read again.
    std::pair<Vector3, Quaternion> pose;
    Vector3 scale;
    bool poseFinite = false;
    std::uint64_t readAt = 0;
    std::uint64_t reads = 0;  // counts the reads that found a new pose
    // What `key` was last worked out from, bit for bit: scale, center and size (or radius).
    bool keyKnown = false;
    Vector3 keyScale, keyCenter, keyExtent;
    // Standing alone, it was handed to Bullet whole by the last step from pose read
    // settledRead; lost whenever its object leaves the world or changes shape. A settled
    // collider whose inputs are all as they were is left as it is.
    bool settled = false;
    std::uint64_t settledRead = 0;
    bool quiet = false;  // this step: settled, and nothing about it changed
    // Its box in the world, worked out again only after it was placed or reshaped.
    bool boxKnown = false;
    btVector3 boxLo, boxHi;
    PhysicsProxy proxy;
};

struct BodySig {
    std::vector<std::pair<std::uint32_t, ShapeKey>> parts;
    bool kinematic = false;
    bool freezeRotation = false;
    float mass = 1.f;
    bool operator==(const BodySig&) const = default;
};

struct PhysicsBodyRec {
    Rigidbody* rb = nullptr;
    std::vector<PhysicsColliderRec*> parts;       // wanted this step
    std::vector<PhysicsColliderRec*> builtParts;  // in the compound, by child index
    BodySig sig;
    std::unique_ptr<btCompoundShape> compound;
    std::unique_ptr<btRigidBody> body;
    bool inWorld = false;
    bool justBuilt = false;
    bool simulated = false;
    bool warnedPose = false;
    float warnedMass = 1.f;
    Vector3 seenPosition;  // the transform's pose as we left it after the last step
    Quaternion seenRotation;
    Vector3 impactVelocity;
    btTransform stepStart;  // a dynamic body's pose as the step began, for the trigger sweep
    PhysicsProxy proxy;
};

}  // namespace detail

using detail::PhysicsBodyRec;
using detail::PhysicsColliderRec;
using detail::PhysicsProxy;
using detail::Role;
using detail::ShapeKey;
using detail::ShapeKind;

namespace {

using detail::Side;

Side SideOf(const btCollisionObject* o) {
    auto* p = static_cast<const PhysicsProxy*>(o->getUserPointer());
    return p ? p->side : Side{};
}

// A collider's side: its object, as long as it is there, and what this step made of it.
void UpdateSide(PhysicsColliderRec& r) {
    r.proxy.side.owner = r.c ? &r.c->gameObject() : nullptr;
    r.proxy.side.trigger = r.trigger;
    r.proxy.side.withBody = r.withBody;
}

// A body's side: always with a body; dynamic or not as last built, a ghost while it has no parts in Bullet.
void UpdateSide(PhysicsBodyRec& b) {
    b.proxy.side.owner = b.rb ? &b.rb->gameObject() : nullptr;
    b.proxy.side.withBody = true;
    b.proxy.side.dynamic = !b.sig.kinematic;
    b.proxy.side.ghost = b.builtParts.empty();
}

// Solid pairs need a dynamic body; a trigger needs a body on either side, as a moving
// volume over a static court would otherwise report every line it overlaps.
bool PairAllowed(const Side& a, const Side& b) {
    if (!a.owner || !b.owner || a.owner == b.owner) return false;
    if (a.ghost || b.ghost) return false;
    if (a.trigger || b.trigger) return a.withBody || b.withBody;
    return a.dynamic || b.dynamic;
}

struct PairFilter final : btOverlapFilterCallback {
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        return PairAllowed(SideOf(static_cast<const btCollisionObject*>(p0->m_clientObject)),
                           SideOf(static_cast<const btCollisionObject*>(p1->m_clientObject)));
    }
};

// The only ray queries our world makes of the broadphase are the bodies' own sweeps
// (Bullet's continuous collision), and a body's filter mask leaves volumes out; yet the
// tree walk visits every volume's box on the way. So each object that can be hit is
// asked instead, with the walk's own test of its box: every node's box holds its
// leaves', so the same objects pass, only in another order, which the closest hit
// does not depend on unless two objects are hit at exactly the same fraction.
struct SweepBroadphase final : btDbvtBroadphase {
    const btCollisionObjectArray* objects = nullptr;
    const std::uint64_t* objectsEpoch = nullptr;  // counts objects joining and leaving the world
    std::uint64_t listedAt = 0;
    struct Solid {
        btDbvtProxy* proxy = nullptr;
        const btCollisionObject* plane = nullptr;  // its object, when that is an endless plane
    };
    std::vector<Solid> solids;  // every object but the volumes, as of listedAt

    void rayTest(const btVector3& rayFrom, const btVector3& rayTo, btBroadphaseRayCallback& callback,
                 const btVector3& aabbMin, const btVector3& aabbMax) override {
        if (!objects || !objectsEpoch) {
            btDbvtBroadphase::rayTest(rayFrom, rayTo, callback, aabbMin, aabbMax);
            return;
        }
        if (listedAt != *objectsEpoch) {
            solids.clear();
            for (int i = 0; i < objects->size(); ++i) {
                btCollisionObject* o = (*objects)[i];
                auto* proxy = static_cast<btDbvtProxy*>(o->getBroadphaseHandle());
                if (proxy && !(proxy->m_collisionFilterGroup & btBroadphaseProxy::SensorTrigger))
                    solids.push_back(
                        {proxy, o->getCollisionShape()->getShapeType() == STATIC_PLANE_PROXYTYPE ? o : nullptr});
            }
            listedAt = *objectsEpoch;
        }
        for (const Solid& s : solids) {
            btDbvtProxy* proxy = s.proxy;
            if (!proxy->leaf) continue;
            if (s.plane && ClearOf(*s.plane, rayFrom, rayTo, aabbMin, aabbMax)) continue;
            const btVector3 bounds[2] = {proxy->leaf->volume.Mins() - aabbMax, proxy->leaf->volume.Maxs() - aabbMin};
            btScalar tmin = 1.f;
            if (btRayAabb2(rayFrom, callback.m_rayDirectionInverse, callback.m_signs, bounds, tmin, 0.f,
                           callback.m_lambda_max))
                callback.process(proxy);
        }
    }

    // An endless plane's box is endless too, so every path passes the box test; yet a
    // path that keeps its shape's box above the plane at both ends, with room to spare,
    // keeps above it all the way. Bullet's cast against a plane finds a hit only where
    // the shape comes within a millimetre of it, so asked it would add nothing: a ball
    // in flight sweeps past the ground without asking it. (A ray is a path whose box is
    // a point: it cannot meet a plane it stays above either.)
    static bool ClearOf(const btCollisionObject& plane, const btVector3& from, const btVector3& to,
                        const btVector3& boxMin, const btVector3& boxMax) {
        constexpr btScalar kRoom = 0.01f;
        const auto& shape = static_cast<const btStaticPlaneShape&>(*plane.getCollisionShape());
        const btTransform& t = plane.getWorldTransform();
        const btVector3 n = t.getBasis() * shape.getPlaneNormal();
        const btScalar level = shape.getPlaneConstant() + n.dot(t.getOrigin());
        // How far the box reaches from its centre toward the plane.
        btScalar reach = 0;
        for (int i = 0; i < 3; ++i) reach += n[i] * (n[i] > 0 ? boxMin[i] : boxMax[i]);
        return n.dot(from) + reach - level > kRoom && n.dot(to) + reach - level > kRoom;
    }
};

}  // namespace

struct PhysicsWorld::Impl {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    SweepBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    PairFilter filter;
    btSphereShape ghostShape{0.01};

    std::vector<std::unique_ptr<PhysicsColliderRec>> colliders;
    std::vector<std::unique_ptr<PhysicsBodyRec>> bodies;
    std::vector<Collider*> pendingColliders;
    std::vector<Rigidbody*> pendingBodies;
    bool leftWhileLocked = false;  // a record was emptied during a step: it goes once the step is over
    std::uint32_t nextId = 1;
    std::uint64_t bodyEpoch = 1;     // counts bodies joining and leaving
    std::uint64_t objectsEpoch = 1;  // counts objects joining and leaving Bullet's world

    struct Event {
        Ref<Collider> a, b;
        bool trigger = false;
        Vector3 point, normalOnA;  // normal points from b toward a
        Vector3 velocityA, velocityB;
    };
    std::vector<Event> events;
    std::vector<std::uint64_t> touching, touchingNow;
    std::size_t simulatedColliders = 0, simulatedBodies = 0;

    Impl() {
        broadphase.objects = &world.getCollisionObjectArray();
        broadphase.objectsEpoch = &objectsEpoch;
        world.setGravity(Bt(worldGravity));
        broadphase.getOverlappingPairCache()->setOverlapFilterCallback(&filter);
        // Bullet would otherwise work out every static box again each step; ours are
        // put to sleep and their boxes refreshed when we move them (SyncAlone).
        world.setForceUpdateAllAabbs(false);
        gCalculateCombinedRestitutionCallback = &AverageRestitution;
        gCalculateCombinedFrictionCallback = &AverageFriction;
    }

    ~Impl() {
        for (auto& b : bodies) TearDown(*b);
        for (auto& c : colliders) RemoveObject(*c);
    }

    // --- bookkeeping

    void AddCollider(Collider& c) {
        auto rec = std::make_unique<PhysicsColliderRec>();
        rec->c = &c;
        rec->box = ComponentCast<BoxCollider>(&c);
        rec->sphere = rec->box ? nullptr : ComponentCast<SphereCollider>(&c);
        rec->plane = ComponentCast<PlaneCollider>(&c) != nullptr;
        rec->id = nextId++;
        rec->proxy.collider = rec.get();
        UpdateSide(*rec);
        c.rec_ = rec.get();
        colliders.push_back(std::move(rec));
    }

    void RemoveCollider(PhysicsColliderRec* rec) {
        // A compound still holding its shape must go first.
        for (auto& b : bodies)
            if (std::find(b->builtParts.begin(), b->builtParts.end(), rec) != b->builtParts.end()) TearDown(*b);
        RemoveObject(*rec);
        colliders.erase(std::remove_if(colliders.begin(), colliders.end(), [&](auto& p) { return p.get() == rec; }),
                        colliders.end());
    }

    void AddBody(Rigidbody& rb) {
        auto rec = std::make_unique<PhysicsBodyRec>();
        rec->rb = &rb;
        rec->proxy.body = rec.get();
        UpdateSide(*rec);
        rb.rec_ = rec.get();
        bodies.push_back(std::move(rec));
    }

    void RemoveBody(PhysicsBodyRec* rec) {
        TearDown(*rec);
        for (auto& c : colliders)
            if (c->body == rec) c->body = nullptr;
        bodies.erase(std::remove_if(bodies.begin(), bodies.end(), [&](auto& p) { return p.get() == rec; }),
                     bodies.end());
    }

    void RemoveObject(PhysicsColliderRec& r) {
        if (r.inWorld) {
            world.removeCollisionObject(r.object.get());
            ++objectsEpoch;
        }
        r.inWorld = false;
        r.settled = false;
    }

    void TearDown(PhysicsBodyRec& b) {
        if (b.inWorld) {
            world.removeRigidBody(b.body.get());
            ++objectsEpoch;
        }
        b.inWorld = false;
        b.body.reset();
        b.compound.reset();
        b.builtParts.clear();
        UpdateSide(b);
    }

    // --- the step

    static bool ObjectTakesPart(const Component& c) {
        const SceneObject& o = c.gameObject();
        return !c.destroyed_ && o.activeInHierarchy() && !o.destroyed();
    }

    static bool PoseFinite(const Transform& t) {
        return Finite(t.position()) && Finite(t.rotation()) && Finite(t.lossyScale());
    }

    // Written in place: a key built aside and copied in stalls on the copy, step after step.
    static void KeyOf(const Collider& c, Vector3 s, const BoxCollider* box, const SphereCollider* sphere, ShapeKey& k) {
        s = {std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)};
        Vector3 center = Finite(c.center) ? c.center : Vector3::Zero();
        k.offset = Vector3::Scale(center, s);
        if (box) {
            k.kind = ShapeKind::Box;
            Vector3 size = Vector3::Scale(box->size, s) * 0.5f;
            k.dims = {SafeExtent(size.x), SafeExtent(size.y), SafeExtent(size.z)};
        } else if (sphere) {
            k.kind = ShapeKind::Sphere;
            float r = SafeExtent(sphere->radius * std::max({s.x, s.y, s.z}));
            k.dims = {r, r, r};
        } else {
            k.kind = ShapeKind::Plane;
            k.dims = Vector3::Zero();
        }
    }

    static std::unique_ptr<btCollisionShape> MakeShape(const ShapeKey& k) {
        switch (k.kind) {
            case ShapeKind::Box: {
                auto box = std::make_unique<btBoxShape>(Bt(k.dims));
                // The default margin would eat a thin box (a net, a court line) whole.
                float smallest = std::min({k.dims.x, k.dims.y, k.dims.z});
                box->setMargin(std::min<btScalar>(box->getMargin(), smallest * 0.2f));
                return box;
            }
            case ShapeKind::Sphere:
                return std::make_unique<btSphereShape>(k.dims.x);
            case ShapeKind::Plane:
                return std::make_unique<btStaticPlaneShape>(btVector3(0, 1, 0), 0);
        }
        return nullptr;
    }

    static float SmallestExtent(const ShapeKey& k) {
        switch (k.kind) {
            case ShapeKind::Box: return 2.f * std::min({k.dims.x, k.dims.y, k.dims.z});
            case ShapeKind::Sphere: return 2.f * k.dims.x;
            case ShapeKind::Plane: break;
        }
        return 0.f;
    }

    detail::BodySig sigScratch;

    Vector3 worldGravity{0.f, -9.81f, 0.f};

    void Sync(Vector3 gravity) {
        // Our bodies take gravity one by one (SyncBody); the world's is set only for
        // Bullet's own use, and setting it walks every body.
        if (!SameBits(gravity, worldGravity)) {
            world.setGravity(Bt(gravity));
            worldGravity = gravity;
        }
        // Which bodies are simulated, and which colliders take part in which role.
        for (auto& b : bodies) {
            b->parts.clear();
            b->simulated = false;
            if (!b->rb || !ObjectTakesPart(*b->rb)) continue;
            if (!PoseFinite(b->rb->transform())) {
                if (!b->warnedPose) Log::Warning(Where(*b->rb) + ": position is not a finite number; left out of physics");
                b->warnedPose = true;
                continue;
            }
            b->warnedPose = false;
            b->simulated = true;
        }
        for (auto& r : colliders) {
            r->role = Role::None;
            r->body = nullptr;
            Collider* c = r->c;
            if (!c || !c->enabled() || !ObjectTakesPart(*c)) continue;
            const Transform& ct = c->transform();
            if (r->readAt == 0 || !ct.UnchangedSince(r->readAt)) {
                r->readAt = detail::g_poseEpoch;
                const std::pair<Vector3, Quaternion> pose{ct.position(), ct.rotation()};
                const Vector3 scale = ct.lossyScale();
                // A transform set again to where it was counts as unmoved.
                if (r->reads == 0 || !SameBits(pose.first, r->pose.first) || !SameBits(pose.second, r->pose.second) ||
                    !SameBits(scale, r->scale)) {
                    r->pose = pose;
                    r->scale = scale;
                    r->poseFinite = Finite(pose.first) && Finite(pose.second) && Finite(scale);
                    ++r->reads;
                }
            }
            if (!r->poseFinite) {
                if (!r->warnedPose) Log::Warning(Where(*c) + ": position is not a finite number; left out of physics");
                r->warnedPose = true;
                continue;
            }
            r->warnedPose = false;
            if (r->rbEpoch != bodyEpoch) {
                r->rb = c->gameObject().GetComponent<Rigidbody>();
                // One outside the world may go without telling us: never kept.
                r->rbEpoch = r->rb && !r->rb->world_ ? 0 : bodyEpoch;
            }
            Rigidbody* rb = r->rb;
            PhysicsBodyRec* b = rb && rb->rec_ && rb->rec_->simulated ? rb->rec_ : nullptr;
            const bool plane = r->plane;
            r->trigger = c->isTrigger;
            r->withBody = b != nullptr;
            UpdateSide(*r);
            const Vector3 extent = r->box      ? r->box->size
                                   : r->sphere ? Vector3{r->sphere->radius, 0.f, 0.f}
                                               : Vector3::Zero();
            bool keySteady = true;
            if (!r->keyKnown || !SameBits(r->scale, r->keyScale) || !SameBits(c->center, r->keyCenter) ||
                !SameBits(extent, r->keyExtent)) {
                KeyOf(*c, r->scale, r->box, r->sphere, r->key);
                r->keyKnown = true;
                r->keyScale = r->scale;
                r->keyCenter = c->center;
                r->keyExtent = extent;
                keySteady = false;
            }
            const Role alone = b ? Role::Attached : Role::Static;
            if (r->settled && keySteady && r->settledRead == r->reads && (!b || c->isTrigger || plane) &&
                r->addedRole == alone && r->addedTrigger == c->isTrigger && r->addedWithBody == (b != nullptr) &&
                SameMaterial(*r->object, c->material) && r->object->getActivationState() == ActivationOf(*r)) {
                r->role = alone;
                r->quiet = true;
                continue;
            }
            r->quiet = false;
            if (b && !c->isTrigger && !plane) {
                r->role = Role::Part;
                r->body = b;
                b->parts.push_back(r.get());
            } else {
                r->role = b ? Role::Attached : Role::Static;
            }
        }
        // Bodies whose make-up changed are rebuilt; their compounds let go of old shapes first.
        for (auto& b : bodies) {
            if (!b->simulated) {
                TearDown(*b);
                continue;
            }
            detail::BodySig& sig = sigScratch;  // reused: a steady step allocates nothing here
            sig.parts.clear();
            for (auto* p : b->parts) sig.parts.emplace_back(p->id, p->key);
            sig.kinematic = b->rb->isKinematic;
            sig.freezeRotation = b->rb->freezeRotation;
            sig.mass = CheckedMass(*b);
            if (!b->body || !(sig == b->sig)) {
                TearDown(*b);
                b->sig = sig;
                UpdateSide(*b);
            }
        }
        simulatedColliders = 0;
        for (auto& r : colliders) {
            if (r->role == Role::None) {
                RemoveObject(*r);
                continue;
            }
            ++simulatedColliders;
            if (r->quiet) continue;
            bool alone = r->role == Role::Static || r->role == Role::Attached;
            if (!alone) RemoveObject(*r);
            if (!r->shape || !(r->key == r->builtKey)) {
                RemoveObject(*r);
                r->shape = MakeShape(r->key);
                r->builtKey = r->key;
                r->boxKnown = false;
                r->settled = false;
                if (r->object) r->object->setCollisionShape(r->shape.get());
            }
            if (alone) SyncAlone(*r);
        }
        simulatedBodies = 0;
        for (auto& b : bodies) {
            if (!b->simulated) continue;
            ++simulatedBodies;
            if (!b->body) Build(*b);
            SyncBody(*b, gravity);
        }
    }

    float CheckedMass(PhysicsBodyRec& b) {
        float m = b.rb->mass;
        bool good = m > 0.f && std::isfinite(m);
        // One warning per bad value, not one per step.
        if (!good && !(m == b.warnedMass) && !(std::isnan(m) && std::isnan(b.warnedMass)))
            Log::Warning(Where(*b.rb) + ": mass must be above 0, using 1");
        b.warnedMass = m;
        return good ? m : 1.f;
    }

    void SyncAlone(PhysicsColliderRec& r) {
        Collider& c = *r.c;
        if (!r.object) {
            r.object = std::make_unique<btCollisionObject>();
            r.object->setCollisionShape(r.shape.get());
            r.object->setUserPointer(&r.proxy);
            r.placed = false;
        }
        // Bullet's own setters are calls into its library; a steady collider makes none.
        const int state = ActivationOf(r);
        if (r.object->getActivationState() != state) r.object->forceActivationState(state);
        if (r.inWorld && (r.addedRole != r.role || r.addedTrigger != r.trigger || r.addedWithBody != r.withBody))
            RemoveObject(r);  // the broadphase filter judged its pairs on the old role
        int flags = btCollisionObject::CF_STATIC_OBJECT;
        if (r.trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
        r.object->setCollisionFlags(flags);
        SetMaterial(*r.object, c.material);
        const auto [p, q] = r.pose;  // as Sync last read it
        if (!r.placed ||
            (r.placedRead != r.reads && (!SameBits(p, r.placedPosition) || !SameBits(q, r.placedRotation))) ||
            !SameBits(r.key.offset, r.placedOffset)) {
            // Bullet never moves a static object itself, so what we set last is what it holds.
            btTransform pose = Pose(p + q * r.key.offset, q);
            r.object->setWorldTransform(pose);
            r.object->setInterpolationWorldTransform(pose);
            if (r.inWorld && !r.withBody) world.updateSingleAabb(r.object.get());  // asleep: Bullet skips it
            r.placed = true;
            r.boxKnown = false;
            r.placedPosition = p;
            r.placedRotation = q;
            r.placedRead = r.reads;
            r.placedOffset = r.key.offset;
        }
        if (!r.inWorld) {
            // Volumes sit in a group of their own that a body's sweeps pass by: Bullet's
            // sweeps would only find them to drop them, as they give no contact response.
            // Which pairs exist is our filter's choice alone, so this changes none of them.
            world.addCollisionObject(r.object.get(),
                                     r.trigger ? btBroadphaseProxy::SensorTrigger : btBroadphaseProxy::StaticFilter,
                                     btBroadphaseProxy::AllFilter);
            r.inWorld = true;
            ++objectsEpoch;
            r.addedRole = r.role;
            r.addedTrigger = r.trigger;
            r.addedWithBody = r.withBody;
        }
        r.settled = true;
        r.settledRead = r.reads;
    }

    // A volume riding on a body is paired with other static objects, so it stays
    // awake; a plain static one only meets moving things and can sleep. Bullet never
    // pairs two sleeping objects, and our filter never pairs two plain statics.
    static int ActivationOf(const PhysicsColliderRec& r) { return r.withBody ? DISABLE_DEACTIVATION : ISLAND_SLEEPING; }

    void Build(PhysicsBodyRec& b) {
        b.builtParts = b.parts;
        UpdateSide(b);
        btCollisionShape* shape = &ghostShape;
        if (b.parts.size() == 1 && b.parts.front()->key.offset == Vector3::Zero()) {
            // Bullet sweeps only convex bodies for CCD, so a lone centred shape goes in bare.
            shape = b.parts.front()->shape.get();
        } else if (!b.parts.empty()) {
            b.compound = std::make_unique<btCompoundShape>(false, static_cast<int>(b.parts.size()));
            for (auto* p : b.parts)
                b.compound->addChildShape(btTransform(btQuaternion::getIdentity(), Bt(p->key.offset)), p->shape.get());
            shape = b.compound.get();
        }
        bool kinematic = b.sig.kinematic;
        btScalar mass = kinematic ? 0 : b.sig.mass;
        btVector3 inertia(0, 0, 0);
        if (!kinematic) {
            if (b.parts.size() == 1)
                b.parts.front()->shape->calculateLocalInertia(mass, inertia);
            else if (b.parts.size() > 1)
                b.compound->calculateLocalInertia(mass, inertia);
            else
                inertia = btVector3(1, 1, 1) * (0.1f * mass);  // a ball of radius 0.5
        }
        btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
        b.body = std::make_unique<btRigidBody>(info);
        int flags = b.body->getCollisionFlags();
        if (kinematic) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
        if (b.parts.empty()) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
        b.body->setCollisionFlags(flags);
        b.body->setFlags(b.body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
        b.body->forceActivationState(DISABLE_DEACTIVATION);
        b.body->setUserPointer(&b.proxy);
        if (b.sig.freezeRotation) b.body->setAngularFactor(0);
        if (!kinematic && !b.parts.empty()) {
            // A fast ball must not pass through the ground between two steps.
            float smallest = SmallestExtent(b.parts.front()->key);
            for (auto* p : b.parts) smallest = std::min(smallest, SmallestExtent(p->key));
            b.body->setCcdMotionThreshold(smallest * 0.5f);
            b.body->setCcdSweptSphereRadius(smallest * 0.4f);
        }
        const Transform& t = b.rb->transform();
        btTransform pose = Pose(t.position(), t.rotation());
        b.body->setWorldTransform(pose);
        b.body->setInterpolationWorldTransform(pose);
        world.addRigidBody(b.body.get(), btBroadphaseProxy::DefaultFilter,
                           btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::SensorTrigger);
        b.inWorld = true;
        ++objectsEpoch;
        b.justBuilt = true;
    }

    void SyncBody(PhysicsBodyRec& b, Vector3 gravity) {
        Rigidbody& rb = *b.rb;
        btRigidBody& body = *b.body;
        SetMaterial(body, MaterialOf(b));
        Transform& t = rb.transform();
        Vector3 p = t.position();
        Quaternion q = t.rotation();
        bool moved = !(p == b.seenPosition) || !(q == b.seenRotation);
        if (rb.hasMovePosition_ && Finite(rb.movePosition_)) {
            p = rb.movePosition_;
            moved = true;
        }
        if (rb.hasMoveRotation_ && Finite(rb.moveRotation_)) {
            q = rb.moveRotation_;
            moved = true;
        }
        if (b.sig.kinematic) {
            // Setting the pose alone lets Bullet derive the sweep's velocity, so it pushes.
            const btTransform pose = Pose(p, q);
            body.setWorldTransform(pose);
            if (b.justBuilt) body.setInterpolationWorldTransform(pose);
            body.setLinearVelocity(btVector3(0, 0, 0));
            body.setAngularVelocity(btVector3(0, 0, 0));
        } else {
            if (b.justBuilt || moved) {
                const btTransform pose = Pose(p, q);
                body.setWorldTransform(pose);
                body.setInterpolationWorldTransform(pose);
            }
            body.setGravity(rb.useGravity ? Bt(gravity) : btVector3(0, 0, 0));
            body.setLinearVelocity(Bt(rb.velocity_));
            body.setAngularVelocity(b.sig.freezeRotation ? btVector3(0, 0, 0) : Bt(rb.angularVelocity_));
            body.clearForces();
            if (!(rb.force_ == Vector3::Zero())) body.applyCentralForce(Bt(rb.force_));
            b.impactVelocity = rb.velocity_;
            b.stepStart = body.getWorldTransform();
        }
        b.justBuilt = false;
    }

    // Only a changed value is set: Bullet counts every set as a change of the object.
    static void SetMaterial(btCollisionObject& o, const PhysicMaterial& m) {
        if (o.getFriction() != m.friction) o.setFriction(m.friction);
        if (o.getRestitution() != m.bounciness) o.setRestitution(m.bounciness);
    }
    static bool SameMaterial(const btCollisionObject& o, const PhysicMaterial& m) {
        return o.getFriction() == m.friction && o.getRestitution() == m.bounciness;
    }

    static const PhysicMaterial& MaterialOf(const PhysicsBodyRec& b) {
        static const PhysicMaterial kDefault;
        return b.builtParts.empty() || !b.builtParts.front()->c ? kDefault : b.builtParts.front()->c->material;
    }
    void WriteBack(float dt) {
        for (auto& b : bodies) {
            Rigidbody* rb = b->rb;
            if (!rb) continue;
            if (b->simulated && b->body) {
                Transform& t = rb->transform();
                if (b->sig.kinematic) {
                    if (rb->hasMovePosition_ && Finite(rb->movePosition_)) t.SetPosition(rb->movePosition_);
                    if (rb->hasMoveRotation_ && Finite(rb->moveRotation_)) t.SetRotation(rb->moveRotation_);
                    b->impactVelocity = Vec(b->body->getLinearVelocity());
                } else {
                    const btTransform& pose = b->body->getWorldTransform();
                    t.SetPosition(Vec(pose.getOrigin()));
                    t.SetRotation(Quat(pose.getRotation()));
                    Vector3 v = Vec(b->body->getLinearVelocity());
                    Vector3 w = Vec(b->body->getAngularVelocity());
                    float drag = std::isfinite(rb->drag) ? std::max(0.f, rb->drag) : 0.f;
                    float angularDrag = std::isfinite(rb->angularDrag) ? std::max(0.f, rb->angularDrag) : 0.f;
                    rb->velocity_ = v * (1.f / (1.f + drag * dt));
                    rb->angularVelocity_ = w * (1.f / (1.f + angularDrag * dt));
                }
                b->seenPosition = t.position();
                b->seenRotation = t.rotation();
            }
            // Forces last one step; moves are used up even by a body left out of it.
            rb->force_ = Vector3::Zero();
            rb->hasMovePosition_ = rb->hasMoveRotation_ = false;
        }
    }

    static PhysicsColliderRec* ColliderOf(const btCollisionObject* o, int index) {
        auto* p = static_cast<const PhysicsProxy*>(o->getUserPointer());
        if (!p) return nullptr;
        if (p->collider) return p->collider;
        if (!p->body || p->body->builtParts.empty()) return nullptr;
        const auto& parts = p->body->builtParts;
        return index >= 0 && static_cast<std::size_t>(index) < parts.size() ? parts[static_cast<std::size_t>(index)]
                                                                            : parts.front();
    }

    static Vector3 VelocityOf(const PhysicsColliderRec& r) {
        return r.role == Role::Part && r.body ? r.body->impactVelocity : Vector3::Zero();
    }

    // Volumes touched anywhere along the path of this step: a small fast ball would
    // otherwise skip a thin net volume between two steps.
    struct TriggerSweep final : btCollisionWorld::ConvexResultCallback {
        const btCollisionObject* self = nullptr;
        std::vector<const btCollisionObject*> hits;
        bool needsCollision(btBroadphaseProxy* proxy) const override {
            auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
            auto* p = static_cast<const PhysicsProxy*>(o->getUserPointer());
            return o != self && p && p->collider && p->collider->trigger && PairAllowed(SideOf(self), SideOf(o));
        }
        btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool) override {
            if (std::find(hits.begin(), hits.end(), r.m_hitCollisionObject) == hits.end())
                hits.push_back(r.m_hitCollisionObject);
            return m_closestHitFraction;  // unchanged: keep collecting every volume on the way
        }
    };

    // Every trigger volume in the world, in the order the volumes joined: a part's path is
    // asked of each volume whose box it meets. (Bullet's broadphase query found the same
    // volumes, at several times the cost of the boxes.) Listed again only after an object
    // joined or left the world (objectsEpoch), the only way the list can change.
    std::vector<PhysicsColliderRec*> volumes;
    std::uint64_t volumesAt = 0;

    // The box round a convex shape's whole path, as Bullet's sweep builds it, with room to spare.
    static void PathBox(const btConvexShape& shape, const btTransform& from, const btTransform& to, btVector3& pathLo,
                        btVector3& pathHi) {
        btVector3 linVel, angVel;
        btTransformUtil::calculateVelocity(from, to, 1.0f, linVel, angVel);
        btTransform r;
        r.setIdentity();
        r.setRotation(from.getRotation());
        btVector3 lo, hi;
        shape.calculateTemporalAabb(r, btVector3(0, 0, 0), angVel, 1.0f, lo, hi);
        EndsBox(from.getOrigin(), to.getOrigin(), lo, hi, pathLo, pathHi);
    }

    // The box round both ends of a path, grown by a shape's reach below and above its
    // centre, with room to spare.
    static void EndsBox(const btVector3& from, const btVector3& to, const btVector3& below, const btVector3& above,
                        btVector3& pathLo, btVector3& pathHi) {
        const btVector3 spare(0.1f, 0.1f, 0.1f);
        pathLo = from;
        pathHi = from;
        pathLo.setMin(to);
        pathHi.setMax(to);
        pathLo += below - spare;
        pathHi += above + spare;
    }

    void SweepTriggers() {
        TriggerSweep sweep;
        if (volumesAt != objectsEpoch) {
            volumes.clear();
            for (auto& r : colliders)
                if (r->inWorld && r->trigger && r->object) volumes.push_back(r.get());
            volumesAt = objectsEpoch;
        }
        if (volumes.empty()) return;
        for (PhysicsColliderRec* r : volumes)
            if (!r->boxKnown) {
                r->object->getCollisionShape()->getAabb(r->object->getWorldTransform(), r->boxLo, r->boxHi);
                r->boxKnown = true;
            }
        for (auto& b : bodies) {
            if (!b->simulated || !b->inWorld || b->sig.kinematic || b->builtParts.empty()) continue;
            const btTransform& end = b->body->getWorldTransform();
            if ((end.getOrigin() - b->stepStart.getOrigin()).length2() < 1e-12) continue;
            sweep.self = b->body.get();
            const Side self = SideOf(sweep.self);
            for (std::size_t i = 0; i < b->builtParts.size(); ++i) {
                PhysicsColliderRec* part = b->builtParts[i];
                if (!part->c || part->key.kind == ShapeKind::Plane) continue;
                const btVector3 offset = Bt(part->key.offset);
                sweep.hits.clear();
                sweep.m_closestHitFraction = 1;
                const auto* convex = static_cast<const btConvexShape*>(part->shape.get());
                // The part's poses at both ends are worked out only for a path that meets a
                // volume's box, which few do; a sphere's box needs just its centre's ends,
                // the same sums as the poses' origins.
                btTransform from, to;
                bool posed = false;
                btVector3 pathLo, pathHi;
                if (part->key.kind == ShapeKind::Sphere) {
                    // A sphere turns into itself: its path is inside the box round its two ends.
                    const btVector3 radius(part->key.dims.x, part->key.dims.x, part->key.dims.x);
                    EndsBox(b->stepStart(offset), end(offset), -radius, radius, pathLo, pathHi);
                } else {
                    PartPoses(*b, end, offset, from, to);
                    posed = true;
                    PathBox(*convex, from, to, pathLo, pathHi);
                }
                for (PhysicsColliderRec* v : volumes) {
                    if (!TestAabbAgainstAabb2(pathLo, pathHi, v->boxLo, v->boxHi)) continue;
                    btCollisionObject* o = v->object.get();
                    if (!PairAllowed(self, SideOf(o))) continue;
                    // Touching already this step: the sweep could add nothing.
                    if (std::find(touchingNow.begin(), touchingNow.end(), PairKey(*part, *v)) != touchingNow.end())
                        continue;
                    if (!posed) {
                        PartPoses(*b, end, offset, from, to);
                        posed = true;
                    }
                    world.objectQuerySingle(convex, from, to, o, o->getCollisionShape(), o->getWorldTransform(), sweep,
                                            0.f);
                }
                for (const btCollisionObject* o : sweep.hits) {
                    PhysicsColliderRec* volume = static_cast<const PhysicsProxy*>(o->getUserPointer())->collider;
                    if (!volume->c) continue;
                    std::uint64_t key = PairKey(*part, *volume);
                    if (std::find(touchingNow.begin(), touchingNow.end(), key) != touchingNow.end()) continue;
                    touchingNow.push_back(key);
                    if (std::binary_search(touching.begin(), touching.end(), key)) continue;
                    Event e;
                    e.a = part->c;
                    e.b = volume->c;
                    e.trigger = true;
                    e.point = Vec(end.getOrigin());
                    e.velocityA = b->impactVelocity;
                    events.push_back(std::move(e));
                }
            }
        }
    }

    // A part's pose at both ends of the step: the body's poses with the part's offset.
    static void PartPoses(const PhysicsBodyRec& b, const btTransform& end, const btVector3& offset, btTransform& from,
                          btTransform& to) {
        const btTransform shift(btQuaternion::getIdentity(), offset);
        from = b.stepStart * shift;
        to = end * shift;
    }

    static std::uint64_t PairKey(const PhysicsColliderRec& a, const PhysicsColliderRec& b) {
        std::uint32_t lo = std::min(a.id, b.id), hi = std::max(a.id, b.id);
        return (static_cast<std::uint64_t>(lo) << 32) | hi;
    }

    void CollectContacts() {
        touchingNow.clear();
        int n = dispatcher.getNumManifolds();
        for (int i = 0; i < n; ++i) {
            const btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
            int points = m->getNumContacts();
            if (points == 0) continue;
            const btCollisionObject* o0 = m->getBody0();
            const btCollisionObject* o1 = m->getBody1();
            if (!PairAllowed(SideOf(o0), SideOf(o1))) continue;
            for (int j = 0; j < points; ++j) {
                const btManifoldPoint& pt = m->getContactPoint(j);
                PhysicsColliderRec* a = ColliderOf(o0, pt.m_index0);
                PhysicsColliderRec* b = ColliderOf(o1, pt.m_index1);
                if (!a || !b || !a->c || !b->c) continue;
                bool trigger = a->trigger || b->trigger;
                bool touches = trigger ? pt.getDistance() <= 0
                                       : pt.getDistance() <= kTouchDistance || pt.getAppliedImpulse() > 0;
                if (!touches) continue;
                std::uint64_t key = PairKey(*a, *b);
                if (std::find(touchingNow.begin(), touchingNow.end(), key) != touchingNow.end()) continue;
                touchingNow.push_back(key);
                if (std::binary_search(touching.begin(), touching.end(), key)) continue;
                Event e;
                e.a = a->c;
                e.b = b->c;
                e.trigger = trigger;
                e.point = (Vec(pt.getPositionWorldOnA()) + Vec(pt.getPositionWorldOnB())) * 0.5f;
                e.normalOnA = Vec(pt.m_normalWorldOnB);
                e.velocityA = VelocityOf(*a);
                e.velocityB = VelocityOf(*b);
                // The moving side hears first, whichever way round Bullet keeps the pair.
                bool aMoves = a->role == Role::Part, bMoves = b->role == Role::Part;
                if (bMoves != aMoves ? bMoves : b->id < a->id) {
                    std::swap(e.a, e.b);
                    std::swap(e.velocityA, e.velocityB);
                    e.normalOnA = -e.normalOnA;
                }
                events.push_back(std::move(e));
            }
        }
        SweepTriggers();
        std::sort(touchingNow.begin(), touchingNow.end());
        touching.swap(touchingNow);
    }
};

// --- the world

PhysicsWorld::PhysicsWorld(Engine& engine) : engine_(engine), impl_(std::make_unique<Impl>()) {
    engine_.SetFixedStepHook(this);
}

PhysicsWorld::~PhysicsWorld() {
    for (auto& c : impl_->colliders)
        if (c->c) {
            c->c->world_ = nullptr;
            c->c->rec_ = nullptr;
        }
    for (auto& b : impl_->bodies)
        if (b->rb) {
            b->rb->world_ = nullptr;
            b->rb->rec_ = nullptr;
        }
    for (Collider* c : impl_->pendingColliders) c->world_ = nullptr;
    for (Rigidbody* rb : impl_->pendingBodies) rb->world_ = nullptr;
    engine_.SetFixedStepHook(nullptr);
}

void PhysicsWorld::SetGravity(Vector3 g) {
    if (!Finite(g)) {
        Log::Warning("physics gravity must be finite; kept the old value");
        return;
    }
    gravity_ = g;
}

std::size_t PhysicsWorld::simulatedColliderCount() const { return impl_->simulatedColliders; }
std::size_t PhysicsWorld::simulatedBodyCount() const { return impl_->simulatedBodies; }
std::size_t PhysicsWorld::pendingEventCount() const { return impl_->events.size(); }

void PhysicsWorld::Add(Collider& c) {
    c.world_ = this;
    if (locked_) {
        impl_->pendingColliders.push_back(&c);
        return;
    }
    impl_->AddCollider(c);
}

void PhysicsWorld::Remove(Collider& c) {
    auto& pend = impl_->pendingColliders;
    pend.erase(std::remove(pend.begin(), pend.end(), &c), pend.end());
    if (PhysicsColliderRec* rec = c.rec_) {
        if (locked_) {
            rec->c = nullptr;  // the step skips it; the record goes once the step is over
            impl_->leftWhileLocked = true;
            UpdateSide(*rec);
        } else {
            impl_->RemoveCollider(rec);
        }
    }
    c.rec_ = nullptr;
    c.world_ = nullptr;
}

void PhysicsWorld::Add(Rigidbody& rb) {
    rb.world_ = this;
    ++impl_->bodyEpoch;
    if (locked_) {
        impl_->pendingBodies.push_back(&rb);
        return;
    }
    impl_->AddBody(rb);
}

void PhysicsWorld::Remove(Rigidbody& rb) {
    ++impl_->bodyEpoch;
    auto& pend = impl_->pendingBodies;
    pend.erase(std::remove(pend.begin(), pend.end(), &rb), pend.end());
    if (PhysicsBodyRec* rec = rb.rec_) {
        if (locked_) {
            rec->rb = nullptr;
            UpdateSide(*rec);
            impl_->leftWhileLocked = true;
        } else {
            impl_->RemoveBody(rec);
        }
    }
    rb.rec_ = nullptr;
    rb.world_ = nullptr;
}

void PhysicsWorld::Step(float dt) {
    if (!(dt > 0.f) || !std::isfinite(dt)) return;
    Impl& w = *impl_;
    locked_ = true;
    w.Sync(gravity_);
    w.world.stepSimulation(dt, 0);
    w.WriteBack(dt);
    w.CollectContacts();
    locked_ = false;

    // What came and went while the world was locked.
    if (std::exchange(w.leftWhileLocked, false)) {
        std::vector<PhysicsColliderRec*> deadColliders;
        for (auto& c : w.colliders)
            if (!c->c) deadColliders.push_back(c.get());
        for (auto* c : deadColliders) w.RemoveCollider(c);
        std::vector<PhysicsBodyRec*> deadBodies;
        for (auto& b : w.bodies)
            if (!b->rb) deadBodies.push_back(b.get());
        for (auto* b : deadBodies) w.RemoveBody(b);
    }
    if (!w.pendingColliders.empty())
        for (Collider* c : std::exchange(w.pendingColliders, {})) w.AddCollider(*c);
    if (!w.pendingBodies.empty())
        for (Rigidbody* rb : std::exchange(w.pendingBodies, {})) w.AddBody(*rb);
}

namespace {

bool TakesPart(const Collider* c) {
    return c && !c->destroyed_ && c->enabled() && c->gameObject().activeInHierarchy() && !c->gameObject().destroyed();
}

// Every enabled component of the object, as it stands now; components added by a
// callback wait for the next event, and any that go away are skipped.
template <class Fn>
void Deliver(SceneObject& o, const Ref<Collider>& self, const Ref<Collider>& other,
             std::vector<Ref<Component>>& scratch, Fn&& fn) {
    scratch.clear();
    for (auto& c : o.components()) scratch.emplace_back(c.get());
    for (auto& ref : scratch) {
        if (!TakesPart(self.get()) || !TakesPart(other.get())) return;
        Component* c = ref.get();
        if (!c || c->destroyed_ || !c->created_ || !c->enabled()) continue;
        fn(*c);
    }
}

}  // namespace

void PhysicsWorld::DispatchEvents() {
    auto events = std::move(impl_->events);
    impl_->events.clear();
    std::vector<Ref<Component>> scratch;
    for (auto& e : events) {
        if (!TakesPart(e.a.get()) || !TakesPart(e.b.get())) continue;
        if (e.trigger) {
            Deliver(e.a->gameObject(), e.a, e.b, scratch, [&](Component& c) { c.OnTriggerEntry(*e.b); });
            if (!TakesPart(e.a.get()) || !TakesPart(e.b.get())) continue;
            Deliver(e.b->gameObject(), e.b, e.a, scratch, [&](Component& c) { c.OnTriggerEntry(*e.a); });
            continue;
        }
        Deliver(e.a->gameObject(), e.a, e.b, scratch, [&](Component& c) {
            c.OnContact(Contact{&e.b->gameObject(), e.b.get(), e.point, e.normalOnA, e.velocityB - e.velocityA});
        });
        if (!TakesPart(e.a.get()) || !TakesPart(e.b.get())) continue;
        Deliver(e.b->gameObject(), e.b, e.a, scratch, [&](Component& c) {
            c.OnContact(Contact{&e.a->gameObject(), e.a.get(), e.point, -e.normalOnA, e.velocityA - e.velocityB});
        });
    }
    events.clear();
    if (impl_->events.empty()) impl_->events.swap(events);  // keeps the buffer for the next step
}

// --- components

Collider::~Collider() {
    if (world_) world_->Remove(*this);
}

void Collider::OnCreate() {
    if (!world_) Engine::Current().extension<PhysicsWorld>().Add(*this);
}

void Collider::OnDestroy() {
    if (world_) world_->Remove(*this);
}

Rigidbody* Collider::attachedRigidbody() const { return gameObject().GetComponent<Rigidbody>(); }

Rigidbody::~Rigidbody() {
    if (world_) world_->Remove(*this);
}

void Rigidbody::OnCreate() {
    if (!world_) Engine::Current().extension<PhysicsWorld>().Add(*this);
}

void Rigidbody::OnDestroy() {
    if (world_) world_->Remove(*this);
}

void Rigidbody::SetVelocity(Vector3 v) {
    if (!Finite(v)) {
        Log::Warning(Where(*this) + ": velocity must be finite; kept the old value");
        return;
    }
    velocity_ = v;
}

void Rigidbody::SetAngularVelocity(Vector3 w) {
    if (!Finite(w)) {
        Log::Warning(Where(*this) + ": angular velocity must be finite; kept the old value");
        return;
    }
    angularVelocity_ = w;
}

void Rigidbody::AddForce(Vector3 force, ForceMode mode) {
    if (!Finite(force)) {
        Log::Warning(Where(*this) + ": force must be finite; ignored");
        return;
    }
    if (isKinematic) return;
    float m = mass > 0.f && std::isfinite(mass) ? mass : 1.f;
    switch (mode) {
        case ForceMode::Force: force_ += force; break;
        case ForceMode::Acceleration: force_ += force * m; break;
        case ForceMode::Impulse: velocity_ += force / m; break;
        case ForceMode::VelocityChange: velocity_ += force; break;
    }
}

void Rigidbody::MovePosition(Vector3 position) {
    if (!Finite(position)) {
        Log::Warning(Where(*this) + ": MovePosition needs a finite position; ignored");
        return;
    }
    movePosition_ = position;
    hasMovePosition_ = true;
}

void Rigidbody::MoveRotation(Quaternion rotation) {
    if (!Finite(rotation)) {
        Log::Warning(Where(*this) + ": MoveRotation needs a finite rotation; ignored");
        return;
    }
    moveRotation_ = rotation;
    hasMoveRotation_ = true;
}

void RegisterPhysicsComponents(ComponentRegistry& r) {
    r.Register<BoxCollider>();
    r.Register<SphereCollider>();
    r.Register<PlaneCollider>();
    r.Register<Rigidbody>();
}

}  // namespace eng
