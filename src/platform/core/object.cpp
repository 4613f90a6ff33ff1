/*
 * Implements the scene tree: handles that go null when their object dies, components with their
 * named calls and routines, transforms with cached world poses, and objects that own their
 * components. Changes flow down the tree, while world poses are worked out on demand by asking
 * upwards through the parents. Two global counters tie this together: the pose epoch tells a
 * transform when its cached pose needs checking, and the activity epoch moves when enabled or
 * active state changes. An object first gets its components, and OnCreate runs once the engine has
 * adopted it and it is active in the hierarchy.
 */
#include "platform/core/object.h"

#include <algorithm>
#include <typeindex>
#include <unordered_map>

#include "platform/core/engine.h"
#include "platform/base/log.h"

namespace eng {

// --- handles

namespace {
using detail::HandleSlot;
using detail::HandleTable;
HandleTable& Table() { return detail::Handles(); }
}  // namespace

// Reuses the last freed slot if there is one. The slot's generation carries on instead of
// restarting, so an old handle does not match the new occupant: a slot freed at generation 5 is
// handed out again at 6.
Trackable::Trackable() {
    HandleTable& t = Table();
    if (!t.free.empty()) {
        index_ = t.free.back();
        t.free.pop_back();
    } else {
        index_ = static_cast<std::uint32_t>(t.slots.size());
        t.slots.emplace_back();
    }
    t.slots[index_].ptr = this;
    gen_ = t.slots[index_].gen;
}

Trackable::~Trackable() {
    HandleTable& t = Table();
    HandleSlot& s = t.slots[index_];
    s.ptr = nullptr;
    ++s.gen;  // every handle to this one now reads null
    t.free.push_back(index_);
}



// --- class ids

namespace detail {
// Ids start at 1 because 0 means not yet set, as Attach tests. They follow the order in which
// classes are first asked for, so they can differ between runs and must not be stored.
TypeId TypeIdFor(const std::type_info& type) {
    static std::unordered_map<std::type_index, TypeId> ids;
    auto [it, added] = ids.try_emplace(std::type_index(type), static_cast<TypeId>(ids.size() + 1));
    return it->second;
}

std::vector<std::vector<std::uint8_t>> g_kinds;
// Starts at 1 so that a pose stamp of 0 can mean never worked out.
std::uint64_t g_poseEpoch = 1;
std::uint64_t g_activityEpoch = 1;

// Zero-filled gaps stay distinct from a learned no, which is 2.
void LearnKind(TypeId target, TypeId madeAs, bool is) {
    if (g_kinds.size() <= target) g_kinds.resize(target + 1);
    auto& row = g_kinds[target];
    if (row.size() <= madeAs) row.resize(madeAs + 1, 0);
    row[madeAs] = is ? 1 : 2;
}
}  // namespace detail

// --- components

Component::~Component() = default;

Transform& Component::transform() const { return object_->transform(); }

// Watchers are told before the flag changes, so they can still read the old state. Setting the
// same value tells nobody.
void Component::SetEnabled(bool e) {
    if (e == enabled_) return;
    if (watchingActivity_) OnActivityChanging();
    enabled_ = e;
    ++detail::g_activityEpoch;
}

// Sets the flag without telling a watching component, but still moves the epoch.
void Component::SetEnabledFlag(bool e) {
    enabled_ = e;
    ++detail::g_activityEpoch;
}

// watchers_ counts the watching components of the object, letting RefreshActive skip its loop at
// zero. The early return keeps a repeated call from counting twice.
void Component::WatchActivity(bool on) {
    if (on == watchingActivity_) return;
    watchingActivity_ = on;
    object_->watchers_ += on ? 1 : -1;
}

bool Component::IsActiveAndEnabled() const { return enabled_ && !destroyed_ && object_->activeInHierarchy(); }

bool Component::CompareTag(std::string_view tag) const { return object_->CompareTag(tag); }

// Gives an empty id when nothing was started. Only the object's activity counts here: a disabled
// component can still start a routine.
RoutineId Component::StartRoutine(Routine r) {
    if (!r.Valid()) return {};
    if (destroyed_ || !object_->activeInHierarchy()) {
        // An inactive object can't run routines; the frame is dropped here.
        Log::Warning(std::string("routine not started: ") + TypeName() + " on \"" + object_->name() +
                     "\" is inactive");
        return {};
    }
    return Engine::Current().scheduler().Start(std::move(r), this);
}

void Component::StopRoutine(RoutineId id) { Engine::Current().scheduler().Stop(id); }

void Component::StopAllRoutines() {
    if (Engine* e = Engine::CurrentOrNull()) e->scheduler().StopAll(this);
}

bool Component::IsRunning(RoutineId id) const { return Engine::Current().scheduler().IsRunning(id); }

// Replacing in place keeps names unique, so CallByName can stop at the first match.
void Component::RegisterCall(std::string name, std::function<void()> fn) {
    for (auto& c : calls_)
        if (c.first == name) {
            c.second = std::move(fn);
            return;
        }
    calls_.emplace_back(std::move(name), std::move(fn));
}

bool Component::HasCall(std::string_view name) const {
    return std::any_of(calls_.begin(), calls_.end(), [&](const auto& c) { return c.first == name; });
}

bool Component::CallByName(std::string_view name) {
    for (auto& c : calls_)
        if (c.first == name) {
            // Copy: the call may register or replace calls.
            auto fn = c.second;
            // The call may grow calls_ and move its storage, so neither c nor the loop may be used
            // after it.
            fn();
            return true;
        }
    return false;
}

// A negative delay counts as zero: at time 12, a delay of -3 is due at 12, not 9. The name is
// checked now, so a misspelt one warns here and not when it would fall due.
void Component::Invoke(std::string_view name, float delaySeconds) {
    if (!HasCall(name)) {
        Log::Warning(std::string("Invoke: ") + TypeName() + " has no call named \"" + std::string(name) + "\"");
        return;
    }
    Engine& e = Engine::Current();
    e.AddDelayedCall(this, std::string(name), e.time().time + std::max(0.f, delaySeconds));
}

void Component::CancelInvoke() { Engine::Current().CancelDelayedCalls(this, {}); }
void Component::CancelInvoke(std::string_view name) {
    // An empty name is what the form without arguments passes to cancel everything, so it is
    // ignored here.
    if (!name.empty()) Engine::Current().CancelDelayedCalls(this, name);
}
bool Component::IsInvoking(std::string_view name) const { return Engine::Current().HasDelayedCall(this, name); }

// --- transforms

// World poses are worked out from the parent's as before, once after a change on the
// way up: the same sums in the same order, so the same numbers.
Vector3 Transform::position() const {
    if (!parent_) return localPosition_;
    // The stamp is the epoch at which the pose was last checked. If it is behind, say 37 against
    // 40, something moved somewhere; when nothing on the way up did, the old value is kept and
    // only restamped, so further reads at 40 cost one comparison.
    if (positionAt_ != detail::g_poseEpoch) {
        if (positionAt_ == 0 || !UnchangedSince(positionAt_)) position_ = parent_->TransformPoint(localPosition_);
        positionAt_ = detail::g_poseEpoch;
    }
    return position_;
}

Quaternion Transform::rotation() const {
    if (!parent_) return localRotation_;
    if (rotationAt_ != detail::g_poseEpoch) {
        if (rotationAt_ == 0 || !UnchangedSince(rotationAt_)) rotation_ = parent_->rotation() * localRotation_;
        rotationAt_ = detail::g_poseEpoch;
    }
    return rotation_;
}

Vector3 Transform::lossyScale() const {
    if (!parent_) return localScale_;
    if (scaleAt_ != detail::g_poseEpoch) {
        // Scales multiply axis by axis and rotation is left out: parent (2, 1, 1) and local (3, 1,
        // 1) give (6, 1, 1).
        if (scaleAt_ == 0 || !UnchangedSince(scaleAt_)) scale_ = Vector3::Scale(parent_->lossyScale(), localScale_);
        scaleAt_ = detail::g_poseEpoch;
    }
    return scale_;
}

void Transform::SetPosition(Vector3 p) { SetLocalPosition(parent_ ? parent_->InverseTransformPoint(p) : p); }

void Transform::SetRotation(Quaternion q) {
    // World rotation is parent times local, so the parent's inverse has to go on the left.
    SetLocalRotation(parent_ ? Quaternion::Inverse(parent_->rotation()) * q : q);
}

Vector3 Transform::TransformPoint(Vector3 local) const {
    // Scale, then rotate, then move; InverseTransformPoint undoes these in reverse order.
    Vector3 p = rotation() * Vector3::Scale(lossyScale(), local);
    return position() + p;
}

Vector3 Transform::InverseTransformPoint(Vector3 world) const {
    Vector3 d = Quaternion::Inverse(rotation()) * (world - position());
    Vector3 s = lossyScale();
    // An axis scaled to zero can't be undone and gives 0. Otherwise, at position 10 with scale 2
    // and no rotation, world 14 becomes local 2.
    auto div = [](float a, float b) { return b == 0.f ? 0.f : a / b; };
    return {div(d.x, s.x), div(d.y, s.y), div(d.z, s.z)};
}

void Transform::LookAt(Vector3 worldPoint, Vector3 worldUp) {
    Vector3 dir = worldPoint - position();
    // A point this close gives no usable direction, so the rotation stays.
    if (dir.SqrMagnitude() < 1e-12f) return;
    SetRotation(Quaternion::LookRotation(dir, worldUp));
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
    if (parent == parent_) return;
    for (Transform* p = parent; p; p = p->parent_)
        if (p == this) return;  // would make a loop
    // Read before the links change, because these values come from the old parent.
    Vector3 wp = position();
    Quaternion wr = rotation();
    Vector3 ws = lossyScale();
    if (parent_) {
        auto& sib = parent_->children_;
        sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
    }
    parent_ = parent;
    // Must come before the world pose is set again, or poses cached under the old parent could
    // pass as current. Without worldPositionStays the local values are kept and the world pose
    // follows the new parent.
    Moved();
    if (parent_) parent_->children_.push_back(this);
    if (worldPositionStays) {
        SetPosition(wp);
        SetRotation(wr);
        Vector3 ps = parent_ ? parent_->lossyScale() : Vector3::One();
        // A zero parent axis keeps the world value as the local one; otherwise world 6 under
        // parent 2 becomes local 3.
        auto div = [](float a, float b) { return b == 0.f ? a : a / b; };
        SetLocalScale({div(ws.x, ps.x), div(ws.y, ps.y), div(ws.z, ps.z)});
    }
    SceneObject& o = gameObject();
    o.RefreshActive(!parent_ || parent_->gameObject().activeInHierarchy());
    // A child takes its parent's scene, so it goes and stays with it.
    if (parent_) o.SetScene(parent_->gameObject().sceneHandle());
}

// Tries each child of the same name in turn: for "Goal/Post", a first "Goal" without a "Post" does
// not end the search. Inactive children are found too, destroyed ones are not.
Transform* Transform::Find(std::string_view childPath) const {
    std::string_view head = childPath, rest;
    if (auto slash = childPath.find('/'); slash != std::string_view::npos) {
        head = childPath.substr(0, slash);
        rest = childPath.substr(slash + 1);
    }
    for (Transform* ch : children_) {
        if (ch->gameObject().destroyed() || ch->gameObject().name() != head) continue;
        if (rest.empty()) return ch;
        if (Transform* t = ch->Find(rest)) return t;
    }
    return nullptr;
}

// --- objects

SceneObject::SceneObject(std::string name) : name_(std::move(name)) {
    // Built by hand instead of through Attach, so the transform exists from the start and is the
    // first component. Its type id has to be set here for that reason.
    auto t = std::make_unique<Transform>();
    t->typeId_ = TypeIdOf<Transform>();
    transform_ = t.get();
    t->object_ = this;
    components_.push_back(std::move(t));
}

SceneObject::~SceneObject() {
    // Children are owned by the engine's list; just cut the links.
    if (transform_) {
        if (Transform* p = transform_->parent_) {
            auto& sib = p->children_;
            sib.erase(std::remove(sib.begin(), sib.end(), transform_), sib.end());
        }
        for (Transform* ch : transform_->children_) {
            ch->parent_ = nullptr;
            // Without a parent, the child's local pose now counts as its world pose.
            ch->Moved();
        }
    }
}

void SceneObject::SetName(std::string n) {
    if (n == name_) return;
    std::string old = std::move(name_);
    name_ = std::move(n);
    // Renamed files the object under its current name, so name_ must be set first.
    if (engine_) engine_->Renamed(this, old);
}

void SceneObject::Attach(std::unique_ptr<Component> c, std::uint8_t callbacks) {
    c->object_ = this;
    c->callbacks_ = callbacks;
    if (c->typeId_ == 0) {
        // typeid on a reference to the base gives the class the component was really made as.
        const Component& made = *c;
        c->typeId_ = detail::TypeIdFor(typeid(made));
    }
    Component* raw = c.get();
    components_.push_back(std::move(c));
    // The index reads the object and the type id, so both must be set by now.
    if (engine_) engine_->Indexed(raw);
    // Otherwise OnCreate waits until SetActive first brings the tree to life.
    if (adopted_ && activeInHierarchy_) {
        Engine& e = Engine::Current();
        raw->created_ = true;
        e.ComponentAdded(raw, callbacks & kTicks, callbacks & kLateTicks);
        raw->OnCreate();
    }
}

void SceneObject::SetActive(bool active) {
    if (activeSelf_ == active) return;
    activeSelf_ = active;
    // Kept because RefreshActive overwrites it. Switching on an object below an inactive parent
    // leaves it inactive in the hierarchy, so neither step below runs.
    bool wasActive = activeInHierarchy_;
    Transform* p = transform_->parent();
    RefreshActive(!p || p->gameObject().activeInHierarchy());
    // First activation of a tree that was built inactive: its components come alive now.
    if (!wasActive && activeInHierarchy_ && adopted_) Engine::Current().CreateComponents(this);
    // Deactivation ends the routines running in the tree, as it would end their ticks.
    if (wasActive && !activeInHierarchy_) StopRoutinesInTree(*this);
}

void SceneObject::StopRoutinesInTree(SceneObject& o) {
    for (auto& c : o.components_) c->StopAllRoutines();
    for (Transform* ch : o.transform_->children()) StopRoutinesInTree(ch->gameObject());
}

void SceneObject::RefreshActive(bool parentActive) {
    const bool active = activeSelf_ && parentActive;
    // Watchers hear of the change while the old state still stands. The loop goes by index because
    // a callback that adds a component could invalidate iterators.
    if (watchers_ > 0 && active != activeInHierarchy_)
        for (std::size_t i = 0; i < components_.size(); ++i)
            if (components_[i]->watchingActivity_) components_[i]->OnActivityChanging();
    if (active != activeInHierarchy_) ++detail::g_activityEpoch;
    activeInHierarchy_ = active;
    // A child with its own activeSelf_ off stays inactive even when this object turns active.
    for (Transform* ch : transform_->children()) ch->gameObject().RefreshActive(activeInHierarchy_);
}

std::string SceneObject::Path() const {
    std::string p = name_;
    // Grows from the leaf upwards: "Post", "Goal/Post", "Arena/Goal/Post", the form Engine::Find
    // takes.
    for (Transform* t = transform_->parent(); t; t = t->parent()) p = t->gameObject().name() + "/" + p;
    return p;
}

}  // namespace eng
