// Lifecycle callbacks, the frame order, routines, delayed calls, handles and destroys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/backend/headless/headless.h"
#include "platform/core/fields.h"
#include "platform/core/registry.h"
#include "platform/core/resources.h"
#include "support/scene_context.h"

using namespace eng;
using testing_support::SceneContext;

namespace {

// Runs a real engine through scenes, templates, delayed calls and scripted input, and checks which
// callbacks came and in what order. Callbacks append strings such as "A:tick" to one list reached
// through g_trace, which LifecycleTest points at its own vector while a test runs. A test
// typically builds its objects, clears the list to drop the entries made by setup, steps the
// engine, and then compares the list or searches it. Handles and found objects are checked
// directly.
std::vector<std::string>* g_trace = nullptr;
void Trace(const std::string& s) {
    // TearDown nulls the pointer before the fixture's members are destroyed, so a callback that
    // arrives while the engine is being torn down is dropped.
    if (g_trace) g_trace->push_back(s);
}

// Records every callback it gets, tagged with its object's name.
class Recorder : public Component {
    ENG_COMPONENT(Recorder)
public:
    int value = 0;
    Ref<SceneObject> other;
    // The strings are the keys that scene and template data use. "other" is written there as a
    // path, such as "B/C", and arrives here as a handle to that object. Copies of live objects
    // carry both members too.
    void Fields(FieldVisitor& f) override {
        f("value", value);
        f("other", other);
    }
    std::string Name() const { return gameObject().name(); }
    void OnCreate() override {
        Trace(Name() + ":create");
        // Invoke finds a call by this name, so "Ping" can be used only once OnCreate has run. The
        // object's name is read when the call runs, not when it is registered.
        RegisterCall("Ping", [this] { Trace(Name() + ":delayed"); });
    }
    void OnFirstRun() override { Trace(Name() + ":first"); }
    void OnTick() override { Trace(Name() + ":tick"); }
    void OnLateTick() override { Trace(Name() + ":late"); }
    void OnFocus(bool f) override { Trace(Name() + (f ? ":focus" : ":blur")); }
    void OnDestroy() override { Trace(Name() + ":destroy"); }
};

// Takes the place of physics in the fixed step, so the trace shows where the step and its contact
// events fall among the other stages.
class TraceHook : public FixedStepHook {
public:
    void Step(float) override { Trace("physics"); }
    void DispatchEvents() override { Trace("contacts"); }
};

// Both routines wait before they trace. Starting one therefore records nothing, and its first
// entry marks the point in the frame where the engine resumes it. The loops have no end of their
// own.
struct Waiter : Component {
    ENG_COMPONENT(Waiter)
    Routine Frames() {
        for (;;) {
            co_await NextFrame();
            Trace("routine:frame");
        }
    }
    Routine Fixed() {
        for (;;) {
            co_await NextFixedStep();
            Trace("routine:fixed");
        }
    }
};

// Destroys its victim from inside a tick and notes whether the handle still reads as set straight
// afterwards. Once the victim is gone the handle is null, so later ticks skip the block and
// sawAlive keeps its answer.
struct Killer : Component {
    ENG_COMPONENT(Killer)
    Ref<SceneObject> victim;
    bool sawAlive = false;
    void OnTick() override {
        if (victim) {
            eng::Destroy(victim.get());
            sawAlive = static_cast<bool>(victim);  // still there until the frame ends
        }
    }
};

class LifecycleTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before a test creates its objects, so that their "create" entries are caught.
        g_trace = &trace;
        ctx.engine().registry().Register<Recorder>();
    }
    void TearDown() override { g_trace = nullptr; }
    // Declared before ctx and so destroyed after it: the list outlives the engine whose callbacks
    // write to it.
    std::vector<std::string> trace;
    SceneContext ctx;
};

// Tells only that an entry is present, not where or how often. Tests that care about order compare
// the whole list, and one that cares about number uses std::count.
bool Has(const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
}

}  // namespace

