// The engine: owns the objects of the running scenes, runs the frame, and holds
// time, randomness, the preference store and the event stream.
//
// Frame order (see docs/architecture.md):
//   1 input, platform updates, focus changes, posted work (suspended: only the render follows)
//   2 fixed steps of 0.02 s scaled time: physics, buffered contacts and trigger
//     entries, then routines waiting for the fixed step (none while time scale is 0)
//   3 first runs, then frame ticks
//   4 routines waiting for a frame or for seconds, then due delayed calls and destroys
//   5 late ticks
//   6 render
//   7 end of frame: deferred destroys, then a requested scene load
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/base/events.h"
#include "platform/core/current.h"
#include "platform/core/fields.h"
#include "platform/base/log.h"
#include "platform/base/math.h"
#include "platform/core/object.h"
#include "platform/base/prefs.h"
#include "platform/base/random.h"
#include "platform/core/routine.h"
#include "platform/core/scheduler.h"

namespace eng {

class Resources;
class ComponentRegistry;
struct BuiltTree;

struct TimeState {
    double time = 0.0;               // scaled game time
    double unscaledTime = 0.0;
    double realtimeSinceStartup = 0.0;
    double fixedTime = 0.0;
    float deltaTime = 0.f;
    float unscaledDeltaTime = 0.f;
    float timeScale = 1.f;
    float fixedDeltaTime = 0.02f;
    float maximumDeltaTime = 1.f / 3.f;  // a long hitch is not replayed as many fixed steps
    long long frameCount = 0;
    std::uint64_t lateFrames = 0;  // late-tick passes begun, this frame's included
    int targetFrameRate = -1;
    bool inFixedStep = false;
};

// Physics plugs in here; the core only knows when to step it.
class FixedStepHook {
public:
    virtual ~FixedStepHook() = default;
    virtual void Step(float dt) = 0;
    // Buffered contacts and trigger entries of the last step, delivered after it.
    virtual void DispatchEvents() = 0;
};

// Pointer state as the front ends report it, in pixels, origin bottom-left.
struct PointerInput {
    bool held = false;
    bool down = false;  // went down this frame
    bool up = false;    // came up this frame
    float x = 0.f, y = 0.f;
    int touchCount = 0;
};

// Per-engine state of an engine module (physics world, render settings, ...):
// made on first use, destroyed with the engine after its objects.
class EngineExtension {
public:
    virtual ~EngineExtension() = default;
    // Runs at the start of every frame, after input and focus: services that
    // complete outside the frame (HTTP) hand their results over here.
    virtual void BeforeFrame() {}
};

class Engine {
public:
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    static Engine& Current() {
        if (!current_) NoEngine();
        return *current_;
    }
    static Engine* CurrentOrNull() { return current_; }

    // --- set-up
    // Folder holding scenes/ and resources/.
    void SetAssetRoot(std::string root);
    const std::string& assetRoot() const { return assetRoot_; }
    // Reads scenes/build.json. Returns false (and logs) on a bad file.
    bool LoadBuildList();
    void SetBuildList(std::vector<std::string> scenes) { buildList_ = std::move(scenes); }
    const std::vector<std::string>& buildList() const { return buildList_; }

    // --- the frame
    void Frame(float unscaledDt);
    void SetFixedStepHook(FixedStepHook* h) { fixedHook_ = h; }
    void SetRenderHook(std::function<void()> h) { renderHook_ = std::move(h); }
    // Whether anything shows the frames: false in a headless run, where work that only
    // poses what would be drawn (a head turned to the ball, a sign turned to the camera)
    // is left out. Nothing the game decides, writes or reports may depend on such work.
    void SetDrawn(bool drawn) { drawn_ = drawn; }
    bool drawn() const { return drawn_; }
    // Front ends report the pointer before each frame.
    void SetPointer(bool held, float x, float y, int touchCount = -1);
    // The pointer as the game reads it: idle (nothing held, pressed or released)
    // while the UI holds it, that is while a shown panel blocks what lies under it.
    const PointerInput& pointer() const { return pointerHeldByUI_ ? idlePointer_ : pointer_; }
    // The pointer as it is, for the UI's own hit test and platform overlays.
    const PointerInput& uiPointer() const { return pointer_; }
    void SetPointerHeldByUI(bool held) { pointerHeldByUI_ = held; }
    bool pointerHeldByUI() const { return pointerHeldByUI_; }
    void SetScreenSize(int w, int h) { screenW_ = w; screenH_ = h; }
    int screenWidth() const { return screenW_; }
    int screenHeight() const { return screenH_; }
    // Delivered to components at the start of the next frame.
    void QueueFocus(bool hasFocus) { focusQueue_.push_back(hasFocus); }
    // Whether the device has a usable network route; front ends keep it up to date.
    void SetNetworkReachable(bool reachable) { networkReachable_ = reachable; }
    bool networkReachable() const { return networkReachable_; }
    // Services complete into this queue; the frame drains it on the main thread.
    void Post(std::function<void()> fn) { mainQueue_.push_back(std::move(fn)); }
    // A platform service that covers the app (a full-screen advert) suspends it, as
    // the app is sent to the background on a phone: frames keep coming and real
    // time runs on, but no game code runs and game time stands still. Focus
    // changes and posted work wait for the frame that lifts it.
    void SetSuspended(bool suspended) { suspended_ = suspended; }
    bool suspended() const { return suspended_; }
    // Runs at the start of every frame, suspended or not, after the pointer is
    // read and before focus changes and BeforeFrame: a stand-in that must move on
    // while the app is covered (the local ad network) advances here.
    void AddPlatformUpdate(std::function<void()> fn) { platformUpdates_.push_back(std::move(fn)); }

