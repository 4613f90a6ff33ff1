// Scene objects, components, transforms and the generational handles that refer to them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "platform/base/math.h"
#include "platform/core/routine.h"

namespace eng {

class SceneObject;
class Component;
class Transform;
class FieldVisitor;
class Collider;
class Engine;

// A small number per class, handed out on first use; lookups by type compare these
// instead of walking the class hierarchy at run time.
using TypeId = std::uint32_t;
namespace detail {
TypeId TypeIdFor(const std::type_info& type);
}
template <class T>
TypeId TypeIdOf() {
    static const TypeId id = detail::TypeIdFor(typeid(T));
    return id;
}

// Anything a handle can point at. Objects and components register on creation and
// unregister on destruction; the generation makes stale handles read as null.
class Trackable {
public:
    Trackable();
    Trackable(const Trackable&) = delete;
    Trackable& operator=(const Trackable&) = delete;
    virtual ~Trackable();
    std::uint32_t HandleIndex() const { return index_; }
    std::uint32_t HandleGen() const { return gen_; }

private:
    std::uint32_t index_ = 0;
    std::uint32_t gen_ = 0;
};

namespace detail {
struct HandleSlot {
    Trackable* ptr = nullptr;
    std::uint32_t gen = 1;
};
struct HandleTable {
    std::vector<HandleSlot> slots{1};  // slot 0 is the null handle
    std::vector<std::uint32_t> free;
};
inline HandleTable& Handles() {
    static HandleTable t;
    return t;
}
inline Trackable* ResolveHandle(std::uint32_t index, std::uint32_t gen) {
    if (index == 0) return nullptr;
    const HandleTable& t = Handles();
    if (index >= t.slots.size()) return nullptr;
    const HandleSlot& s = t.slots[index];
    return s.gen == gen ? s.ptr : nullptr;
}
}  // namespace detail

// A reference that reads as null once its target is gone: destroys take effect at
// the end of the frame, so until then the target still answers.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* p) {  // NOLINT: implicit on purpose, refs are built from pointers everywhere
        if (p) {
            index_ = p->HandleIndex();
            gen_ = p->HandleGen();
        }
    }
    template <class U>
        requires std::is_base_of_v<T, U>
    Ref(const Ref<U>& o) : Ref(o.get()) {}

    T* get() const {
        Trackable* t = detail::ResolveHandle(index_, gen_);
        return t ? static_cast<T*>(t) : nullptr;
    }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const Ref& o) const { return get() == o.get(); }
    bool operator==(std::nullptr_t) const { return get() == nullptr; }
    void Reset() { index_ = gen_ = 0; }

private:
    std::uint32_t index_ = 0;
    std::uint32_t gen_ = 0;
};

// Physics contact as seen by one side of it.
struct Contact {
    SceneObject* other = nullptr;
    Collider* otherCollider = nullptr;
    Vector3 point;
    Vector3 normal;
    Vector3 relativeVelocity;
};

// Declares the name under which scene data and messages know a component class.
#define ENG_COMPONENT(Type)                              \
public:                                                  \
    static constexpr const char* kTypeName = #Type;      \
    const char* TypeName() const override { return kTypeName; }

class Component : public Trackable {
public:
    ~Component() override;

    virtual const char* TypeName() const = 0;
    // The editor-set fields, each named once; the scene loader binds data to them.
    virtual void Fields(FieldVisitor&) {}

    // Lifecycle, called by the engine.
    virtual void OnCreate() {}
    virtual void OnFirstRun() {}
    virtual void OnTick() {}
    virtual void OnLateTick() {}
    virtual void OnContact(const Contact&) {}
    virtual void OnTriggerEntry(Collider&) {}
    virtual void OnFocus(bool /*hasFocus*/) {}
    virtual void OnDestroy() {}
    // For a component that watches (WatchActivity): its object's activity or its own
    // enabled flag is about to change.
    virtual void OnActivityChanging() {}
    void WatchActivity(bool on);

    SceneObject& gameObject() const { return *object_; }
    Transform& transform() const;
    bool enabled() const { return enabled_; }
    void SetEnabled(bool e);
    bool IsActiveAndEnabled() const;
    bool CompareTag(std::string_view tag) const;

    template <class T>
    T* GetComponent() const;

    // Routines owned by this component.
    RoutineId StartRoutine(Routine r);
    void StopRoutine(RoutineId id);
    void StopAllRoutines();
    bool IsRunning(RoutineId id) const;

    // Delayed calls by name; the names are those given to RegisterCall.
    void RegisterCall(std::string name, std::function<void()> fn);
    void Invoke(std::string_view name, float delaySeconds);
    void CancelInvoke();
    void CancelInvoke(std::string_view name);
    bool IsInvoking(std::string_view name) const;
    bool CallByName(std::string_view name);
    bool HasCall(std::string_view name) const;