TEST_F(LifecycleTest, FrameRunsItsStagesInOrder) {
    ASSERT_TRUE(ctx.LoadScene("S", R"({"objects": [{"name": "A", "components": [{"type": "Recorder"}]}]})"));
    // Creation happens during the load itself, while "first" waits for a frame.
    EXPECT_EQ(trace, (std::vector<std::string>{"A:create"}));
    // Lives on this test's stack while the engine belongs to the fixture, so the hook is taken off
    // again at the end, before it goes out of scope.
    TraceHook hook;
    ctx.engine().SetFixedStepHook(&hook);
    ctx.engine().SetRenderHook([] { Trace("render"); });
    auto* rec = ctx.engine().FindObjectOfType<Recorder>();
    ASSERT_NE(rec, nullptr);
    auto* w = rec->gameObject().AddComponent<Waiter>();
    w->StartRoutine(w->Frames());
    w->StartRoutine(w->Fixed());
    // A delay of zero does not call at once: the entry turns up inside the frame, after the ticks
    // and the frame routine and before the late tick.
    rec->Invoke("Ping", 0.f);
    // Asked for before the frame, yet A still gets its whole frame, and "A:destroy" comes after
    // the render.
    ctx.engine().Destroy(&rec->gameObject());
    ctx.engine().QueueFocus(false);
    trace.clear();
    // 1/60 s is less than a fixed step; a 0.03 s frame runs exactly one.
    ctx.engine().Frame(0.03f);
    EXPECT_EQ(trace, (std::vector<std::string>{"A:blur", "physics", "contacts", "routine:fixed", "A:first", "A:tick",
                                               "routine:frame", "A:delayed", "A:late", "render", "A:destroy"}));
    ctx.engine().SetFixedStepHook(nullptr);
}

TEST_F(LifecycleTest, DisabledAndInactiveGetNoTicks) {
    ASSERT_TRUE(ctx.LoadScene("S", R"({"objects": [
        {"name": "Off", "components": [{"type": "Recorder", "enabled": false}]},
        {"name": "Hidden", "active": false, "components": [{"type": "Recorder"}]},
        {"name": "Parent", "active": false, "children": [{"name": "Child", "components": [{"type": "Recorder"}]}]}
    ]})"));
    ctx.Step(2);
    // A disabled component is created but never runs; inactive trees are not even created.
    EXPECT_TRUE(Has(trace, "Off:create"));
    EXPECT_FALSE(Has(trace, "Off:first"));
    EXPECT_FALSE(Has(trace, "Off:tick"));
    EXPECT_FALSE(Has(trace, "Hidden:create"));
    EXPECT_FALSE(Has(trace, "Child:create"));

    trace.clear();
    // Enabling adds no entry here. The component was already created at load, and its first run
    // waits for the next frame.
    ctx.engine().Find("Off")->GetComponent<Recorder>()->SetEnabled(true);
    // Find skips inactive objects; look through the type instead.
    SceneObject* parent = nullptr;
    // Passing true includes components on inactive objects, which is the way to reach Child and,
    // through its transform, the inactive Parent.
    for (auto* r : ctx.engine().FindObjectsOfType<Recorder>(true))
        if (r->gameObject().name() == "Child") parent = r->transform().parent() ? &r->transform().parent()->gameObject() : nullptr;
    ASSERT_NE(parent, nullptr);
    EXPECT_EQ(ctx.engine().Find("Parent"), nullptr);
    parent->SetActive(true);
    // Activating the parent creates the child's component within the call. The exact comparison
    // also shows that enabling Off did not create it a second time.
    EXPECT_EQ(trace, (std::vector<std::string>{"Child:create"}));
    ctx.Step();
    EXPECT_TRUE(Has(trace, "Off:first"));
    EXPECT_TRUE(Has(trace, "Child:first"));
    EXPECT_TRUE(Has(trace, "Child:tick"));
}