    // --- objects
    SceneObject* CreateObject(std::string name, Transform* parent = nullptr);
    void Destroy(SceneObject* o, float delay = 0.f);
    void Destroy(Component* c);
    void KeepAcrossLoads(SceneObject* o);
    // A late ticker with nothing to do for a while leaves the late pass, so it costs
    // nothing a frame, and comes back when it has work again (one that comes back
    // during the pass has its late tick later in that same pass). Component::
    // WatchActivity tells it when its activity is about to change.
    void SleepLate(Component* c);
    void WakeLate(Component* c);
    // Active objects only, first in creation order. "A/B" finds child B of a root A.
    SceneObject* Find(std::string_view nameOrPath) const;
    template <class T>
    T* FindObjectOfType(bool includeInactive = false) const {
        T* found = nullptr;
        VisitOfType(TypeIdOf<T>(), &IsKind<T>, includeInactive, [&found](Component* c) {
            found = static_cast<T*>(c);
            return false;
        });
        return found;
    }
    template <class T>
    std::vector<T*> FindObjectsOfType(bool includeInactive = false) const {
        std::vector<T*> out;
        VisitOfType(TypeIdOf<T>(), &IsKind<T>, includeInactive, [&out](Component* c) {
            out.push_back(static_cast<T*>(c));
            return true;
        });
        return out;
    }
    // Calls visit(T*) for each live component of type T in creation order, until it returns false.
    template <class T, class Visit>
    void ForEachObjectOfType(Visit&& visit, bool includeInactive = false) const {
        VisitOfType(TypeIdOf<T>(), &IsKind<T>, includeInactive,
                    [&visit](Component* c) { return static_cast<bool>(visit(static_cast<T*>(c))); });
    }
    std::vector<SceneObject*> FindObjectsWithTag(std::string_view tag) const;
    SceneObject* Instantiate(const Template& t, Vector3 position, Quaternion rotation, Transform* parent = nullptr);
    SceneObject* Instantiate(const Template& t, Transform* parent = nullptr);
    // At a world position, with the template's own rotation.
    SceneObject* Instantiate(const Template& t, Vector3 position);
    // Copies a live object with its children and field values.
    SceneObject* Instantiate(const SceneObject& original, Vector3 position, Quaternion rotation,
                             Transform* parent = nullptr);
    std::size_t objectCount() const { return objects_.size(); }

    // --- scenes
    void LoadScene(std::string_view name);
    void LoadScene(int buildIndex);
    // Loads at once (start-up, tests). Returns false on a bad file; the message is in lastError().
    bool LoadSceneNow(std::string_view name);
    const std::string& activeSceneName() const { return activeScene_; }
    int activeSceneBuildIndex() const;
    int SceneIndexOf(std::string_view name) const;
    // A bad data file stops the game: the front end exits non-zero with this message.
    bool failed() const { return !lastError_.empty(); }
    const std::string& lastError() const { return lastError_; }
    void Fail(std::string message);

