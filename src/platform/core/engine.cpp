#include "platform/core/engine.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "platform/core/internal/engine_records.h"
#include "platform/core/internal/lookup_index.h"
#include "platform/base/log.h"
#include "platform/core/registry.h"
#include "platform/core/resources.h"
#include "platform/core/scene_data.h"

namespace eng {

namespace {
constexpr int kMaxFixedStepsPerFrame = 8;

// Every log line goes to the event stream too, with its level.
class EventLog : public LogSink {
public:
    explicit EventLog(Engine& e) : engine_(e) {}
    void OnLog(LogLevel level, std::string_view text) override {
        if (!engine_.events().IsOpen()) return;
        engine_.events().Write(engine_.time().frameCount, engine_.time().time, "log",
                               {{"level", std::string(LogLevelName(level))}, {"text", std::string(text)}});
    }

private:
    Engine& engine_;
};
}  // namespace

void Engine::NoEngine() {
    // Every call path into the game runs inside an engine; reaching here is a bug.
    std::fprintf(stderr, "fatal: no engine is running\n");
    std::abort();
}

Engine::Engine()
    : resources_(std::make_unique<Resources>(*this)),
      registry_(std::make_unique<ComponentRegistry>()),
      lookup_(std::make_unique<LookupIndex>()) {
    previous_ = current_;
    current_ = this;
    prefs_.SetAnnouncer(&Events::Emit);
    prefs_.OpenInMemory();
    eventLog_ = std::make_unique<EventLog>(*this);
    Log::AddSink(eventLog_.get());
}

struct Engine::TemplateCache {
    struct Kept {
        std::unique_ptr<BuiltTree> tree;
        FieldRecordingPtr recording;  // of the tree's fields, by its first copy
    };
    std::unordered_map<const TemplateData*, Kept> trees;
};

Engine::~Engine() {
    templateCache_.reset();  // never adopted: nothing of it was created, so it just goes
    sceneFiles_.reset();     // nor were the scenes' built trees
    // Tear the scene down as a quit would: every object gets its destroy callback.
    for (auto& o : objects_)
        if (!o->destroyed_ && !o->transform().parent()) Destroy(o.get());
    ProcessDestroys();
    scheduler_.DestroyAll();
    objects_.clear();
    fixedHook_ = nullptr;
    while (!extensions_.empty()) {  // last made, first gone
        extensionById_.clear();
        extensions_.pop_back();
    }
    prefs_.Close();  // the last waiting writes, while the event stream still takes their events
    Log::RemoveSink(eventLog_.get());
    current_ = previous_;
}

void Engine::SetAssetRoot(std::string root) { assetRoot_ = std::move(root); }

bool Engine::LoadBuildList() {
    std::string file = assetRoot_ + "/scenes/build.json";
    try {
        nlohmann::json doc = ReadJsonFile(file);
        if (!doc.is_object() || !doc.contains("scenes") || !doc["scenes"].is_array())
            throw LoadError(file + ": expected {\"scenes\": [names...]}");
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
    Log::Fatal(message);
    if (lastError_.empty()) lastError_ = std::move(message);
}

void Engine::SetTimeScale(float s) {
    if (!(s >= 0.f) || !std::isfinite(s)) s = 0.f;
    if (s == time_.timeScale) return;
    time_.timeScale = s;
    Events::Emit("timescale", {{"value", static_cast<double>(s)}});
}

void Engine::SetPointer(bool held, float x, float y, int touchCount) {
    rawHeld_ = held;
    rawX_ = x;
    rawY_ = y;
    rawTouches_ = touchCount >= 0 ? touchCount : (held ? 1 : 0);
}

// --- the frame

void Engine::Frame(float unscaledDt) {
    if (!(unscaledDt >= 0.f)) unscaledDt = 0.f;
    TimeState& t = time_;
    ++t.frameCount;
    t.unscaledDeltaTime = unscaledDt;
    t.unscaledTime += unscaledDt;
    t.realtimeSinceStartup += unscaledDt;

    // 1. input, platform stand-ins, focus, completed service calls
    pointer_.down = rawHeld_ && !pointer_.held;
    pointer_.up = !rawHeld_ && pointer_.held;
    pointer_.held = rawHeld_;
    pointer_.x = rawX_;
    pointer_.y = rawY_;
    pointer_.touchCount = rawTouches_;
    idlePointer_.x = rawX_;
    idlePointer_.y = rawY_;
    for (std::size_t i = 0; i < platformUpdates_.size(); ++i) platformUpdates_[i]();
    if (suspended_) {
        // The app is covered: only the picture is kept up.
        t.deltaTime = 0.f;
        if (renderHook_) renderHook_();
        return;
    }
    t.deltaTime = std::min(unscaledDt, t.maximumDeltaTime) * t.timeScale;
    t.time += t.deltaTime;
    prefs_.BeginFrame();  // this frame's writes go to the file as one commit, at its end
    if (!focusQueue_.empty()) {
        auto focus = std::move(focusQueue_);
        focusQueue_.clear();
        for (bool f : focus)
            for (std::size_t i = 0; i < allComponents_.size(); ++i) {
                Component* c = allComponents_[i];
                if (c && !c->destroyed_ && c->object_->activeInHierarchy_) c->OnFocus(f);
            }
    }
    // An extension made during this pass starts with the next frame.
    for (std::size_t i = 0, n = extensions_.size(); i < n; ++i) extensions_[i]->BeforeFrame();
    if (!mainQueue_.empty()) {
        auto q = std::move(mainQueue_);
        mainQueue_.clear();
        for (auto& fn : q) fn();
    }

    // 2. fixed steps on scaled time
    int steps = 0;
    while (t.fixedTime + t.fixedDeltaTime <= t.time + 1e-9 && steps < kMaxFixedStepsPerFrame) {
        t.fixedTime += t.fixedDeltaTime;
        t.inFixedStep = true;
        if (fixedHook_) {
            fixedHook_->Step(t.fixedDeltaTime);
            fixedHook_->DispatchEvents();
        }
        scheduler_.Resume(WaitKind::Fixed, t.fixedTime);
        t.inFixedStep = false;
        ++steps;
    }
    if (steps == kMaxFixedStepsPerFrame) t.fixedTime = std::max(t.fixedTime, t.time - t.fixedDeltaTime);

    // 3. first runs, then frame ticks
    // Waiting components whose object is inactive or who are disabled can only start
    // after an activity change or a new component: until then the pass would find nothing.
    std::size_t pending = startPending_.size();
    if (pendingScannedAt_ == detail::g_activityEpoch) pending = 0;
    pendingScannedAt_ = detail::g_activityEpoch;
    for (std::size_t i = 0; i < pending && i < startPending_.size(); ++i) {
        Component* c = startPending_[i];
        if (!c || c->started_ || c->destroyed_) {
            startPending_[i] = nullptr;
            continue;
        }
        if (c->enabled_ && c->object_->activeInHierarchy_) {
            c->started_ = true;
            startPending_[i] = nullptr;
            c->OnFirstRun();
        }
    }
    startPending_.erase(std::remove(startPending_.begin(), startPending_.end(), nullptr), startPending_.end());
    for (std::size_t i = 0; i < tickList_.size(); ++i) {
        Component* c = tickList_[i];
        if (c && c->started_ && c->enabled_ && !c->destroyed_ && c->object_->activeInHierarchy_) c->OnTick();
    }

    // 4. routines on frames and seconds, then delayed calls
    scheduler_.Resume(WaitKind::Frame, static_cast<double>(t.frameCount));
    scheduler_.Resume(WaitKind::Scaled, t.time);
    scheduler_.Resume(WaitKind::Real, t.realtimeSinceStartup);
    RunDelayed();

    // 5. late ticks
    ++t.lateFrames;
    for (std::size_t i = 0; i < lateList_.size(); ++i) {
        Component* c = lateList_[i];
        if (c && c->started_ && c->enabled_ && !c->destroyed_ && c->object_->activeInHierarchy_) c->OnLateTick();
    }
    if (lateHoles_ > 32 && lateHoles_ * 4 > lateList_.size()) {
        lateList_.erase(std::remove(lateList_.begin(), lateList_.end(), nullptr), lateList_.end());
        lateHoles_ = 0;
    }

    // 6. render
    if (renderHook_) renderHook_();

    // 7. end of frame
    ProcessDestroys();
    if (loadPending_) DoSceneLoad();
    prefs_.EndFrame();  // the frame's writes, and any that found the file busy before
}

void Engine::RunDelayed() {
    double now = time_.time;
    if (!delayed_.empty()) {
        // Due calls in order of due time, then of scheduling. A call may schedule more.
        for (;;) {
            auto best = delayed_.end();
            for (auto it = delayed_.begin(); it != delayed_.end(); ++it)
                if (it->due <= now + 1e-9 &&
                    (best == delayed_.end() || it->due < best->due || (it->due == best->due && it->order < best->order)))
                    best = it;
            if (best == delayed_.end()) break;
            Ref<Component> comp = best->comp;
            std::string name = std::move(best->name);
            delayed_.erase(best);
            Component* c = comp.get();
            if (c && !c->destroyed_ && c->object_->activeInHierarchy_) c->CallByName(name);
        }
    }
    for (auto it = timedDestroys_.begin(); it != timedDestroys_.end();) {
        if (it->due <= now + 1e-9) {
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

void Engine::Adopt(std::unique_ptr<SceneObject> o) {
    o->adopted_ = true;
    o->engine_ = this;
    o->order_ = lookup_->nextOrder++;
    auto& named = lookup_->byName[o->name_];
    named.push_back(o.get());  // the newest object: last in creation order
    for (auto& c : o->components_) Indexed(c.get());
    allComponents_.push_back(o->transform_);
    objects_.push_back(std::move(o));
}

void Engine::ComponentAdded(Component* c, bool ticks, bool lateTicks) {
    allComponents_.push_back(c);
    startPending_.push_back(c);
    ++detail::g_activityEpoch;
    if (ticks) tickList_.push_back(c);
    if (lateTicks) lateList_.push_back(c);
}

void Engine::CreateComponents(SceneObject* root) {
    // On creation, depth first, for every component not yet created in an active tree.
    if (!root->activeInHierarchy_ || root->destroyed_) return;
    for (std::size_t i = 0; i < root->components_.size(); ++i) {
        Component* c = root->components_[i].get();
        if (c->created_ || c == root->transform_) continue;
        c->created_ = true;
        ComponentAdded(c, c->callbacks_ & kTicks, c->callbacks_ & kLateTicks);
        c->OnCreate();
        if (!root->activeInHierarchy_ || root->destroyed_) return;  // it switched itself off
    }
    auto children = root->transform_->children();  // a callback may reparent
    for (Transform* ch : children) CreateComponents(&ch->gameObject());
}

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

void Engine::SleepLate(Component* c) {
    if (!c || c->sleepingLate_ || c->destroyed_) return;
    auto it = std::find(lateList_.begin(), lateList_.end(), c);
    if (it == lateList_.end()) return;
    *it = nullptr;  // the pass may be running: the slot goes when the list is next tidied
    ++lateHoles_;
    c->sleepingLate_ = true;
}

void Engine::ForgetSleep(Component* c) {
    // A destroyed sleeper never comes back to the pass, nor watches anything.
    c->sleepingLate_ = false;
    c->WatchActivity(false);
}

void Engine::WakeLate(Component* c) {
    if (!c || !c->sleepingLate_) return;
    c->sleepingLate_ = false;
    lateList_.push_back(c);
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
    for (SceneObject* x : tree) x->scene_ = SceneObject::kPersistent;
}

void Engine::CollectTree(SceneObject* o, std::vector<SceneObject*>& out) {
    out.push_back(o);
    for (Transform* ch : o->transform_->children()) CollectTree(&ch->gameObject(), out);
}

void Engine::DestroyNow(SceneObject* root) {
    std::vector<SceneObject*> tree;
    CollectTree(root, tree);
    for (SceneObject* o : tree) {
        if (o->destroyed_) continue;
        o->destroyed_ = true;
        for (auto& c : o->components_) {
            scheduler_.StopAll(c.get());
            if (c->created_ && !c->destroyed_) {
                c->destroyed_ = true;
                c->OnDestroy();
            }
            c->destroyed_ = true;
            ForgetSleep(c.get());
        }
    }
    needsCompact_ = true;
}

void Engine::ProcessDestroys() {
    // Destroy callbacks may destroy more: keep going until the queue stays empty.
    while (!destroyQueue_.empty()) {
        auto queue = std::move(destroyQueue_);
        destroyQueue_.clear();
        for (auto& p : queue) {
            if (SceneObject* o = p.obj.get()) DestroyNow(o);
            if (Component* c = p.comp.get(); c && !c->destroyed_) {
                scheduler_.StopAll(c);
                c->destroyed_ = true;
                if (c->created_) c->OnDestroy();
                ForgetSleep(c);
                needsCompact_ = true;
                loneDestroyed_ = true;
            }
        }
    }
    if (needsCompact_) CompactLists();
}

void Engine::CompactLists() {
    needsCompact_ = false;
    auto dead = [](Component* c) { return c == nullptr || c->destroyed_; };
    for (auto* list : {&tickList_, &lateList_, &startPending_, &allComponents_})
        list->erase(std::remove_if(list->begin(), list->end(), dead), list->end());
    lateHoles_ = 0;
    delayed_.erase(std::remove_if(delayed_.begin(), delayed_.end(),
                                  [](const DelayedCall& d) { return !d.comp || d.comp->destroyed_; }),
                   delayed_.end());
    // Many going at once (a scene unloading) leave the index in one pass over it.
    constexpr std::size_t kOneByOne = 32;
    std::size_t dying = 0;
    for (auto& o : objects_) dying += o->destroyed_ ? 1 : 0;
    const bool swept = dying > kOneByOne;
    if (swept) UnindexDestroyed(loneDestroyed_);
    // Free destroyed components of live objects (when one was destroyed on its own), then
    // destroyed objects (children first, so no object outlives its parent's links).
    for (std::size_t i = 0, n = loneDestroyed_ ? objects_.size() : 0; i < n; ++i) {
        auto& o = objects_[i];
        if (o->destroyed_) continue;
        auto& cs = o->components_;
        if (!swept)
            for (auto& c : cs)
                if (c->destroyed_) Unindex(c.get());
        cs.erase(std::remove_if(cs.begin(), cs.end(), [](const std::unique_ptr<Component>& c) { return c->destroyed_; }),
                 cs.end());
    }
    for (auto it = objects_.rbegin(); it != objects_.rend(); ++it)
        if ((*it)->destroyed_) {
            if (!swept) UnindexObject(it->get());
            it->reset();
        }
    objects_.erase(std::remove(objects_.begin(), objects_.end(), nullptr), objects_.end());
    loneDestroyed_ = false;
}

std::vector<SceneObject*> Engine::FindObjectsWithTag(std::string_view tag) const {
    std::vector<SceneObject*> out;
    for (auto& o : objects_)
        if (!o->destroyed_ && o->activeInHierarchy_ && o->tag_ == tag) out.push_back(o.get());
    return out;
}

namespace {
SceneObject* Commit(Engine& e, BuiltTree&& tree, Transform* parent) {
    SceneObject* root = tree.roots.empty() ? nullptr : tree.roots.front();
    if (root && parent) root->transform().SetParent(parent, false);
    for (SceneObject* r : tree.roots) {
        Transform* p = r->transform().parent();
        r->RefreshActive(!p || p->gameObject().activeInHierarchy());
    }
    for (auto& o : tree.objects) e.Adopt(std::move(o));
    for (SceneObject* r : tree.roots) e.CreateComponents(r);
    return root;
}
}  // namespace

SceneObject* Engine::Place(const std::function<BuiltTree(int scene)>& build, Transform* parent,
                           const Vector3* position, const Quaternion* rotation) {
    try {
        BuiltTree tree = build(parent ? parent->gameObject().sceneHandle() : sceneCounter_);
        Transform& root = tree.roots.front()->transform();
        // Under a parent the template's own pose is local to it; a given pose is a world one.
        if (parent) root.SetParent(parent, false);
        if (position) root.SetPosition(*position);
        if (rotation) root.SetRotation(*rotation);
        return Commit(*this, std::move(tree), nullptr);
    } catch (const LoadError& e) {
        Fail(e.what());
        return nullptr;
    }
}

SceneObject* Engine::PlaceTemplate(const Template& t, Transform* parent, const Vector3* position,
                                   const Quaternion* rotation) {
    if (!t.data) {
        Log::Error("Instantiate: no template" + (t.path.empty() ? std::string() : " \"" + t.path + "\""));
        return nullptr;
    }
    // The template's tree is built from its data once and kept; each Instantiate copies that
    // tree as it would a live object, which gives the same objects, fields and order as a
    // build from the data at a fraction of the work (a match seats a few hundred spectators).
    if (!templateCache_) templateCache_ = std::make_unique<TemplateCache>();
    TemplateCache::Kept& kept = templateCache_->trees[t.data];
    if (!kept.tree) {
        try {
            kept.tree = std::make_unique<BuiltTree>(BuildTemplate(*this, *t.data, 0));
        } catch (const LoadError& e) {
            templateCache_->trees.erase(t.data);
            Fail(e.what());
            return nullptr;
        }
    }
    const SceneObject& root = *kept.tree->roots.front();
    return Place([&](int scene) { return CloneTree(*this, root, scene, &kept.recording); }, parent, position, rotation);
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
    delayed_.push_back({Ref<Component>(c), std::move(name), due, delayedOrder_++});
}

void Engine::CancelDelayedCalls(Component* c, std::string_view name) {
    delayed_.erase(std::remove_if(delayed_.begin(), delayed_.end(),
                                  [&](const DelayedCall& d) {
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
    loadPending_ = false;
    LoadSceneNow(pendingScene_);
}

namespace {
// A file's size and time of writing, which tell when it changed; false when either cannot be read.
bool Stamp(const std::string& path, std::uintmax_t& size, std::filesystem::file_time_type& written) {
    std::error_code a, b;
    size = std::filesystem::file_size(path, a);
    written = std::filesystem::last_write_time(path, b);
    return !a && !b;
}
}  // namespace

const nlohmann::json& Engine::SceneDocument(const std::string& file) {
    if (!sceneFiles_) sceneFiles_ = std::make_unique<SceneFiles>();
    std::uintmax_t size = 0;
    std::filesystem::file_time_type written;
    const bool stamped = Stamp(file, size, written);
    auto& byPath = sceneFiles_->byPath;
    if (auto it = byPath.find(file);
        stamped && it != byPath.end() && it->second.stamped && it->second.size == size && it->second.written == written)
        return it->second.doc;
    byPath.erase(file);
    nlohmann::json doc = ReadJsonFile(file);  // throws on a bad file: nothing is kept
    return byPath.insert_or_assign(file, SceneFiles::Entry{stamped, size, written, std::move(doc), nullptr, nullptr, {}}).first->second.doc;
}

BuiltTree Engine::SceneObjects(const std::string& file, int sceneHandle) {
    const nlohmann::json& doc = SceneDocument(file);
    auto it = sceneFiles_->byPath.find(file);
    if (it == sceneFiles_->byPath.end() || !it->second.stamped) return BuildScene(*this, doc, file, sceneHandle);
    SceneFiles::Entry& entry = it->second;
    // A scene that extends another is built again when any of its bases changed on disk.
    for (const SceneFiles::Entry::Base& b : entry.bases) {
        std::uintmax_t size = 0;
        std::filesystem::file_time_type written;
        if (!Stamp(b.path, size, written) || size != b.size || written != b.written) {
            entry.built.reset();
            entry.recording.reset();
            break;
        }
    }
    if (!entry.built) {
        std::vector<SceneFiles::Entry::Base> bases;
        std::vector<std::string> read;
        const nlohmann::json expanded = ExpandSceneExtension(doc, file, &read);  // throws: nothing kept
        bool stamped = true;
        for (const std::string& path : read) {
            SceneFiles::Entry::Base b{path, 0, {}};
            stamped = Stamp(path, b.size, b.written) && stamped;
            bases.push_back(std::move(b));
        }
        if (!stamped) return BuildScene(*this, expanded, file, sceneHandle);  // a change could not be told: not kept
        entry.built = std::make_unique<BuiltTree>(BuildScene(*this, expanded, file, 0));
        entry.recording.reset();
        entry.bases = std::move(bases);
    }
    return CloneForest(*this, entry.built->roots, sceneHandle, &entry.recording);
}

bool Engine::LoadSceneNow(std::string_view name) {
    std::string file = assetRoot_ + "/scenes/" + std::string(name) + ".json";
    BuiltTree tree;
    try {
        tree = SceneObjects(file, sceneCounter_ + 1);
    } catch (const LoadError& e) {
        // The scene that is running stays; the front end stops on failed().
        Fail(e.what());
        return false;
    }
    // Out with the old scene (persistent objects stay), in with the new.
    for (auto& o : objects_)
        if (!o->destroyed_ && o->scene_ != SceneObject::kPersistent && !o->transform().parent()) Destroy(o.get());
    for (auto& d : timedDestroys_)
        if (d.obj && d.obj->scene_ != SceneObject::kPersistent) d.obj.Reset();
    ProcessDestroys();
    ++sceneCounter_;
    activeScene_ = std::string(name);
    Events::Emit("scene", {{"name", activeScene_}, {"index", activeSceneBuildIndex()}});
    Commit(*this, std::move(tree), nullptr);
    return true;
}

}  // namespace eng