TEST_F(LifecycleTest, FieldsAndReferencesBindFromSceneData) {
    // A refers to "B/C", which comes later in the file, so the reference can be bound only once
    // the objects of the scene exist.
    ASSERT_TRUE(ctx.LoadScene("S", R"({"objects": [
        {"name": "A", "components": [{"type": "Recorder", "value": 7, "other": "B/C"}]},
        {"name": "B", "children": [{"name": "C", "tag": "Ball", "position": [1, 2, 3]}]}
    ]})"));
    auto* rec = ctx.engine().Find("A")->GetComponent<Recorder>();
    EXPECT_EQ(rec->value, 7);
    ASSERT_TRUE(rec->other);
    EXPECT_EQ(rec->other->name(), "C");
    EXPECT_TRUE(rec->other->CompareTag("Ball"));
    // B gives no position and sits at the origin, so C's world position equals its local one.
    EXPECT_EQ(rec->other->transform().position(), (Vector3{1, 2, 3}));
}

TEST_F(LifecycleTest, DestroyedObjectGoesAtEndOfFrameAndItsHandleReadsNull) {
    ASSERT_TRUE(ctx.LoadScene("S", R"({"objects": [{"name": "A", "components": [{"type": "Recorder"}],
        "children": [{"name": "Kid", "components": [{"type": "Recorder"}]}]}]})"));
    SceneObject* a = ctx.engine().Find("A");
    Ref<SceneObject> handle = a;
    // A handle to a component, next to one for an object: both kinds must turn null when the
    // object goes.
    Ref<Recorder> kid = ctx.engine().Find("A/Kid")->GetComponent<Recorder>();
    auto* k = ctx.engine().CreateObject("K")->AddComponent<Killer>();
    k->victim = a;
    ctx.Step();
    // Killer saw the handle still set within the tick, while the checks below, made after the same
    // frame, find it null.
    EXPECT_TRUE(k->sawAlive);
    EXPECT_FALSE(handle);
    EXPECT_FALSE(kid);  // children go with their parent
    EXPECT_TRUE(Has(trace, "A:destroy"));
    EXPECT_TRUE(Has(trace, "Kid:destroy"));
    EXPECT_EQ(ctx.engine().Find("A"), nullptr);
}

TEST_F(LifecycleTest, DestroyAfterDelayUsesScaledTime) {
    SceneObject* o = ctx.engine().CreateObject("Temp");
    Ref<SceneObject> h = o;
    ctx.engine().Destroy(o, 0.5f);
    // 0.4 s of the 0.5 s delay pass here. The next second runs at time scale 0 and adds nothing,
    // and the last 0.2 s bring the total to 0.6, past the delay.
    ctx.Simulate(0.4);
    EXPECT_TRUE(h);
    ctx.engine().SetTimeScale(0.f);
    ctx.Simulate(1.0);
    EXPECT_TRUE(h);
    ctx.engine().SetTimeScale(1.f);
    ctx.Simulate(0.2);
    EXPECT_FALSE(h);
}

TEST_F(LifecycleTest, DelayedCallsByName) {
    auto* r = ctx.engine().CreateObject("A")->AddComponent<Recorder>();
    // Gets the first run out of the way, so the trace cleared below starts from a component
    // already in use.
    ctx.Step();
    trace.clear();
    r->Invoke("Ping", 1.f);
    EXPECT_TRUE(r->IsInvoking("Ping"));
    ctx.Simulate(0.9);
    EXPECT_FALSE(Has(trace, "A:delayed"));
    ctx.Simulate(0.2);
    // 0.9 and 0.2 make 1.1 s, just past the delay of 1. The count shows that the call ran once,
    // and IsInvoking then reads false.
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "A:delayed"), 1);
    EXPECT_FALSE(r->IsInvoking("Ping"));

    // Cancelled calls never run; unknown names are refused with a warning.
    trace.clear();
    r->Invoke("Ping", 0.5f);
    r->CancelInvoke("Ping");
    r->Invoke("Nope", 0.1f);
    ctx.Simulate(1.0);
    EXPECT_FALSE(Has(trace, "A:delayed"));
    EXPECT_TRUE(ctx.log().Contains(LogLevel::Warning, "Invoke: Recorder has no call named \"Nope\""));

    // A call due on an object destroyed meanwhile is dropped.
    trace.clear();
    r->Invoke("Ping", 0.1f);
    // The object goes at the end of the next frame, well before the 0.1 s are up, so the call is
    // still pending when its owner disappears.
    ctx.engine().Destroy(&r->gameObject());
    ctx.Simulate(0.5);
    EXPECT_FALSE(Has(trace, "A:delayed"));
}