    // --- services
    TimeState& time() { return time_; }
    const TimeState& time() const { return time_; }
    void SetTimeScale(float s);
    RandomGenerator& random() { return random_; }
    PreferenceStore& prefs() { return prefs_; }
    EventStream& events() { return events_; }
    Scheduler& scheduler() { return scheduler_; }
    Resources& resources() { return *resources_; }
    ComponentRegistry& registry() { return *registry_; }
    template <class T>
    T& extension() {
        if (T* t = findExtension<T>()) return *t;
        extensions_.push_back(std::make_unique<T>(*this));
        T& made = static_cast<T&>(*extensions_.back());
        RememberExtension(TypeIdOf<T>(), &made);
        return made;
    }
    template <class T>
    T* findExtension() const {
        const TypeId id = TypeIdOf<T>();
        if (id < extensionById_.size() && extensionById_[id]) return static_cast<T*>(extensionById_[id]);
        for (auto& e : extensions_)
            if (auto* t = dynamic_cast<T*>(e.get())) {
                RememberExtension(id, t);
                return t;
            }
        return nullptr;
    }

    // --- used by the loader and components
    void CreateComponents(SceneObject* root);  // runs on-creation for an activated tree
    void Adopt(std::unique_ptr<SceneObject> o);
    void ComponentAdded(Component* c, bool ticks, bool lateTicks);
    void AddDelayedCall(Component* c, std::string name, double due);
    void CancelDelayedCalls(Component* c, std::string_view name);  // empty name: all
    bool HasDelayedCall(const Component* c, std::string_view name) const;
    // The lookup index: every component of an adopted object by the class it was made
    // as, and every adopted object by name, both in creation order.
    void Indexed(Component* c);
    void Renamed(SceneObject* o, const std::string& oldName);

private:
    [[noreturn]] static void NoEngine();
    static inline Engine* current_ = nullptr;
    struct LookupIndex;
    template <class T>
    static bool IsKind(Component* c) {
        return ComponentCast<T>(c) != nullptr;
    }
    // Visits the live components whose class is T (isKind tells, for one sample of each
    // class made); visit returns false to stop.
    template <class Visit>
    void VisitOfType(TypeId target, bool (*isKind)(Component*), bool includeInactive, Visit&& visit) const {
        VisitOfTypeImpl(target, isKind, includeInactive, &visit,
                        [](void* v, Component* c) { return (*static_cast<std::remove_reference_t<Visit>*>(v))(c); });
    }
    void VisitOfTypeImpl(TypeId target, bool (*isKind)(Component*), bool includeInactive, void* ctx,
                         bool (*visit)(void*, Component*)) const;
    void Unindex(Component* c);
    void UnindexObject(SceneObject* o);
    // Every destroyed object (and, with `lone`, every destroyed component) out of the
    // index in one pass over its lists: a scene's unload would otherwise erase them
    // one by one from the middle of long lists.
    void UnindexDestroyed(bool lone);
    void RememberExtension(TypeId id, EngineExtension* e) const;

    SceneObject* Place(const std::function<BuiltTree(int scene)>& build, Transform* parent, const Vector3* position,
                       const Quaternion* rotation);
    SceneObject* PlaceTemplate(const Template& t, Transform* parent, const Vector3* position,
                               const Quaternion* rotation);
    void ProcessDestroys();
    void DestroyNow(SceneObject* o);
    void CollectTree(SceneObject* o, std::vector<SceneObject*>& out);
    void RunDelayed();
    void CompactLists();
    void ForgetSleep(Component* c);
    void DoSceneLoad();
    // The parsed scene file, read again only when it changed on disk; throws LoadError.
    const nlohmann::json& SceneDocument(const std::string& file);
    // The scene's objects for a load: copied from a tree built once per version of the file
    // and, for a scene that extends another, of each of its bases.
    BuiltTree SceneObjects(const std::string& file, int sceneHandle);

    TimeState time_;
    RandomGenerator random_;
    PreferenceStore prefs_;
    EventStream events_;
    Scheduler scheduler_;
    std::unique_ptr<Resources> resources_;
    std::unique_ptr<ComponentRegistry> registry_;
    std::vector<std::unique_ptr<EngineExtension>> extensions_;
    mutable std::vector<EngineExtension*> extensionById_;
    std::unique_ptr<LookupIndex> lookup_;
    // Each template built once, never adopted; an Instantiate copies it (see PlaceTemplate).
    struct TemplateCache;
    std::unique_ptr<TemplateCache> templateCache_;
    FixedStepHook* fixedHook_ = nullptr;
    std::function<void()> renderHook_;

    std::string assetRoot_ = "assets";
    std::vector<std::string> buildList_;
    std::string activeScene_;
    std::string pendingScene_;
    bool loadPending_ = false;
    int sceneCounter_ = 0;
    std::string lastError_;