    // Sets the flag alone, for data loading before anything runs.
    void SetEnabledFlag(bool e);

    // The class the component was made as.
    TypeId typeId() const { return typeId_; }

    // Engine bookkeeping.
    std::uint8_t callbacks_ = 0;  // which of the tick callbacks the class overrides
    TypeId typeId_ = 0;
    std::uint64_t order_ = 0;  // place among its object's components, for finds in creation order
    bool created_ = false;
    bool started_ = false;
    bool destroyed_ = false;
    bool sleepingLate_ = false;      // away from the late pass: see Engine::SleepLate
    bool watchingActivity_ = false;  // told of activity changes: see WatchActivity
    std::vector<std::uint32_t> routines_;

private:
    friend class SceneObject;
    friend class Engine;
    SceneObject* object_ = nullptr;
    bool enabled_ = true;
    std::vector<std::pair<std::string, std::function<void()>>> calls_;
};

enum : std::uint8_t { kTicks = 1, kLateTicks = 2 };
// Only components that override a tick are put on its list.
template <class T>
constexpr std::uint8_t CallbackMask() {
    std::uint8_t m = 0;
    if constexpr (!std::is_same_v<decltype(&T::OnTick), void (Component::*)()>) m |= kTicks;
    if constexpr (!std::is_same_v<decltype(&T::OnLateTick), void (Component::*)()>) m |= kLateTicks;
    return m;
}

namespace detail {
// Whether a class is (or derives from) another, learnt once per pair of ids:
// [target][made as] holds 0 (not asked yet), 1 (yes) or 2 (no).
extern std::vector<std::vector<std::uint8_t>> g_kinds;
// Counts changes to transforms; starts above every cached stamp.
extern std::uint64_t g_poseEpoch;
// Counts changes that can let a component start: one added, an object's activity or a
// component's enabled flag changed. The engine's start pass runs only after one.
extern std::uint64_t g_activityEpoch;
void LearnKind(TypeId target, TypeId madeAs, bool is);
}  // namespace detail

// The component as a T, or null: dynamic_cast's answer, asked once per pair of classes.
template <class T>
T* ComponentCast(Component* c) {
    if constexpr (std::is_same_v<T, Component>) {
        return c;
    } else if constexpr (!std::is_base_of_v<Component, T>) {
        return dynamic_cast<T*>(c);
    } else {
        const TypeId target = TypeIdOf<T>(), madeAs = c->typeId_;
        if (target < detail::g_kinds.size() && madeAs < detail::g_kinds[target].size()) {
            if (std::uint8_t known = detail::g_kinds[target][madeAs]) return known == 1 ? static_cast<T*>(c) : nullptr;
        }
        T* t = dynamic_cast<T*>(c);
        if (madeAs != 0) detail::LearnKind(target, madeAs, t != nullptr);
        return t;
    }
}
template <class T>
const T* ComponentCast(const Component* c) {
    return ComponentCast<T>(const_cast<Component*>(c));
}

class Transform final : public Component {
    ENG_COMPONENT(Transform)
public:
    Vector3 localPosition() const { return localPosition_; }
    Quaternion localRotation() const { return localRotation_; }
    Vector3 localScale() const { return localScale_; }
    void SetLocalPosition(Vector3 p) {
        localPosition_ = p;
        Moved();
    }
    void SetLocalRotation(Quaternion q) {
        localRotation_ = q;
        Moved();
    }
    void SetLocalScale(Vector3 s) {
        localScale_ = s;
        Moved();
    }
    Vector3 localEulerAngles() const { return localRotation_.EulerAngles(); }
    void SetLocalEulerAngles(Vector3 e) { SetLocalRotation(Quaternion::Euler(e)); }

    Vector3 position() const;
    Quaternion rotation() const;
    Vector3 lossyScale() const;
    void SetPosition(Vector3 p);
    void SetRotation(Quaternion q);
    Vector3 eulerAngles() const { return rotation().EulerAngles(); }
    void SetEulerAngles(Vector3 e) { SetRotation(Quaternion::Euler(e)); }

    Vector3 forward() const { return rotation() * Vector3::Forward(); }
    Vector3 right() const { return rotation() * Vector3::Right(); }
    Vector3 up() const { return rotation() * Vector3::Up(); }

    void LookAt(Vector3 worldPoint, Vector3 worldUp = Vector3::Up());
    void LookAt(const Transform& target, Vector3 worldUp = Vector3::Up()) { LookAt(target.position(), worldUp); }
    void Translate(Vector3 delta) { SetPosition(position() + delta); }
    void Rotate(Vector3 eulerDegrees) { SetLocalRotation(localRotation_ * Quaternion::Euler(eulerDegrees)); }