TEST_F(LifecycleTest, KeptObjectsSurviveSceneLoadsOthersDoNot) {
    // Written but not loaded yet. Being written before "First", it is also the scene that build
    // index 0 gives further down.
    ctx.WriteScene("Next", R"({"objects": [{"name": "Fresh", "components": [{"type": "Recorder"}]}]})");
    ASSERT_TRUE(ctx.LoadScene("First", R"({"objects": [
        {"name": "Keep", "components": [{"type": "Recorder"}], "children": [{"name": "KeepKid"}]},
        {"name": "Drop", "components": [{"type": "Recorder"}]}]})"));
    ctx.engine().KeepAcrossLoads(ctx.engine().Find("Keep"));
    ctx.Step();
    trace.clear();
    ctx.engine().LoadScene("Next");
    EXPECT_EQ(ctx.engine().activeSceneName(), "First");  // loads wait for the end of the frame
    ctx.Step();
    EXPECT_EQ(ctx.engine().activeSceneName(), "Next");
    EXPECT_NE(ctx.engine().Find("Keep"), nullptr);
    // Only the root was marked as kept; its child stays because it belongs to it.
    EXPECT_NE(ctx.engine().Find("Keep/KeepKid"), nullptr);
    EXPECT_EQ(ctx.engine().Find("Drop"), nullptr);
    EXPECT_NE(ctx.engine().Find("Fresh"), nullptr);
    EXPECT_TRUE(Has(trace, "Drop:destroy"));
    EXPECT_FALSE(Has(trace, "Keep:destroy"));

    // By build index, too.
    ctx.engine().LoadScene(0);
    // Loading by index waits for the end of the frame as loading by name does, so the step is
    // needed before the checks.
    ctx.Step();
    EXPECT_EQ(ctx.engine().activeSceneName(), "Next");
    EXPECT_EQ(ctx.engine().activeSceneBuildIndex(), 0);
}

TEST_F(LifecycleTest, TemplatesAndCopiesKeepTheirInnerReferences) {
    ctx.WriteResource("Things/Ball", R"({"object": {"name": "Ball", "tag": "Ball",
        "components": [{"type": "Recorder", "value": 3, "other": "Flames"}],
        "children": [{"name": "Flames", "active": false}]}})");
    ASSERT_TRUE(ctx.LoadScene("S", R"({"objects": []})"));
    Template t = ctx.engine().resources().GetTemplate("Things/Ball");
    ASSERT_TRUE(t);
    // The position and rotation given here place the new root, and the reference inside the
    // template must lead to this instance's own Flames.
    SceneObject* a = ctx.engine().Instantiate(t, {1, 0, 2}, Quaternion::Euler(0, 90, 0));
    ASSERT_NE(a, nullptr);
    auto* ra = a->GetComponent<Recorder>();
    EXPECT_EQ(ra->value, 3);
    EXPECT_EQ(a->transform().position(), (Vector3{1, 0, 2}));
    EXPECT_NEAR(a->transform().eulerAngles().y, 90.f, 1e-3f);
    ASSERT_TRUE(ra->other);
    EXPECT_EQ(&ra->other->transform(), a->transform().Find("Flames"));

    // A copy of a live object points at its own child, not the original's.
    ra->value = 9;
    SceneObject* b = ctx.engine().Instantiate(*a, {0, 0, 0}, Quaternion::Identity());
    auto* rb = b->GetComponent<Recorder>();
    EXPECT_EQ(rb->value, 9);
    EXPECT_EQ(&rb->other->transform(), b->transform().Find("Flames"));
    EXPECT_TRUE(b->CompareTag("Ball"));

    // A missing template is an error, not a crash.
    EXPECT_FALSE(ctx.engine().resources().GetTemplate("Things/Nothing"));
    EXPECT_EQ(ctx.engine().Instantiate(Template{}, {}, {}), nullptr);
}

