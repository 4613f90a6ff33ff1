// Rigid bodies, colliders and trigger volumes, simulated by the physics world that
// the engine steps every fixed step.
//
// An object with a collider and no Rigidbody is static: it follows its transform
// and never moves by itself. A Rigidbody makes the object's solid colliders one
// body; a dynamic body writes its pose back to the transform after every step, a
// kinematic one follows the transform and pushes dynamic bodies out of the way.
// A collider joins the Rigidbody on its own object only; one on a child object
// stays static. Contact begins and trigger entries are buffered during the step
// and delivered after it to every enabled component of both objects, the moving
// side first. Solid pairs need a dynamic body; a trigger volume needs a body
// (dynamic or kinematic) on one side, and a dynamic body is swept along its path
// so a fast ball does not skip a thin volume. In a Contact, `normal` points from
// the other object toward this one and `relativeVelocity` is the other's velocity
// minus this one's as the step began.
#pragma once

#include <cstddef>
#include <memory>

#include "platform/core/engine.h"
#include "platform/core/fields.h"
#include "platform/base/math.h"
#include "platform/core/object.h"

namespace eng {

class ComponentRegistry;
class Rigidbody;
class PhysicsWorld;

namespace detail {
struct PhysicsColliderRec;
struct PhysicsBodyRec;
}  // namespace detail

// Two touching materials combine by averaging, so a lively ball stays lively on a dead floor.
struct PhysicMaterial {
    float bounciness = 0.f;  // 0..1
    float friction = 0.6f;
    void Fields(FieldVisitor& f) {
        f("bounciness", bounciness);
        f("friction", friction);
    }
};

class Collider : public Component {
public:
    bool isTrigger = false;
    Vector3 center;  // offset from the object's origin, in its local axes
    PhysicMaterial material;

    void OnCreate() override;
    void OnDestroy() override;
    ~Collider() override;

    // The body this collider moves with: the Rigidbody on the same object, if any.
    Rigidbody* attachedRigidbody() const;

protected:
    void BaseFields(FieldVisitor& f) {
        f("isTrigger", isTrigger);
        f("center", center);
        f("material", material);
    }

private:
    friend class PhysicsWorld;
    PhysicsWorld* world_ = nullptr;
    detail::PhysicsColliderRec* rec_ = nullptr;
};

class BoxCollider final : public Collider {
    ENG_COMPONENT(BoxCollider)
public:
    Vector3 size = Vector3::One();
    void Fields(FieldVisitor& f) override {
        f("size", size);
        BaseFields(f);
    }
};

class SphereCollider final : public Collider {
    ENG_COMPONENT(SphereCollider)
public:
    float radius = 0.5f;
    void Fields(FieldVisitor& f) override {
        f("radius", radius);
        BaseFields(f);
    }
};

// An endless ground: the plane through the object's position (plus `center`) whose
// normal is the object's local up; everything below it is solid. Always static,
// even on an object with a Rigidbody.
class PlaneCollider final : public Collider {
    ENG_COMPONENT(PlaneCollider)
public:
    void Fields(FieldVisitor& f) override { BaseFields(f); }
};

enum class ForceMode {
    Force,           // newtons, spread over the next fixed step: dv = F / m * dt
    Impulse,         // newton-seconds, at once: dv = F / m
    VelocityChange,  // dv = F, at once, whatever the mass
    Acceleration,    // dv = F * dt over the next fixed step, whatever the mass
};

class Rigidbody final : public Component {
    ENG_COMPONENT(Rigidbody)
public:
    float mass = 1.f;
    float drag = 0.f;  // velocity lost per second, as a fraction: v /= 1 + drag * dt each step
    float angularDrag = 0.05f;
    bool useGravity = true;
    bool isKinematic = false;
    bool freezeRotation = false;

    void Fields(FieldVisitor& f) override {
        f("mass", mass);
        f("drag", drag);
        f("angularDrag", angularDrag);
        f("useGravity", useGravity);
        f("isKinematic", isKinematic);
        f("freezeRotation", freezeRotation);
        f("velocity", velocity_);
        f("angularVelocity", angularVelocity_);
    }

    void OnCreate() override;
    void OnDestroy() override;
    ~Rigidbody() override;

    // World units per second. A non-finite value is refused with a warning.
    Vector3 velocity() const { return velocity_; }
    void SetVelocity(Vector3 v);
    // Radians per second about each world axis.
    Vector3 angularVelocity() const { return angularVelocity_; }
    void SetAngularVelocity(Vector3 w);

    // Kinematic bodies take no forces.
    void AddForce(Vector3 force, ForceMode mode = ForceMode::Force);
    // Moves the body at the next step: a kinematic body sweeps there and pushes what
    // is in the way, a dynamic one is placed there.
    void MovePosition(Vector3 position);
    void MoveRotation(Quaternion rotation);

    // Force and acceleration waiting for the next step, as a force in newtons.
    Vector3 pendingForce() const { return force_; }

private:
    friend class PhysicsWorld;
    PhysicsWorld* world_ = nullptr;
    detail::PhysicsBodyRec* rec_ = nullptr;
    Vector3 velocity_;
    Vector3 angularVelocity_;
    Vector3 force_;
    bool hasMovePosition_ = false, hasMoveRotation_ = false;
    Vector3 movePosition_;
    Quaternion moveRotation_;
};

// The engine's physics world, made with the first collider or body.
class PhysicsWorld final : public EngineExtension, public FixedStepHook {
public:
    explicit PhysicsWorld(Engine& engine);
    ~PhysicsWorld() override;
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    Vector3 gravity() const { return gravity_; }
    void SetGravity(Vector3 g);

    void Step(float dt) override;
    void DispatchEvents() override;

    // True while a step runs: additions and removals wait until it ends.
    bool locked() const { return locked_; }
    // Colliders and bodies that took part in the last step.
    std::size_t simulatedColliderCount() const;
    std::size_t simulatedBodyCount() const;
    // Contact begins and trigger entries waiting for dispatch.
    std::size_t pendingEventCount() const;

    // Called by the components.
    void Add(Collider& c);
    void Remove(Collider& c);
    void Add(Rigidbody& rb);
    void Remove(Rigidbody& rb);

private:
    struct Impl;
    Engine& engine_;
    std::unique_ptr<Impl> impl_;
    Vector3 gravity_{0.f, -9.81f, 0.f};
    bool locked_ = false;
};

namespace Physics {
inline Vector3 gravity() { return Engine::Current().extension<PhysicsWorld>().gravity(); }
inline void SetGravity(Vector3 g) { Engine::Current().extension<PhysicsWorld>().SetGravity(g); }
}  // namespace Physics

void RegisterPhysicsComponents(ComponentRegistry& r);

}  // namespace eng