    Vector3 TransformPoint(Vector3 local) const;
    Vector3 InverseTransformPoint(Vector3 world) const;

    Transform* parent() const { return parent_; }
    void SetParent(Transform* parent, bool worldPositionStays = true);
    const std::vector<Transform*>& children() const { return children_; }
    std::size_t childCount() const { return children_.size(); }
    Transform* GetChild(std::size_t i) const { return i < children_.size() ? children_[i] : nullptr; }
    Transform* Find(std::string_view childPath) const;

    // A change to this transform's pose or parent: its world pose and those of the
    // transforms under it are worked out again on their next read.
    void Moved() { changedAt_ = ++detail::g_poseEpoch; }
    // Nothing on the way up from here (this transform, its parent, theirs...) changed
    // pose or parent after change count `since`.
    bool UnchangedSince(std::uint64_t since) const {
        for (const Transform* t = this; t; t = t->parent_)
            if (t->changedAt_ > since) return false;
        return true;
    }

private:
    friend class SceneObject;
    Vector3 localPosition_;
    Quaternion localRotation_;
    Vector3 localScale_ = Vector3::One();
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;
    // World pose as last worked out, and at which change count (0: never). A stamp
    // older than the latest count still holds while nothing above changed since it.
    mutable std::uint64_t positionAt_ = 0, rotationAt_ = 0, scaleAt_ = 0;
    std::uint64_t changedAt_ = 0;  // the change count of this transform's last change
    mutable Vector3 position_, scale_;
    mutable Quaternion rotation_;
};

class SceneObject final : public Trackable {
public:
    explicit SceneObject(std::string name);
    ~SceneObject() override;

    const std::string& name() const { return name_; }
    void SetName(std::string n);
    const std::string& tag() const { return tag_; }
    void SetTag(std::string t) { tag_ = std::move(t); }
    bool CompareTag(std::string_view t) const { return tag_ == t; }

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void SetActive(bool active);

    Transform& transform() const { return *transform_; }

    template <class T, class... Args>
    T* AddComponent(Args&&... args) {
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = c.get();
        c->typeId_ = TypeIdOf<T>();
        Attach(std::move(c), CallbackMask<T>());
        return raw;
    }
    template <class T>
    T* GetComponent() const {
        for (auto& c : components_)
            if (!c->destroyed_)
                if (auto* t = ComponentCast<T>(c.get())) return t;
        return nullptr;
    }
    template <class T>
    void GetComponents(std::vector<T*>& out) const {
        for (auto& c : components_)
            if (!c->destroyed_)
                if (auto* t = ComponentCast<T>(c.get())) out.push_back(t);
    }
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy_) return nullptr;
        if (auto* t = GetComponent<T>()) return t;
        for (Transform* ch : transform_->children())
            if (auto* t = ch->gameObject().GetComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }
    template <class T>
    void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy_) return;
        GetComponents(out);
        for (Transform* ch : transform_->children())
            ch->gameObject().GetComponentsInChildren(out, includeInactive);
    }
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    // Which scene the object belongs to; kPersistent once kept across scene loads.
    static constexpr int kPersistent = -1;
    int sceneHandle() const { return scene_; }
    bool destroyed() const { return destroyed_; }

    // Path of names from the root, "Court/Net".
    std::string Path() const;

    // Engine bookkeeping.
    void Attach(std::unique_ptr<Component> c, std::uint8_t callbacks);
    void RefreshActive(bool parentActive);
    void SetScene(int s) { scene_ = s; }
    // Sets the flag alone, for data loading before anything runs.
    void SetActiveFlag(bool a) {
        activeSelf_ = a;
        activeInHierarchy_ = a && (!transform_->parent() || transform_->parent()->gameObject().activeInHierarchy_);
        ++detail::g_activityEpoch;
    }
    bool adopted() const { return adopted_; }
    // Place in the engine's creation order, given when the engine takes the object.
    std::uint64_t order() const { return order_; }

private:
    friend class Engine;
    friend class Component;
    static void StopRoutinesInTree(SceneObject& o);
    std::string name_;
    std::string tag_ = "Untagged";
    bool activeSelf_ = true;
    bool activeInHierarchy_ = true;
    bool destroyed_ = false;
    bool adopted_ = false;  // handed to the engine: components created as they are added
    Engine* engine_ = nullptr;  // the engine that took it, which indexes it by name and type
    std::uint64_t order_ = 0;
    int scene_ = 0;
    int watchers_ = 0;  // components of this object watching its activity
    Transform* transform_ = nullptr;
    std::vector<std::unique_ptr<Component>> components_;
};

template <class T>
T* Component::GetComponent() const {
    return object_->GetComponent<T>();
}

}  // namespace eng