TEST_F(LifecycleTest, EveryInstanceOfATemplateStartsFromItsData) {
    ctx.WriteResource("Things/Seat", R"({"object": {"name": "Seat", "position": [5, 0, 0],
        "components": [{"type": "Recorder", "value": 3, "other": "Hat"}, {"type": "Recorder", "enabled": false}],
        "children": [{"name": "Hat", "active": false, "scale": [2, 2, 2]}]}})");
    ASSERT_TRUE(ctx.LoadScene("S", R"({"objects": []})"));
    Template t = ctx.engine().resources().GetTemplate("Things/Seat");
    ASSERT_TRUE(t);
    SceneObject* first = ctx.engine().Instantiate(t, {1, 0, 0}, Quaternion::Identity());
    ASSERT_NE(first, nullptr);
    // What is done to one instance never reaches the next.
    first->GetComponent<Recorder>()->value = 9;
    first->transform().Find("Hat")->gameObject().SetActive(true);
    first->transform().Find("Hat")->SetLocalScale({1, 1, 1});
    // Removes the altered instance and lets a frame pass, so the loop below makes its instances
    // after a changed one has come and gone.
    ctx.engine().Destroy(first);
    ctx.Step();
    for (int i = 0; i < 3; ++i) {
        SceneObject* o = ctx.engine().Instantiate(t, {float(i), 0, 0}, Quaternion::Identity());
        ASSERT_NE(o, nullptr);
        // The two recorders come in the order of the data: the one with value 3 first, the
        // disabled one second.
        std::vector<Recorder*> recorders;
        o->GetComponents(recorders);
        ASSERT_EQ(recorders.size(), 2u);
        EXPECT_EQ(recorders[0]->value, 3);
        EXPECT_TRUE(recorders[0]->enabled());
        EXPECT_FALSE(recorders[1]->enabled());
        Transform* hat = o->transform().Find("Hat");
        ASSERT_NE(hat, nullptr);
        EXPECT_FALSE(hat->gameObject().activeSelf());
        EXPECT_EQ(hat->localScale(), (Vector3{2, 2, 2}));
        ASSERT_TRUE(recorders[0]->other);
        EXPECT_EQ(&recorders[0]->other->transform(), hat);
        // The position passed in replaces the template's [5, 0, 0] and is not added to it: for i =
        // 2 the root stands at (2, 0, 0).
        EXPECT_EQ(o->transform().position(), (Vector3{float(i), 0, 0}));
    }
}

TEST_F(LifecycleTest, EveryLoadOfASceneStartsFromItsFileAndAChangedFileIsReadAgain) {
    const std::string scene = R"({"objects": [
        {"name": "A", "components": [{"type": "Recorder", "value": 7, "other": "B/C"}, {"type": "Recorder", "enabled": false}]},
        {"name": "B", "children": [{"name": "C", "active": false, "position": [1, 2, 3]}]}
    ]})";
    ASSERT_TRUE(ctx.LoadScene("S", scene));
    // The first pass checks the load made above, and the next two check the reloads made at the
    // end of the pass before. The last reload is not inspected; it only leaves a scene for the
    // changed file to replace.
    for (int load = 0; load < 3; ++load) {
        SceneObject* a = ctx.engine().Find("A");
        ASSERT_NE(a, nullptr) << "load " << load;
        std::vector<Recorder*> recorders;
        a->GetComponents(recorders);
        ASSERT_EQ(recorders.size(), 2u);
        EXPECT_EQ(recorders[0]->value, 7);
        EXPECT_FALSE(recorders[1]->enabled());
        // A reference into another root points at this load's object, not at an old one.
        ASSERT_TRUE(recorders[0]->other);
        Transform* c = ctx.engine().Find("B")->transform().Find("C");
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(recorders[0]->other.get(), &c->gameObject());
        EXPECT_FALSE(c->gameObject().activeSelf());
        EXPECT_EQ(c->position(), (Vector3{1, 2, 3}));
        // What the game does to the scene never reaches its next load.
        recorders[0]->value = 9;
        recorders[1]->SetEnabled(true);
        c->gameObject().SetActive(true);
        c->SetPosition({0, 0, 0});
        // Loads within the call, with no frame step in between. The pointers taken in this pass
        // belong to the old scene afterwards, which is why the loop looks everything up again.
        ASSERT_TRUE(ctx.engine().LoadSceneNow("S"));
    }
    // A new version of the file is what the next load shows.
    ASSERT_TRUE(ctx.LoadScene("S", R"({"objects": [{"name": "A", "components": [{"type": "Recorder", "value": 12345}]}]})"));
    EXPECT_EQ(ctx.engine().Find("A")->GetComponent<Recorder>()->value, 12345);
    // B was only in the old text, so its absence shows that the new scene replaced the old one and
    // was not merged into it.
    EXPECT_EQ(ctx.engine().Find("B"), nullptr);
}