    std::vector<std::unique_ptr<SceneObject>> objects_;
    std::vector<Component*> tickList_, lateList_, startPending_, allComponents_;
    bool needsCompact_ = false;
    bool loneDestroyed_ = false;  // a component was destroyed without its object
    std::size_t lateHoles_ = 0;  // slots of lateList_ left by sleepers
    std::uint64_t pendingScannedAt_ = 0;  // g_activityEpoch when startPending_ was last looked through
    // The bookkeeping records live in internal/engine_records.h.
    struct PendingDestroy;
    struct DelayedCall;
    struct SceneFiles;
    std::unique_ptr<SceneFiles> sceneFiles_;
    std::vector<PendingDestroy> destroyQueue_;
    std::vector<PendingDestroy> timedDestroys_;
    std::vector<DelayedCall> delayed_;
    std::uint64_t delayedOrder_ = 0;

    PointerInput pointer_;
    PointerInput idlePointer_;  // where the pointer is, with nothing held
    bool pointerHeldByUI_ = false;
    bool rawHeld_ = false;
    float rawX_ = 0.f, rawY_ = 0.f;
    int rawTouches_ = 0;
    int screenW_ = 1080, screenH_ = 1920;
    std::vector<bool> focusQueue_;
    bool networkReachable_ = true;
    std::vector<std::function<void()>> mainQueue_;
    std::vector<std::function<void()>> platformUpdates_;
    bool suspended_ = false;
    bool drawn_ = true;
    Engine* previous_ = nullptr;
    std::unique_ptr<LogSink> eventLog_;
};

// --- The facade the game code uses.
namespace Time {
inline float deltaTime() { return Engine::Current().time().deltaTime; }
inline float unscaledDeltaTime() { return Engine::Current().time().unscaledDeltaTime; }
inline float fixedDeltaTime() { return Engine::Current().time().fixedDeltaTime; }
inline double time() { return Engine::Current().time().time; }
inline double unscaledTime() { return Engine::Current().time().unscaledTime; }
inline double realtimeSinceStartup() { return Engine::Current().time().realtimeSinceStartup; }
inline float timeScale() { return Engine::Current().time().timeScale; }
inline void SetTimeScale(float s) { Engine::Current().SetTimeScale(s); }
inline long long frameCount() { return Engine::Current().time().frameCount; }
inline int targetFrameRate() { return Engine::Current().time().targetFrameRate; }
inline void SetTargetFrameRate(int fps) { Engine::Current().time().targetFrameRate = fps; }
}  // namespace Time

namespace Scenes {
inline void Load(std::string_view name) { Engine::Current().LoadScene(name); }
inline void Load(int buildIndex) { Engine::Current().LoadScene(buildIndex); }
inline const std::string& ActiveName() { return Engine::Current().activeSceneName(); }
inline int ActiveBuildIndex() { return Engine::Current().activeSceneBuildIndex(); }
}  // namespace Scenes

namespace Input {
inline bool PointerDown() { return Engine::Current().pointer().down; }
inline bool PointerHeld() { return Engine::Current().pointer().held; }
inline bool PointerUp() { return Engine::Current().pointer().up; }
inline Vector3 PointerPosition() {
    const auto& p = Engine::Current().pointer();
    return {p.x, p.y, 0.f};
}
inline int TouchCount() { return Engine::Current().pointer().touchCount; }
}  // namespace Input

namespace Screen {
inline int width() { return Engine::Current().screenWidth(); }
inline int height() { return Engine::Current().screenHeight(); }
}  // namespace Screen

inline SceneObject* Find(std::string_view name) { return Engine::Current().Find(name); }
template <class T>
T* FindObjectOfType(bool includeInactive = false) {
    return Engine::Current().FindObjectOfType<T>(includeInactive);
}
template <class T>
std::vector<T*> FindObjectsOfType(bool includeInactive = false) {
    return Engine::Current().FindObjectsOfType<T>(includeInactive);
}
inline void Destroy(SceneObject* o, float delay = 0.f) { Engine::Current().Destroy(o, delay); }
inline void Destroy(Component* c) { Engine::Current().Destroy(c); }
inline void KeepAcrossLoads(SceneObject* o) { Engine::Current().KeepAcrossLoads(o); }
inline SceneObject* Instantiate(const Template& t, Vector3 pos, Quaternion rot, Transform* parent = nullptr) {
    return Engine::Current().Instantiate(t, pos, rot, parent);
}
inline SceneObject* Instantiate(const Template& t, Vector3 pos) { return Engine::Current().Instantiate(t, pos); }
inline SceneObject* Instantiate(const SceneObject& o, Vector3 pos, Quaternion rot, Transform* parent = nullptr) {
    return Engine::Current().Instantiate(o, pos, rot, parent);
}
SceneObject* CreateObject(std::string name, Transform* parent = nullptr);

}  // namespace eng
