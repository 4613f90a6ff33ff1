/*
 * Runs the game world frame by frame and owns its objects, delayed calls, routines, scene loads
 * and resource caches. Frame() turns the pointer state left by SetPointer into edges, advances the
 * clocks, then calls components and routines in a fixed sequence; destruction and scene changes
 * are queued and carried out at its end. Templates, clones and scene files are built as detached
 * trees and enter the world through Commit, which settles active flags, takes ownership, then runs
 * creation callbacks. Routines are coroutines held in scheduler slots with generation numbers, so
 * stale ids and wait entries are recognised. Routine code finds its scheduler through the current
 * engine, so one must exist first.
 */
#include "platform/engine.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "platform/log.h"
#include "platform/registry.h"
#include "platform/resources.h"
#include "platform/scene_data.h"

namespace eng {

namespace {
// The engine constructed last. Each engine remembers the one before it and puts it back when
// destroyed, so nested engines must go in reverse order of their making.
Engine* g_current = nullptr;
// Limits catching up after a slow frame: with a fixed step of 0.02 s, one frame simulates at most
// 0.16 s. Frame() then drops most of what is left.
constexpr int kMaxFixedStepsPerFrame = 8;

// Every log line goes to the event stream too, with its level.
class EventLog : public LogSink {
public:
    explicit EventLog(Engine& e) : engine_(e) {}
    void OnLog(LogLevel level, std::string_view text) override {
        // Checked first, so a closed stream costs no string copies for each log line.
        if (!engine_.events().IsOpen()) return;
        engine_.events().Write(engine_.time().frameCount, engine_.time().time, "log",
                               {{"level", std::string(LogLevelName(level))}, {"text", std::string(text)}});
    }

private:
    Engine& engine_;
};
}  // namespace

// Never returns without an engine, so callers can use the reference unchecked. Code that may run
// outside an engine has to ask CurrentOrNull instead.
Engine& Engine::Current() {
    if (!g_current) {
        // Every call path into the game runs inside an engine; reaching here is a bug.
        std::fprintf(stderr, "fatal: no engine is running\n");
        std::abort();
    }
    return *g_current;
}
Engine* Engine::CurrentOrNull() { return g_current; }

Engine::Engine()
    : resources_(std::make_unique<Resources>(*this)), registry_(std::make_unique<ComponentRegistry>()) {
    // The members in the initializer list were built while g_current still named the previous
    // engine, so their constructors must use the reference they are given and not Current().
    previous_ = g_current;
    g_current = this;
    prefs_.OpenInMemory();
    eventLog_ = std::make_unique<EventLog>(*this);
    Log::AddSink(eventLog_.get());
}

// Only roots are queued below, because DestroyNow walks the whole tree under each. The steps after
// that keep their order: routines end before the objects are freed, and extensions go after both.
Engine::~Engine() {
    // Tear the scene down as a quit would: every object gets its destroy callback.
    for (auto& o : objects_)
        if (!o->destroyed_ && !o->transform().parent()) Destroy(o.get());
    ProcessDestroys();
    // Owned routines ended with their components; this ends what is left, such as routines started
    // without an owner.
    scheduler_.DestroyAll();
    objects_.clear();
    fixedHook_ = nullptr;
    while (!extensions_.empty()) extensions_.pop_back();  // last made, first gone
    // The log was given a raw pointer to this sink, so it has to let go before eventLog_ is freed
    // with the other members.
    Log::RemoveSink(eventLog_.get());
    // Restored last, so destroy callbacks and ending routines above still reach this engine
    // through Current().
    g_current = previous_;
}

void Engine::SetAssetRoot(std::string root) { assetRoot_ = std::move(root); }

bool Engine::LoadBuildList() {
    std::string file = assetRoot_ + "/scenes/build.json";
    try {
        nlohmann::json doc = ReadJsonFile(file);
        if (!doc.is_object() || !doc.contains("scenes") || !doc["scenes"].is_array())
            throw LoadError(file + ": expected {\"scenes\": [names...]}");
        // Filled on the side and moved in only when the whole file has proved good, so a bad file
        // leaves the former list as it was. A name's position here is its build index.
        std::vector<std::string> list;
        for (auto& s : doc["scenes"]) {
            if (!s.is_string()) throw LoadError(file + ": scene names must be strings");
            list.push_back(s.get<std::string>());
        }
        buildList_ = std::move(list);
        return true;
    } catch (const LoadError& e) {
        Fail(e.what());
        return false;
    }
}

void Engine::Fail(std::string message) {
    Log::Error(message);
    // Later failures are logged too, but only the first is kept, so the root cause is not
    // overwritten by errors that follow from it.
    if (lastError_.empty()) lastError_ = std::move(message);
}

void Engine::SetTimeScale(float s) {
    // Written as a negated comparison so that NaN, which fails every comparison, also ends up as
    // 0. Infinity is caught by the second test.
    if (!(s >= 0.f) || !std::isfinite(s)) s = 0.f;
    if (s == time_.timeScale) return;
    time_.timeScale = s;
    Events::Emit("timescale", {{"value", static_cast<double>(s)}});
}

// Only stores the raw state; Frame() finds the edges by comparing it with the last frame. Two
// calls between frames leave just the second, so a press and its release must be handed over on
// separate frames. A negative touchCount means the pointer alone: 1 while held, else 0.
void Engine::SetPointer(bool held, float x, float y, int touchCount) {
    rawHeld_ = held;
    rawX_ = x;
    rawY_ = y;
    rawTouches_ = touchCount >= 0 ? touchCount : (held ? 1 : 0);
}

// --- the frame

void Engine::Frame(float unscaledDt) {
    // NaN and negative frame times count as zero, so no clock can run backwards.
    if (!(unscaledDt >= 0.f)) unscaledDt = 0.f;
    TimeState& t = time_;
    ++t.frameCount;
    t.unscaledDeltaTime = unscaledDt;
    // The unscaled clocks move before the suspended check below, so waits in real seconds keep
    // counting while the app is covered and come due once it is back.
    t.unscaledTime += unscaledDt;
    t.realtimeSinceStartup += unscaledDt;

    // 1. input, platform stand-ins, focus, completed service calls
    pointer_.down = rawHeld_ && !pointer_.held;
    // Both edges compare the new raw state with the held flag of the last frame, so held may only
    // be overwritten after them. A pointer held for three frames reads down on the first and
    // neither edge on the other two.
    pointer_.up = !rawHeld_ && pointer_.held;
    pointer_.held = rawHeld_;
    pointer_.x = rawX_;
    pointer_.y = rawY_;
    pointer_.touchCount = rawTouches_;
    for (std::size_t i = 0; i < platformUpdates_.size(); ++i) platformUpdates_[i]();
    // Everything after this block waits while suspended: focus events, the main queue, destroys
    // and a pending scene load stay queued. The platform updates above have already run.
    if (suspended_) {
        // The app is covered: only the picture is kept up.
        t.deltaTime = 0.f;
        if (renderHook_) renderHook_();
        return;
    }
    // The cap comes before the scale: with a maximum of 0.1 s and a time scale of 2, a frame of
    // 0.5 s moves game time by 0.2 s.
    t.deltaTime = std::min(unscaledDt, t.maximumDeltaTime) * t.timeScale;
    t.time += t.deltaTime;
    if (!focusQueue_.empty()) {
        auto focus = std::move(focusQueue_);
        // A moved-from container is only promised to be valid, not empty, so it is cleared
        // explicitly. Events queued by the handlers below then wait for the next frame.
        focusQueue_.clear();
        for (bool f : focus)
            for (std::size_t i = 0; i < allComponents_.size(); ++i) {
                // Fetched by index and copied to a local, because a handler may add components and
                // make the list reallocate. Components added that way are visited in this pass
                // too.
                Component* c = allComponents_[i];
                if (c && !c->destroyed_ && c->object_->activeInHierarchy_) c->OnFocus(f);
            }
    }
    // An extension made during this pass starts with the next frame.
    for (std::size_t i = 0, n = extensions_.size(); i < n; ++i) extensions_[i]->BeforeFrame();
    if (!mainQueue_.empty()) {
        // Taken out before running, so a function that queues another one puts it into the next
        // frame and cannot keep this pass going.
        auto q = std::move(mainQueue_);
        mainQueue_.clear();
        for (auto& fn : q) fn();
    }

    // 2. fixed steps on scaled time
    int steps = 0;
    // Steps until fixed time has caught up with game time; the remainder carries over. With a step
    // of 0.02, fixed time 1.00 and game time 1.05, it steps to 1.02 and 1.04 and leaves 0.01 for
    // later. The 1e-9 keeps a step that is due exactly now from slipping a frame through rounding.
    while (t.fixedTime + t.fixedDeltaTime <= t.time + 1e-9 && steps < kMaxFixedStepsPerFrame) {
        t.fixedTime += t.fixedDeltaTime;
        t.inFixedStep = true;
        if (fixedHook_) {
            fixedHook_->Step(t.fixedDeltaTime);
            fixedHook_->DispatchEvents();
        }
        // Routines waiting for a fixed step resume after the hook has stepped and sent its events,
        // so they see the outcome of this step.
        scheduler_.Resume(WaitKind::Fixed, t.fixedTime);
        t.inFixedStep = false;
        ++steps;
    }
    // After the full eight steps at most one step stays owed. With a step of 0.02, fixed time 1.00
    // and game time 1.50, the loop reaches 1.16 and this jumps to 1.48. The max keeps fixed time
    // from going back when the eight steps were enough, as with game time 1.165, where 1.16
    // stands.
    if (steps == kMaxFixedStepsPerFrame) t.fixedTime = std::max(t.fixedTime, t.time - t.fixedDeltaTime);

    // 3. first runs, then frame ticks
    std::size_t pending = startPending_.size();
    // Goes only up to the count taken before the pass, so a component created by a first run gets
    // its own on the next frame. Entries are nulled instead of erased to keep the indexes steady.
    // One that is disabled or inactive stays in the list until it can run.
    for (std::size_t i = 0; i < pending && i < startPending_.size(); ++i) {
        Component* c = startPending_[i];
        if (!c || c->started_ || c->destroyed_) {
            startPending_[i] = nullptr;
            continue;
        }
        if (c->enabled_ && c->object_->activeInHierarchy_) {
            // Marked and taken off the list before the callback, so nothing the callback does can
            // bring about a second first run.
            c->started_ = true;
            startPending_[i] = nullptr;
            c->OnFirstRun();
        }
    }
    startPending_.erase(std::remove(startPending_.begin(), startPending_.end(), nullptr), startPending_.end());
    for (std::size_t i = 0; i < tickList_.size(); ++i) {
        Component* c = tickList_[i];
        // A component created during this pass joins the end of the list but is not started yet,
        // so it is skipped here and first ticks after its first run.
        if (c && c->started_ && c->enabled_ && !c->destroyed_ && c->object_->activeInHierarchy_) c->OnTick();
    }

    // 4. routines on frames and seconds, then delayed calls
    scheduler_.Resume(WaitKind::Frame, 0.0);
    // Scaled waits stand still at time scale 0, while the real ones below go on. The order matters
    // as well: a routine resumed by the frame pass that then waits 0 scaled seconds is resumed
    // again here, in the same frame.
    scheduler_.Resume(WaitKind::Scaled, t.time);
    scheduler_.Resume(WaitKind::Real, t.realtimeSinceStartup);
    RunDelayed();

    // 5. late ticks
    for (std::size_t i = 0; i < lateList_.size(); ++i) {
        Component* c = lateList_[i];
        // Comes after ticks, routines and delayed calls, so a late tick sees where they left
        // things, and before the render hook, which draws what it changes.
        if (c && c->started_ && c->enabled_ && !c->destroyed_ && c->object_->activeInHierarchy_) c->OnLateTick();
    }

    // 6. render
    if (renderHook_) renderHook_();

    // 7. end of frame
    ProcessDestroys();
    // Done last, when no component callback of this frame is on the stack, because the load frees
    // the old scene's components.
    if (loadPending_) DoSceneLoad();
}

// Runs the named calls that have come due on game time, then moves due timed destroys to the
// destroy queue. Since game time stands still at time scale 0, both wait out a pause.
void Engine::RunDelayed() {
    double now = time_.time;
    if (!delayed_.empty()) {
        // Due calls in order of due time, then of scheduling. A call may schedule more.
        for (;;) {
            auto best = delayed_.end();
            // Picks the earliest due call afresh each round, as the last call may have added or
            // cancelled entries. Of two calls due at 1.0 with orders 5 and 2, order 2 runs first.
            // A new call that is already due runs in this same pass.
            for (auto it = delayed_.begin(); it != delayed_.end(); ++it)
                if (it->due <= now + 1e-9 &&
                    (best == delayed_.end() || it->due < best->due || (it->due == best->due && it->order < best->order)))
                    best = it;
            if (best == delayed_.end()) break;
            // Copied out and erased before the call is made, because CallByName can change
            // delayed_ and leave `best` dangling.
            Ref<Component> comp = best->comp;
            std::string name = std::move(best->name);
            delayed_.erase(best);
            Component* c = comp.get();
            // The entry is gone by now, so a call that comes due while its object is inactive is
            // lost and not retried. A merely disabled component still gets its call.
            if (c && !c->destroyed_ && c->object_->activeInHierarchy_) c->CallByName(name);
        }
    }
    for (auto it = timedDestroys_.begin(); it != timedDestroys_.end();) {
        if (it->due <= now + 1e-9) {
            // The object is destroyed at the end of this frame, by ProcessDestroys, like one
            // destroyed without a delay.
            destroyQueue_.push_back(*it);
            it = timedDestroys_.erase(it);
        } else {
            ++it;
        }
    }
}

// --- objects

SceneObject* CreateObject(std::string name, Transform* parent) {
    return Engine::Current().CreateObject(std::move(name), parent);
}

SceneObject* Engine::CreateObject(std::string name, Transform* parent) {
    auto o = std::make_unique<SceneObject>(std::move(name));
    SceneObject* raw = o.get();
    raw->SetScene(sceneCounter_);
    if (parent) raw->transform().SetParent(parent, false);
    Adopt(std::move(o));
    return raw;
}

// Takes ownership. The transform is listed here directly and not through ComponentAdded, so it
// receives focus events but no first run and no ticks.
void Engine::Adopt(std::unique_ptr<SceneObject> o) {
    o->adopted_ = true;
    allComponents_.push_back(o->transform_);
    objects_.push_back(std::move(o));
}

// The lists hold plain pointers that CompactLists must drop before the component is freed. The
// order of adding is the order in which callbacks run.
void Engine::ComponentAdded(Component* c, bool ticks, bool lateTicks) {
    allComponents_.push_back(c);
    startPending_.push_back(c);
    if (ticks) tickList_.push_back(c);
    if (lateTicks) lateList_.push_back(c);
}

void Engine::CreateComponents(SceneObject* root) {
    // On creation, depth first, for every component not yet created in an active tree.
    if (!root->activeInHierarchy_ || root->destroyed_) return;
    // By index with the size read again each round, because OnCreate may add components to this
    // object and make the vector reallocate.
    for (std::size_t i = 0; i < root->components_.size(); ++i) {
        Component* c = root->components_[i].get();
        if (c->created_ || c == root->transform_) continue;
        // Set before the callback, so a nested pass over the same tree, or a later one when it
        // becomes active, does not create the component twice.
        c->created_ = true;
        // callbacks_ is a set of bits, so components without ticks or late ticks stay out of those
        // lists and cost nothing there per frame.
        ComponentAdded(c, c->callbacks_ & kTicks, c->callbacks_ & kLateTicks);
        c->OnCreate();
        if (!root->activeInHierarchy_ || root->destroyed_) return;  // it switched itself off
    }
    auto children = root->transform_->children();  // a callback may reparent
    for (Transform* ch : children) CreateComponents(&ch->gameObject());
}

// Only queues: the object stays alive until ProcessDestroys runs. A positive delay counts in game
// seconds from now; zero or less means the end of this frame.
void Engine::Destroy(SceneObject* o, float delay) {
    if (!o || o->destroyed_) return;
    if (delay > 0.f) {
        timedDestroys_.push_back({Ref<SceneObject>(o), {}, time_.time + delay});
        return;
    }
    destroyQueue_.push_back({Ref<SceneObject>(o), {}, 0.0});
}

void Engine::Destroy(Component* c) {
    if (!c || c->destroyed_) return;
    if (c == c->object_->transform_) {
        Log::Warning("a transform cannot be destroyed on its own; destroy its object");
        return;
    }
    destroyQueue_.push_back({{}, Ref<Component>(c), 0.0});
}

void Engine::KeepAcrossLoads(SceneObject* o) {
    if (!o) return;
    // Only a root can be kept: it takes its children along.
    if (o->transform().parent()) {
        Log::Warning("KeepAcrossLoads only works for root objects: \"" + o->Path() + "\"");
        return;
    }
    std::vector<SceneObject*> tree;
    CollectTree(o, tree);
    // The whole tree is marked, not just the root, because LoadSceneNow checks the mark on each
    // object that has a timed destroy, and that can be a child.
    for (SceneObject* x : tree) x->scene_ = SceneObject::kPersistent;
}

// Lists parents before their children, which is also the order in which DestroyNow runs destroy
// callbacks.
void Engine::CollectTree(SceneObject* o, std::vector<SceneObject*>& out) {
    out.push_back(o);
    for (Transform* ch : o->transform_->children()) CollectTree(&ch->gameObject(), out);
}

// Marks the tree and runs its callbacks but frees nothing; CompactLists does that later, so plain
// pointers still held during the pass stay valid. The tree is collected first, since a destroy
// callback may change the links between objects.
void Engine::DestroyNow(SceneObject* root) {
    std::vector<SceneObject*> tree;
    CollectTree(root, tree);
    for (SceneObject* o : tree) {
        if (o->destroyed_) continue;
        o->destroyed_ = true;
        for (auto& c : o->components_) {
            // Routines are stopped before OnDestroy, so they do not run on after their component
            // has cleaned up.
            scheduler_.StopAll(c.get());
            // OnDestroy is paired with OnCreate: a component whose object was never active is
            // marked destroyed without a callback.
            if (c->created_ && !c->destroyed_) {
                c->destroyed_ = true;
                c->OnDestroy();
            }
            c->destroyed_ = true;
        }
    }
    needsCompact_ = true;
}

void Engine::ProcessDestroys() {
    // Destroy callbacks may destroy more: keep going until the queue stays empty.
    while (!destroyQueue_.empty()) {
        auto queue = std::move(destroyQueue_);
        destroyQueue_.clear();
        // An entry names either an object or a component, and the other reference is left empty.
        for (auto& p : queue) {
            if (SceneObject* o = p.obj.get()) DestroyNow(o);
            if (Component* c = p.comp.get(); c && !c->destroyed_) {
                scheduler_.StopAll(c);
                c->destroyed_ = true;
                if (c->created_) c->OnDestroy();
                needsCompact_ = true;
            }
        }
    }
    // Freeing waits until the queue has run dry, because callbacks of later entries may still look
    // at objects destroyed by earlier ones.
    if (needsCompact_) CompactLists();
}

void Engine::CompactLists() {
    needsCompact_ = false;
    // The pointer lists are cleaned before any component is freed. The other way round, this test
    // would read destroyed_ from freed memory.
    auto dead = [](Component* c) { return c == nullptr || c->destroyed_; };
    for (auto* list : {&tickList_, &lateList_, &startPending_, &allComponents_})
        list->erase(std::remove_if(list->begin(), list->end(), dead), list->end());
    delayed_.erase(std::remove_if(delayed_.begin(), delayed_.end(),
                                  [](const DelayedCall& d) { return !d.comp || d.comp->destroyed_; }),
                   delayed_.end());
    // Free destroyed components of live objects, then destroyed objects (children first,
    // so no object outlives its parent's links).
    for (auto& o : objects_) {
        // The components of a destroyed object are skipped here because they are freed with it
        // below.
        if (o->destroyed_) continue;
        auto& cs = o->components_;
        cs.erase(std::remove_if(cs.begin(), cs.end(), [](const std::unique_ptr<Component>& c) { return c->destroyed_; }),
                 cs.end());
    }
    for (auto it = objects_.rbegin(); it != objects_.rend(); ++it)
        if ((*it)->destroyed_) it->reset();
    objects_.erase(std::remove(objects_.begin(), objects_.end(), nullptr), objects_.end());
}

// Returns the first active match in order of adoption, or null. For "a/b/c" the head "a" must be a
// root object and "b/c" is looked up below it; if that fails, the next root named "a" is tried. A
// name without a slash matches at any depth.
SceneObject* Engine::Find(std::string_view nameOrPath) const {
    std::string_view head = nameOrPath, rest;
    if (auto slash = nameOrPath.find('/'); slash != std::string_view::npos) {
        head = nameOrPath.substr(0, slash);
        rest = nameOrPath.substr(slash + 1);
    }
    for (auto& o : objects_) {
        if (o->destroyed_ || !o->activeInHierarchy_ || o->name_ != head) continue;
        if (rest.empty()) return o.get();
        if (o->transform().parent()) continue;
        if (Transform* t = o->transform().Find(rest); t && t->gameObject().activeInHierarchy()) return &t->gameObject();
    }
    return nullptr;
}

std::vector<SceneObject*> Engine::FindObjectsWithTag(std::string_view tag) const {
    std::vector<SceneObject*> out;
    for (auto& o : objects_)
        if (!o->destroyed_ && o->activeInHierarchy_ && o->tag_ == tag) out.push_back(o.get());
    return out;
}

namespace {
// Brings a built tree into the world and returns its first root, or null for an empty tree. Active
// flags come first because CreateComponents skips inactive objects.
SceneObject* Commit(Engine& e, BuiltTree&& tree, Transform* parent) {
    SceneObject* root = tree.roots.empty() ? nullptr : tree.roots.front();
    if (root && parent) root->transform().SetParent(parent, false);
    for (SceneObject* r : tree.roots) {
        Transform* p = r->transform().parent();
        // The argument says whether everything above is active; an object without a parent counts
        // as having an active one.
        r->RefreshActive(!p || p->gameObject().activeInHierarchy());
    }
    for (auto& o : tree.objects) e.Adopt(std::move(o));
    // A separate loop after all objects are adopted, so an OnCreate can already find any active
    // object of the tree, whichever root it sits under.
    for (SceneObject* r : tree.roots) e.CreateComponents(r);
    return root;
}
}  // namespace

SceneObject* Engine::Place(const std::function<BuiltTree(int scene)>& build, Transform* parent,
                           const Vector3* position, const Quaternion* rotation) {
    try {
        // The new objects take the scene handle of their parent, so what is placed under a
        // persistent object is marked persistent as well. The builder must return at least one
        // root, as the next line uses it unchecked.
        BuiltTree tree = build(parent ? parent->gameObject().sceneHandle() : sceneCounter_);
        Transform& root = tree.roots.front()->transform();
        // Under a parent the template's own pose is local to it; a given pose is a world one.
        if (parent) root.SetParent(parent, false);
        if (position) root.SetPosition(*position);
        if (rotation) root.SetRotation(*rotation);
        // Runs after parent and pose are set, so OnCreate sees the object where it belongs. The
        // parent passed on is null because the link is already made.
        return Commit(*this, std::move(tree), nullptr);
    } catch (const LoadError& e) {
        Fail(e.what());
        return nullptr;
    }
}

SceneObject* Engine::PlaceTemplate(const Template& t, Transform* parent, const Vector3* position,
                                   const Quaternion* rotation) {
    if (!t.data) {
        // A missing template is logged without Fail, so it does not set lastError_; a template
        // that breaks while being built does, through Place.
        Log::Error("Instantiate: no template" + (t.path.empty() ? std::string() : " \"" + t.path + "\""));
        return nullptr;
    }
    return Place([&](int scene) { return BuildTemplate(*this, *t.data, scene); }, parent, position, rotation);
}

SceneObject* Engine::Instantiate(const Template& t, Vector3 position, Quaternion rotation, Transform* parent) {
    return PlaceTemplate(t, parent, &position, &rotation);
}

SceneObject* Engine::Instantiate(const Template& t, Vector3 position) { return PlaceTemplate(t, nullptr, &position, nullptr); }

SceneObject* Engine::Instantiate(const Template& t, Transform* parent) { return PlaceTemplate(t, parent, nullptr, nullptr); }

SceneObject* Engine::Instantiate(const SceneObject& original, Vector3 position, Quaternion rotation,
                                 Transform* parent) {
    return Place([&](int scene) { return CloneTree(*this, original, scene); }, parent, &position, &rotation);
}

// --- delayed calls

void Engine::AddDelayedCall(Component* c, std::string name, double due) {
    // `due` is a point in game time, not a delay. The running number settles which of two calls
    // due at the same time goes first.
    delayed_.push_back({Ref<Component>(c), std::move(name), due, delayedOrder_++});
}

void Engine::CancelDelayedCalls(Component* c, std::string_view name) {
    delayed_.erase(std::remove_if(delayed_.begin(), delayed_.end(),
                                  [&](const DelayedCall& d) {
                                      // An empty name stands for every call of this component;
                                      // HasDelayedCall reads it the same way.
                                      return d.comp.get() == c && (name.empty() || d.name == name);
                                  }),
                   delayed_.end());
}

bool Engine::HasDelayedCall(const Component* c, std::string_view name) const {
    return std::any_of(delayed_.begin(), delayed_.end(), [&](const DelayedCall& d) {
        return d.comp.get() == c && (name.empty() || d.name == name);
    });
}

// --- scenes

int Engine::SceneIndexOf(std::string_view name) const {
    for (std::size_t i = 0; i < buildList_.size(); ++i)
        if (buildList_[i] == name) return static_cast<int>(i);
    return -1;
}

int Engine::activeSceneBuildIndex() const { return SceneIndexOf(activeScene_); }

void Engine::LoadScene(std::string_view name) {
    if (SceneIndexOf(name) < 0) {
        Log::Error("scene \"" + std::string(name) + "\" is not in the build list");
        return;
    }
    // Only noted here and carried out at the end of the frame. Of several requests in one frame
    // the last valid one wins, since a bad name returns above without touching it.
    pendingScene_ = std::string(name);
    loadPending_ = true;
}

void Engine::LoadScene(int buildIndex) {
    if (buildIndex < 0 || buildIndex >= static_cast<int>(buildList_.size())) {
        Log::Error("no scene at build index " + std::to_string(buildIndex));
        return;
    }
    LoadScene(buildList_[static_cast<std::size_t>(buildIndex)]);
}

void Engine::DoSceneLoad() {
    // Cleared before loading, so a creation callback of the new scene can ask for yet another
    // scene and have it loaded at the end of the next frame.
    loadPending_ = false;
    LoadSceneNow(pendingScene_);
}

bool Engine::LoadSceneNow(std::string_view name) {
    std::string file = assetRoot_ + "/scenes/" + std::string(name) + ".json";
    BuiltTree tree;
    try {
        nlohmann::json doc = ReadJsonFile(file);
        // The new scene is built in full before the old one is touched. Its objects carry the
        // number that sceneCounter_ takes on further down.
        tree = BuildScene(*this, doc, file, sceneCounter_ + 1);
    } catch (const LoadError& e) {
        // The scene that is running stays; the front end stops on failed().
        Fail(e.what());
        return false;
    }
    // Out with the old scene (persistent objects stay), in with the new.
    for (auto& o : objects_)
        if (!o->destroyed_ && o->scene_ != SceneObject::kPersistent && !o->transform().parent()) Destroy(o.get());
    // Pending timed destroys of the old scene's objects are emptied, as those objects go now;
    // those of persistent objects keep their time.
    for (auto& d : timedDestroys_)
        if (d.obj && d.obj->scene_ != SceneObject::kPersistent) d.obj.Reset();
    // Runs the old scene's destroy callbacks before the new objects are adopted, so Find cannot
    // hand them anything from the new scene.
    ProcessDestroys();
    ++sceneCounter_;
    activeScene_ = std::string(name);
    // Written before Commit, so in the event stream the scene line precedes whatever the new
    // objects write when they are created.
    Events::Emit("scene", {{"name", activeScene_}, {"index", activeSceneBuildIndex()}});
    Commit(*this, std::move(tree), nullptr);
    return true;
}

// --- routines

namespace {
Scheduler* CurrentScheduler() { return &Engine::Current().scheduler(); }

// Routine frames come from per-size free lists: after warm-up a steady game
// starts and ends routines without touching the heap.
struct FramePool {
    static constexpr std::size_t kGranule = 64;
    static constexpr std::size_t kBuckets = 32;  // up to 2 KiB frames pooled
    // A free block stores the link to the next one in its own first bytes, so the lists need no
    // memory of their own.
    struct Node {
        Node* next;
    };
    // One list per block size, where index b holds blocks of b * 64 bytes. There is no lock, so
    // routines must be created and destroyed on a single thread.
    Node* heads[kBuckets] = {};
    ~FramePool() {
        for (Node*& h : heads)
            while (h) {
                Node* n = h->next;
                ::operator delete(h);
                h = n;
            }
    }
};
FramePool& Pool() {
    static FramePool p;
    return p;
}
}  // namespace

namespace detail {
void* RoutineFrameAlloc(std::size_t size) {
    // Rounds up to whole granules: a frame of 100 bytes gives 163 / 64 = 2, so a block of 128
    // bytes. The largest index kept is 31, which is 1984 bytes; bigger frames go straight to the
    // heap.
    std::size_t b = (size + FramePool::kGranule - 1) / FramePool::kGranule;
    if (b >= FramePool::kBuckets) return ::operator new(size);
    FramePool& p = Pool();
    if (FramePool::Node* n = p.heads[b]) {
        p.heads[b] = n->next;
        return n;
    }
    return ::operator new(b * FramePool::kGranule);
}
// The size must be the one the frame was allocated with, because the bucket is worked out from it
// again. A wrong size would put the block in a list of another size.
void RoutineFrameFree(void* ptr, std::size_t size) noexcept {
    std::size_t b = (size + FramePool::kGranule - 1) / FramePool::kGranule;
    if (b >= FramePool::kBuckets) {
        ::operator delete(ptr);
        return;
    }
    FramePool& p = Pool();
    auto* n = static_cast<FramePool::Node*>(ptr);
    n->next = p.heads[b];
    p.heads[b] = n;
}
}  // namespace detail

// Rethrows to tell the exception types apart, then logs and swallows. The coroutine goes on to its
// final suspend, so a routine waiting for this one resumes as if it had ended normally.
void Routine::promise_type::unhandled_exception() {
    try {
        throw;
    } catch (const std::exception& e) {
        Log::Error(std::string("a routine ended with an exception: ") + e.what());
    } catch (...) {
        Log::Error("a routine ended with an exception");
    }
}

void Routine::promise_type::FinalAwaiter::await_suspend(std::coroutine_handle<promise_type> h) noexcept {
    promise_type& pr = h.promise();
    // Copied to locals because Finish destroys the frame in which the promise and this awaiter
    // live. The generation tells whether the parent is still the same routine; if it was stopped
    // meanwhile, its handle must not be resumed.
    std::coroutine_handle<> parent = pr.parent;
    std::uint32_t ps = pr.parentSlot, pg = pr.parentGen;
    Scheduler* s = CurrentScheduler();
    s->Finish(pr.slot);  // destroys this frame
    if (parent && s->Alive(ps, pg)) {
        s->SetRunning(ps, true);
        parent.resume();
    }
}

bool Routine::ChildAwaiter::await_suspend(std::coroutine_handle<promise_type> parent) {
    Scheduler* s = CurrentScheduler();
    std::uint32_t ps = parent.promise().slot;
    s->SetRunning(ps, false);
    if (s->ReapIfStopped(ps)) {
        child.destroy();
        return true;
    }
    promise_type& cp = child.promise();
    cp.parent = parent;
    cp.parentSlot = ps;
    cp.parentGen = s->Gen(ps);
    // The child gets the parent's owner, so stopping everything of that component ends both.
    std::uint32_t slot = s->Register(child, s->Owner(ps));
    s->SetRunning(slot, true);
    child.resume();
    // True keeps the parent suspended, also when the child has already run to its end: its final
    // awaiter resumed the parent then, and false would resume it a second time. No member may be
    // touched after child.resume(), as this awaiter may be gone.
    return true;
}

void WaitAwaiter::await_suspend(std::coroutine_handle<Routine::promise_type> h) {
    Scheduler* s = CurrentScheduler();
    std::uint32_t slot = h.promise().slot;
    s->SetRunning(slot, false);
    // A stop requested while the routine was running takes effect here. The frame, with this
    // awaiter in it, is then destroyed, so the function must return without reading a member.
    if (s->ReapIfStopped(slot)) return;
    const TimeState& t = Engine::Current().time();
    // Stays 0 for frame and fixed waits, for which Resume ignores it. The timed kinds store a
    // point on their own clock: waiting 0.5 s at 10.0 gives 10.5.
    double wake = 0.0;
    if (kind == WaitKind::Scaled) wake = t.time + seconds;
    if (kind == WaitKind::Real) wake = t.realtimeSinceStartup + seconds;
    s->Wait(slot, kind, wake);
}

Scheduler::Scheduler() {
    records_.resize(1);  // slot 0 means none
    for (auto& w : waits_) w.reserve(64);
    // Resume swaps this buffer with a wait list, so the buffers change places and each keeps its
    // capacity from pass to pass.
    scratch_.reserve(64);
}

Scheduler::~Scheduler() { DestroyAll(); }

void Scheduler::DestroyAll() {
    for (std::uint32_t i = 1; i < records_.size(); ++i)
        if (records_[i].alive) Kill(i);
    for (auto& w : waits_) w.clear();
}

std::uint32_t Scheduler::Register(Routine::Handle h, Component* owner) {
    std::uint32_t slot;
    if (!free_.empty()) {
        slot = free_.back();
        free_.pop_back();
    } else {
        slot = static_cast<std::uint32_t>(records_.size());
        records_.emplace_back();
    }
    // A reused slot keeps the generation that Finish raised, so ids of its former routine do not
    // match the new one.
    Record& r = records_[slot];
    r.h = h;
    r.owner = owner;
    r.alive = true;
    r.running = false;
    r.stopRequested = false;
    h.promise().slot = slot;
    if (owner) owner->routines_.push_back(slot);
    return slot;
}

RoutineId Scheduler::Start(Routine r, Component* owner) {
    // From here on the scheduler owns the coroutine, and Finish is what destroys its frame.
    Routine::Handle h = r.Release();
    std::uint32_t slot = Register(h, owner);
    // Taken before resuming, since a routine that ends without waiting frees its slot and raises
    // the generation. The caller then simply holds an id that no longer runs.
    RoutineId id{slot, records_[slot].gen};
    records_[slot].running = true;
    h.resume();  // runs up to its first wait, maybe to its end
    return id;
}

void Scheduler::Finish(std::uint32_t slot) {
    Record& r = records_[slot];
    if (r.owner) {
        auto& v = r.owner->routines_;
        // The order of an owner's slots does not matter, so the last one fills the gap: removing 3
        // from {3, 7, 9} leaves {9, 7}.
        if (auto it = std::find(v.begin(), v.end(), slot); it != v.end()) {
            *it = v.back();
            v.pop_back();
        }
    }
    // The record is fully released before the frame is destroyed at the end, because destructors
    // of the routine's locals run there and may call back into the scheduler.
    Routine::Handle h = r.h;
    r.h = {};
    r.alive = false;
    r.running = false;
    r.owner = nullptr;
    ++r.gen;
    free_.push_back(slot);
    if (h) h.destroy();
}

void Scheduler::Kill(std::uint32_t slot) {
    Record& r = records_[slot];
    if (!r.alive) return;
    if (r.running) {
        // It is on the stack right now: it ends at its next wait.
        r.stopRequested = true;
        return;
    }
    Finish(slot);
}

void Scheduler::Stop(RoutineId id) {
    if (Alive(id.index, id.gen)) Kill(id.index);
}

void Scheduler::StopAll(Component* owner) {
    if (!owner) return;
    // Kill() edits owner->routines_; work on a copy of the slots.
    std::uint32_t local[16];
    std::vector<std::uint32_t> big;
    std::size_t n = owner->routines_.size();
    std::uint32_t* slots = local;
    // Up to 16 slots are copied to the stack, so stopping a component with few routines does not
    // allocate.
    if (n > 16) {
        big = owner->routines_;
        slots = big.data();
    } else {
        std::copy(owner->routines_.begin(), owner->routines_.end(), local);
    }
    for (std::size_t i = 0; i < n; ++i) Kill(slots[i]);
}

bool Scheduler::IsRunning(RoutineId id) const { return Alive(id.index, id.gen); }

// A routine that ended in slot 5 with generation 2 leaves the slot at 3, so the id {5, 2} stays
// dead even after reuse. One asked to stop counts as dead at once, though it may still run up to
// its next wait.
bool Scheduler::Alive(std::uint32_t slot, std::uint32_t gen) const {
    return slot != 0 && slot < records_.size() && records_[slot].alive && records_[slot].gen == gen &&
           !records_[slot].stopRequested;
}
std::uint32_t Scheduler::Gen(std::uint32_t slot) const { return records_[slot].gen; }
Component* Scheduler::Owner(std::uint32_t slot) const { return records_[slot].owner; }
void Scheduler::SetRunning(std::uint32_t slot, bool running) { records_[slot].running = running; }

bool Scheduler::ReapIfStopped(std::uint32_t slot) {
    if (!records_[slot].stopRequested) return false;
    Finish(slot);
    return true;
}

void Scheduler::Wait(std::uint32_t slot, WaitKind kind, double wakeAt) {
    waits_[static_cast<int>(kind)].push_back({slot, records_[slot].gen, wakeAt});
}

// Resumes the waiters of one kind that are due and keeps the rest. All passes share scratch_, so a
// routine must not call Resume itself.
void Scheduler::Resume(WaitKind kind, double now) {
    auto& list = waits_[static_cast<int>(kind)];
    if (list.empty()) return;
    // Routines that wait again during this pass land in `list` for a later pass.
    scratch_.swap(list);
    list.clear();
    for (std::size_t i = 0; i < scratch_.size(); ++i) {
        Waiter w = scratch_[i];
        // Entries of routines stopped since they began to wait are dropped here; nothing removes
        // them at the time of the stop.
        if (!Alive(w.slot, w.gen)) continue;
        bool due = kind == WaitKind::Frame || kind == WaitKind::Fixed || w.wakeAt <= now + 1e-9;
        if (!due) {
            list.push_back(w);
            continue;
        }
        // The reference must not be used after resume(), because the routine may start others and
        // make records_ reallocate.
        Record& r = records_[w.slot];
        r.running = true;
        r.h.resume();
    }
    scratch_.clear();
}

std::size_t Scheduler::WaitingCount() const {
    // Stopped routines leave their entries until the next pass drops them.
    std::size_t n = 0;
    for (auto& list : waits_)
        for (const Waiter& w : list) n += Alive(w.slot, w.gen) ? 1 : 0;
    return n;
}

// --- registry and resources

Component* ComponentRegistry::Create(std::string_view type, SceneObject& o) const {
    auto it = components_.find(type);
    return it == components_.end() ? nullptr : it->second(o);
}

std::unique_ptr<Asset> ComponentRegistry::CreateAsset(std::string_view type) const {
    auto it = assets_.find(type);
    // An unknown type gives null and no message; RequireAsset turns that into an error that names
    // the file.
    return it == assets_.end() ? nullptr : it->second();
}

Resources::Resources(Engine& engine) : engine_(engine) {}
Resources::~Resources() = default;

std::string Resources::FileOf(std::string_view path) const {
    return engine_.assetRoot() + "/resources/" + std::string(path) + ".json";
}

bool Resources::Exists(std::string_view path) const {
    std::error_code ec;
    // The overload with an error code does not throw on a file system error; such a path simply
    // counts as missing.
    return std::filesystem::is_regular_file(FileOf(path), ec);
}

const TemplateData& Resources::RequireTemplate(std::string_view path) {
    if (auto it = templates_.find(path); it != templates_.end()) return *it->second;
    // Resource paths name files below resources/: nothing may climb out of it.
    if (path.empty() || path.find("..") != std::string_view::npos || path.front() == '/')
        throw LoadError("no template at resource path \"" + std::string(path) + "\"");
    std::string file = FileOf(path);
    if (!Exists(path)) throw LoadError("no template at resource path \"" + std::string(path) + "\"");
    nlohmann::json doc = ReadJsonFile(file);
    if (!doc.is_object() || !doc.contains("object")) throw LoadError(file + ": a template file holds {\"object\": ...}");
    // Held by pointer, so the reference returned here stays good when the map changes around it.
    // It ends with Clear().
    auto t = std::make_unique<TemplateData>();
    t->file = file;
    t->root = std::move(doc["object"]);
    TemplateData& ref = *t;
    templates_.emplace(std::string(path), std::move(t));
    // Build once into nothing, so a broken template is reported where it is named,
    // and a broken one is not kept.
    try {
        // The probe does not go through Commit, so its objects are never adopted and their
        // OnCreate is not called from here; they are dropped at the end of the block.
        BuiltTree probe = BuildTemplate(engine_, ref, 0);
    } catch (const LoadError&) {
        templates_.erase(std::string(path));
        throw;
    }
    return ref;
}

// The variant for callers that can carry on without the template: the error is logged and null
// returned, and the engine is not marked as failed.
const TemplateData* Resources::LoadTemplate(std::string_view path) {
    try {
        return &RequireTemplate(path);
    } catch (const LoadError& e) {
        Log::Error(e.what());
        return nullptr;
    }
}

Template Resources::GetTemplate(std::string_view path) { return Template{std::string(path), LoadTemplate(path)}; }

Asset& Resources::RequireAsset(std::string_view path, const char* typeName) {
    if (auto it = assets_.find(path); it != assets_.end()) {
        // The cache is keyed by path alone, so the type is checked again on each hit; asking for
        // the same file as another type is an error.
        if (std::string_view(it->second->TypeName()) != typeName)
            throw LoadError("resource \"" + std::string(path) + "\" is a " + it->second->TypeName() + ", not a " +
                            typeName);
        return *it->second;
    }
    if (path.empty() || path.find("..") != std::string_view::npos || path.front() == '/' || !Exists(path))
        throw LoadError("no asset at resource path \"" + std::string(path) + "\"");
    std::string file = FileOf(path);
    nlohmann::json doc = ReadJsonFile(file);
    if (!doc.is_object() || !doc.contains("asset") || !doc["asset"].is_string())
        throw LoadError(file + ": an asset file holds {\"asset\": type, \"fields\": {...}}");
    std::string type = doc["asset"].get<std::string>();
    if (type != typeName) throw LoadError(file + ": is a " + type + ", not a " + typeName);
    std::unique_ptr<Asset> a = engine_.registry().CreateAsset(type);
    if (!a) throw LoadError(file + ": unknown asset type \"" + type + "\"");
    a->path_ = std::string(path);
    // Fields are filled in before the asset enters the cache, so one that fails to bind is thrown
    // away and the next request reads the file again.
    BindAsset(engine_, *a, doc, file);
    Asset& ref = *a;
    assets_.emplace(std::string(path), std::move(a));
    return ref;
}

Asset* Resources::LoadAsset(std::string_view path, const char* typeName) {
    try {
        return &RequireAsset(path, typeName);
    } catch (const LoadError& e) {
        Log::Error(e.what());
        return nullptr;
    }
}

// Ends every reference and pointer handed out earlier, including the data pointer inside Template
// values, so none of them may be used afterwards.
void Resources::Clear() {
    templates_.clear();
    assets_.clear();
}

}  // namespace eng