TEST_F(LifecycleTest, FocusChangesReachActiveComponents) {
    ASSERT_TRUE(ctx.LoadScene("S", R"({"objects": [{"name": "A", "components": [{"type": "Recorder"}]},
        {"name": "B", "active": false, "components": [{"type": "Recorder"}]}]})"));
    trace.clear();
    // Two opposite changes are queued before one frame. Both must be delivered in it; the later
    // one does not cancel the earlier.
    ctx.engine().QueueFocus(false);
    ctx.engine().QueueFocus(true);
    ctx.Step();
    EXPECT_TRUE(Has(trace, "A:blur"));
    EXPECT_TRUE(Has(trace, "A:focus"));
    EXPECT_FALSE(Has(trace, "B:blur"));
}

TEST_F(LifecycleTest, LookupByNameTypeAndTag) {
    ASSERT_TRUE(ctx.LoadScene("S", R"({"objects": [
        {"name": "A", "tag": "Ground", "components": [{"type": "Recorder"}]},
        {"name": "A", "components": [{"type": "Recorder"}]},
        {"name": "Off", "active": false, "tag": "Ground", "components": [{"type": "Recorder"}]}]})"));
    // Only the first of the two objects named A has the tag, so the tag tells which one was found.
    EXPECT_TRUE(ctx.engine().Find("A")->CompareTag("Ground"));  // first in scene order
    EXPECT_EQ(ctx.engine().Find("Off"), nullptr);
    EXPECT_EQ(ctx.engine().FindObjectsOfType<Recorder>().size(), 2u);
    EXPECT_EQ(ctx.engine().FindObjectsOfType<Recorder>(true).size(), 3u);
    // Off has the tag as well, but it is inactive and is left out, so the count is 1 and not 2.
    EXPECT_EQ(ctx.engine().FindObjectsWithTag("Ground").size(), 1u);
}

TEST_F(LifecycleTest, InputScriptFocusAndNetworkLinesReachTheEngineOnTheirFrame) {
    ASSERT_TRUE(ctx.LoadScene("S", R"({"objects": [{"name": "A", "components": [{"type": "Recorder"}]}]})"));
    InputScript script;
    std::string error;
    ASSERT_TRUE(script.Parse("{\"frame\": 3, \"focus\": false}\n{\"frame\": 3, \"network\": false}\n"
                             "{\"frame\": 5, \"network\": true}\n",
                             "f.jsonl", error))
        << error;
    HeadlessDriver driver(ctx.engine());
    driver.SetScript(script);
    // Two frames stop just short of the script's lines for frame 3. The single step then applies
    // both of them, and two more frames reach frame 5, which brings the network back.
    driver.RunFrames(2);
    EXPECT_FALSE(Has(trace, "A:blur"));
    EXPECT_TRUE(ctx.engine().networkReachable());
    driver.Step();
    EXPECT_TRUE(Has(trace, "A:blur"));
    EXPECT_FALSE(ctx.engine().networkReachable());
    driver.RunFrames(2);
    EXPECT_TRUE(ctx.engine().networkReachable());

    // Refused when parsed: focus must be true or false, not 1, and a network line, accepted on its
    // own above, may not carry "up" as well.
    for (const char* bad : {"{\"frame\": 1, \"focus\": 1}", "{\"frame\": 1, \"network\": false, \"up\": [1, 1]}"})
        EXPECT_FALSE(InputScript{}.Parse(bad, "f.jsonl", error)) << bad;
}
