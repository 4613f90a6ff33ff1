// Animators: parameters of the four kinds, triggers consumed once, warnings for
// parameters a controller lacks, controller swap, playback speed; legacy clips.
#include "platform/kinds/animator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "platform/core/resources.h"
#include "support/scene_context.h"

using namespace eng;
using testing_support::SceneContext;

namespace {

// Most defaults differ from false and zero, so a parameter that was never initialized can't pass
// for one at its default. "Hit right" leads to a state, while "Serve" belongs to none, which lets
// tests watch a trigger being consumed without a change of state.
const char* kPlayerController = R"({"asset": "AnimatorController", "fields": {
  "bools": [{"name": "Moving", "value": false}, {"name": "Right", "value": true}],
  "ints": [{"name": "Type", "value": 3}],
  "floats": [{"name": "CheeringType", "value": 0.5}],
  "triggers": ["Hit right", "Serve"],
  "states": [{"name": "Idle", "loop": true}, {"name": "Swing", "trigger": "Hit right", "length": 0.5}]}})";

// Shares "Type" with the player's controller but with another default, and has no "Serve". After a
// swap this tells new defaults from values carried over and shows that old parameters are gone.
const char* kDanceController = R"({"asset": "AnimatorController", "fields": {
  "ints": [{"name": "Type", "value": 7}],
  "triggers": ["Dance"]}})";

// Fires "Serve" on its first frame tick only.
class ServeOnce : public Component {
    ENG_COMPONENT(ServeOnce)
public:
    Ref<Animator> anim;
    // Makes the reference settable from the scene, where "anim" holds the name of the object that
    // has the Animator.
    void Fields(FieldVisitor& f) override { f("anim", anim); }
    void OnTick() override {
        if (!done_ && anim) anim->SetTrigger("Serve");
        // Set whether or not anim was there, so the first tick is the only chance to fire.
        done_ = true;
    }

private:
    bool done_ = false;
};

class AnimatorTest : public ::testing::Test {
protected:
    // The component type and both controllers have to exist before Load, because the scene refers
    // to them by name.
    void SetUp() override {
        ctx.engine().registry().Register<ServeOnce>();
        ctx.WriteResource("Animators/Player", kPlayerController);
        ctx.WriteResource("Animators/Dance", kDanceController);
    }
    // Loads a scene with one animated object. The extra text is pasted in after the Animator's
    // closing brace, so it must be empty or start with a comma.
    Animator* Load(const std::string& extra = "") {
        std::string scene = R"({"objects": [{"name": "Player", "components": [
            {"type": "Animator", "controller": "Animators/Player"})" +
                            extra + "]}]}";
        EXPECT_TRUE(ctx.LoadScene("Match", scene)) << ctx.engine().lastError();
        SceneObject* o = ctx.engine().Find("Player");
        // Gives null when the object is missing, so callers can assert on the pointer instead of
        // crashing.
        return o ? o->GetComponent<Animator>() : nullptr;
    }
    int Warnings() {
        int n = 0;
        // The comparison adds 1 for each warning and 0 for other lines. It covers the log since it
        // was last cleared.
        for (const auto& l : ctx.log().lines()) n += l.level == LogLevel::Warning;
        return n;
    }
    SceneContext ctx;
};

TEST_F(AnimatorTest, ParametersStartAtTheControllerDefaults) {
    Animator* a = Load();
    ASSERT_NE(a, nullptr);
    EXPECT_FALSE(a->GetBool("Moving"));
    EXPECT_TRUE(a->GetBool("Right"));
    EXPECT_EQ(a->GetInteger("Type"), 3);
    EXPECT_FLOAT_EQ(a->GetFloat("CheeringType"), 0.5f);
    EXPECT_FALSE(a->GetTrigger("Serve"));
    a->SetBool("Moving", true);
    a->SetInteger("Type", 4);
    a->SetFloat("CheeringType", 1.f);
    EXPECT_TRUE(a->GetBool("Moving"));
    EXPECT_EQ(a->GetInteger("Type"), 4);
    EXPECT_FLOAT_EQ(a->GetFloat("CheeringType"), 1.f);
    // Reading and writing known parameters by their own type must stay silent.
    EXPECT_EQ(Warnings(), 0);
}

TEST_F(AnimatorTest, TriggerSetInATickIsConsumedOnceThatFrame) {
    Animator* a = Load(R"(, {"type": "ServeOnce", "anim": "Player"})");
    ASSERT_NE(a, nullptr);
    // The trigger is set in this frame's tick and consumed before the frame ends, so the
    // animator's pass has to come after the ticks.
    ctx.Step();
    EXPECT_EQ(a->TriggerCount("Serve"), 1);
    // Consuming clears the flag but leaves a trace in the count, which is what the test can still
    // read afterwards.
    EXPECT_FALSE(a->GetTrigger("Serve"));
    // Ten more frames would raise the count if the trigger were consumed again.
    ctx.Step(10);
    EXPECT_EQ(a->TriggerCount("Serve"), 1);
    EXPECT_EQ(a->TriggerCount("Hit right"), 0);
}

TEST_F(AnimatorTest, TriggerStaysSetUntilConsumedAndResetClearsIt) {
    Animator* a = Load();
    ctx.Step();
    a->SetTrigger("Serve");
    a->SetTrigger("Serve");  // setting twice before it is consumed is one firing
    EXPECT_TRUE(a->GetTrigger("Serve"));
    // Deactivated while the trigger is waiting, which must neither consume nor drop it.
    a->gameObject().SetActive(false);
    ctx.Step(3);
    EXPECT_TRUE(a->GetTrigger("Serve")) << "an inactive animator consumes nothing";
    EXPECT_EQ(a->TriggerCount("Serve"), 0);
    a->gameObject().SetActive(true);
    // The first frame after reactivation consumes the waiting trigger, and the two settings above
    // count as one.
    ctx.Step();
    EXPECT_FALSE(a->GetTrigger("Serve"));
    EXPECT_EQ(a->TriggerCount("Serve"), 1);

    a->SetTrigger("Serve");
    a->ResetTrigger("Serve");
    ctx.Step();
    // The reset came before a frame could consume the trigger, so the count stays at the 1 from
    // before.
    EXPECT_EQ(a->TriggerCount("Serve"), 1);
}

struct MissingCase {
    const char* what;
    std::function<void(Animator&)> call;
    // The whole text of the log line, compared for equality.
    const char* warning;
};

TEST_F(AnimatorTest, ParameterTheControllerLacksWarnsAndChangesNothing) {
    // A name that is missing and a name used with the wrong type give different messages. Reading
    // with the wrong type warns just as writing does, and names are case sensitive: "type" is not
    // "Type".
    const MissingCase cases[] = {
        {"unknown bool", [](Animator& a) { a.SetBool("Jumping", true); },
         R"(Animator on "Player": parameter "Jumping" does not exist (controller "Animators/Player"))"},
        {"unknown trigger", [](Animator& a) { a.SetTrigger("Show"); },
         R"(Animator on "Player": parameter "Show" does not exist (controller "Animators/Player"))"},
        {"bool set as float", [](Animator& a) { a.SetFloat("Moving", 1.f); },
         R"(Animator on "Player": parameter "Moving" is of type bool, not float)"},
        {"trigger set as bool", [](Animator& a) { a.SetBool("Serve", true); },
         R"(Animator on "Player": parameter "Serve" is of type trigger, not bool)"},
        {"int read as float", [](Animator& a) { (void)a.GetFloat("Type"); },
         R"(Animator on "Player": parameter "Type" is of type int, not float)"},
        {"case differs", [](Animator& a) { a.SetInteger("type", 9); },
         R"(Animator on "Player": parameter "type" does not exist (controller "Animators/Player"))"},
    };
    Animator* a = Load();
    ASSERT_NE(a, nullptr);
    for (const MissingCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared so that the count of 1 below belongs to this call alone.
        ctx.log().Clear();
        c.call(*a);
        // Ends the test when nothing was logged, because back() on an empty list is undefined.
        ASSERT_EQ(Warnings(), 1);
        EXPECT_EQ(ctx.log().lines().back().text, c.warning);
        // A trigger wrongly set by the call would be consumed in this frame and then show in the
        // counts below.
        ctx.Step();
        // All rows share one animator, so a value changed by one row would fail the later ones
        // too.
        EXPECT_FALSE(a->GetBool("Moving"));
        EXPECT_TRUE(a->GetBool("Right"));
        EXPECT_EQ(a->GetInteger("Type"), 3);
        EXPECT_FLOAT_EQ(a->GetFloat("CheeringType"), 0.5f);
        EXPECT_EQ(a->TriggerCount("Serve"), 0);
        EXPECT_EQ(a->TriggerCount("Hit right"), 0);
    }
}

TEST_F(AnimatorTest, ControllerSwapResetsToTheNewDefaults) {
    Animator* a = Load();
    ctx.Step();
    // Moves the animator away from its defaults and gives it a trigger count, so that the swap has
    // something to reset.
    a->SetInteger("Type", 1);
    a->SetTrigger("Serve");
    ctx.Step();
    ASSERT_EQ(a->TriggerCount("Serve"), 1);

    auto* dance = ctx.engine().resources().Load<AnimatorController>("Animators/Dance");
    ASSERT_NE(dance, nullptr);
    a->SetController(dance);
    // Read before another frame runs, so the swap takes effect at once. 7 is the new default; a
    // value kept by name would still be 1.
    EXPECT_EQ(a->GetInteger("Type"), 7);
    EXPECT_FALSE(a->HasParameter("Serve"));
    // The new controller has no such trigger, and its count reads 0 rather than the 1 from before.
    EXPECT_EQ(a->TriggerCount("Serve"), 0);
    a->SetTrigger("Dance");
    ctx.Step();
    EXPECT_EQ(a->TriggerCount("Dance"), 1);

    // Assigning the field works the same, and back again starts from scratch.
    a->controller = ctx.engine().resources().Load<AnimatorController>("Animators/Player");
    // Back to the default of 3 and not to the 1 set before the first swap: values are not
    // remembered per controller.
    EXPECT_EQ(a->GetInteger("Type"), 3);
    EXPECT_EQ(a->TriggerCount("Serve"), 0);
    EXPECT_FALSE(a->HasParameter("Dance"));
}

TEST_F(AnimatorTest, PlaybackSpeedScalesHowLongAStateLasts) {
    // "Swing" lasts 0.5 s at speed 1, at 60 frames a second.
    const struct {
        float speed;
        int frames;
    } cases[] = {{1.f, 30}, {2.f, 15}, {0.5f, 60}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speed);
        // Every row loads the scene anew, so each speed is tried on a fresh animator.
        Animator* a = Load();
        a->speed = c.speed;
        // Starts the animator in its first state, so that the change to "Swing" comes from the
        // trigger.
        ctx.Step();
        EXPECT_EQ(a->currentState(), "Idle");
        a->SetTrigger("Hit right");
        ctx.Step();
        EXPECT_EQ(a->currentState(), "Swing");
        int frames = 0;
        // The limit of 1000 turns a state that never ends into a failed check instead of an
        // endless loop.
        while (a->currentState() == "Swing" && frames < 1000) {
            ctx.Step();
            ++frames;
        }
        // One frame of tolerance, because the time is summed from frame lengths and may pass the
        // end a frame early or late.
        EXPECT_NEAR(frames, c.frames, 1);
        EXPECT_EQ(a->currentState(), "Idle");
    }
}

TEST_F(AnimatorTest, IntHeldStatesFollowTheirParameter) {
    ctx.WriteResource("Animators/Dancer", R"({"asset": "AnimatorController", "fields": {
      "ints": [{"name": "Type", "value": 0}], "triggers": ["Wave"],
      "states": [{"name": "Idle", "loop": true}, {"name": "Wave", "trigger": "Wave", "length": 0.5},
                 {"name": "Dance 1", "whenInt": "Type", "equals": 1, "loop": true},
                 {"name": "Dance 2", "whenInt": "Type", "equals": 2, "loop": true}]}})");
    ASSERT_TRUE(ctx.LoadScene("Dance", R"({"objects": [{"name": "D", "components": [
        {"type": "Animator", "controller": "Animators/Dancer"}]}]})"));
    Animator* a = ctx.engine().Find("D")->GetComponent<Animator>();
    ctx.Step();
    EXPECT_EQ(a->currentState(), "Idle");
    // The second 2 checks that a held state stays put, 2 to 1 goes straight from one held state to
    // the other, and 9 matches no state and falls back to "Idle".
    const struct {
        int type;
        const char* state;
    } steps[] = {{2, "Dance 2"}, {2, "Dance 2"}, {1, "Dance 1"}, {9, "Idle"}, {0, "Idle"}, {1, "Dance 1"}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.type);
        a->SetInteger("Type", s.type);
        // Three frames, so a state that is entered but not held would be noticed.
        ctx.Step(3);
        EXPECT_EQ(a->currentState(), s.state);
    }
    // A looping held state keeps its clock running while it holds.
    float before = a->stateTime();
    ctx.Step();
    EXPECT_GT(a->stateTime(), before);
}

TEST_F(AnimatorTest, AnIdleLoopSleepsOutOfTheLatePassAndReadsAsIfItHadTickedThrough) {
    // The crowd's kind of controller, and the same one with a state held by an int that
    // never matches: that one always has something to look at, so it never sleeps and
    // shows what ticking every frame gives, bit for bit.
    const std::string states = R"("triggers": ["Cheer"], "states": [{"name": "Idle", "loop": true, "length": 0.7},
        {"name": "Cheer", "trigger": "Cheer", "length": 0.3})";
    // The shared text leaves its list of states open. This controller closes it at once, and the
    // one below first adds the state that keeps it awake.
    ctx.WriteResource("Animators/Visitor", R"({"asset": "AnimatorController", "fields": {)" + states + "]}}");
    ctx.WriteResource("Animators/Awake", R"({"asset": "AnimatorController", "fields": {"ints": [{"name": "Type", "value": 0}], )" +
                                             states + R"(, {"name": "Never", "whenInt": "Type", "equals": 99}]}})");
    // Builds two objects that differ only in their controller: one that may sleep, and one with "
    // awake" after its name that serves as the reference.
    auto pair = [](const std::string& name, bool unscaled) {
        std::string u = unscaled ? R"(, "unscaledTime": true)" : "";
        return R"({"name": ")" + name + R"(", "components": [{"type": "Animator", "controller": "Animators/Visitor", "speed": 1.3)" +
               u + R"(}]}, {"name": ")" + name + R"( awake", "components": [{"type": "Animator", "controller": "Animators/Awake", "speed": 1.3)" +
               u + "}]}";
    };
    ASSERT_TRUE(ctx.LoadScene("Stands", R"({"objects": [)" + pair("Scaled", false) + "," + pair("Unscaled", true) + "]}"))
        << ctx.engine().lastError();
    std::vector<std::pair<Animator*, Animator*>> pairs;
    for (const char* name : {"Scaled", "Unscaled"})
        pairs.emplace_back(ctx.engine().Find(name)->GetComponent<Animator>(),
                           ctx.engine().Find(std::string(name) + " awake")->GetComponent<Animator>());

    enum class Do { Nothing, Cheer, Deactivate, Activate, Disable, Enable };
    // The steps run in order on the same animators, so each starts from where the one before
    // ended. The cheer lasts 0.3 s at speed 1.3, about 14 frames: after 5 frames it is still
    // playing and the animator is awake, and 40 frames later it is over.
    const struct {
        const char* what;
        Do action;
        float timeScale;
        int frames;
        // An animator that is switched off or disabled does not count as asleep, which is why
        // those rows expect false.
        bool asleepAfter;
    } steps[] = {
        {"idle", Do::Nothing, 1.f, 50, true},
        {"slow motion", Do::Nothing, 0.35f, 77, true},
        {"paused", Do::Nothing, 0.f, 40, true},
        {"a cheer wakes it", Do::Cheer, 1.f, 5, false},
        {"and it sleeps again after", Do::Nothing, 1.f, 40, true},
        {"switched off", Do::Deactivate, 1.f, 30, false},
        {"switched on", Do::Activate, 0.6f, 30, true},
        {"disabled", Do::Disable, 1.f, 20, false},
        {"enabled", Do::Enable, 1.f, 20, true},
        {"long past the kept frame times", Do::Nothing, 0.9f, 5000, true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        // The scale changes between steps while the sleeper does no work, so the time it reports
        // later has to account for stretches run at different scales.
        ctx.engine().SetTimeScale(step.timeScale);
        for (auto [sleeper, awake] : pairs)
            for (Animator* a : {sleeper, awake}) switch (step.action) {
                    case Do::Nothing: break;
                    case Do::Cheer: a->SetTrigger("Cheer"); break;
                    case Do::Deactivate: a->gameObject().SetActive(false); break;
                    case Do::Activate: a->gameObject().SetActive(true); break;
                    case Do::Disable: a->SetEnabled(false); break;
                    case Do::Enable: a->SetEnabled(true); break;
                }
        ctx.Step(step.frames);
        for (auto [sleeper, awake] : pairs) {
            EXPECT_EQ(sleeper->asleep(), step.asleepAfter) << sleeper->gameObject().name();
            // If the reference slept as well, the comparisons below would only compare one sleeper
            // with another.
            EXPECT_FALSE(awake->asleep());
            EXPECT_EQ(sleeper->currentState(), awake->currentState()) << sleeper->gameObject().name();
            // Compared exactly and not within a tolerance: the sleeper's time must come out as the
            // same float that adding up frame by frame gives.
            EXPECT_EQ(sleeper->stateTime(), awake->stateTime()) << sleeper->gameObject().name();
            EXPECT_EQ(sleeper->TriggerCount("Cheer"), awake->TriggerCount("Cheer"));
        }
    }
    EXPECT_GT(pairs[0].first->stateTime(), 0.f);
    // Only one step cheers, so sleeping, waking and switching off and on must not count it again.
    EXPECT_EQ(pairs[0].first->TriggerCount("Cheer"), 1);

    // A sleeper destroyed goes cleanly; the others sleep on.
    ctx.engine().Destroy(&pairs[0].first->gameObject());
    ctx.Step(3);
    EXPECT_EQ(ctx.engine().Find("Scaled"), nullptr);
    // From here on only the second pair is read, as the first sleeper's pointer no longer refers
    // to a live object.
    EXPECT_TRUE(pairs[1].first->asleep());
    EXPECT_EQ(pairs[1].first->stateTime(), pairs[1].second->stateTime());
}

TEST_F(AnimatorTest, AControllerWithoutStatesSleepsAndStillConsumesEveryTriggerOnce) {
    // A panel's kind of controller: a bool that shows it and a trigger, no states. Its twin
    // has one state held by an int that never matches, so it ticks every frame.
    const std::string params = R"("bools": [{"name": "Show", "value": true}], "triggers": ["Pop"], "shownBy": "Show")";
    ctx.WriteResource("Animators/Panel", R"({"asset": "AnimatorController", "fields": {)" + params + "}}");
    ctx.WriteResource(
        "Animators/Ticking",
        R"({"asset": "AnimatorController", "fields": {)" + params +
            R"(, "ints": [{"name": "Type"}], "states": [{"name": "Never", "whenInt": "Type", "equals": 99}]}})");
    ASSERT_TRUE(ctx.LoadScene("Panels", R"({"objects": [
        {"name": "Panel", "components": [{"type": "Animator", "controller": "Animators/Panel"}]},
        {"name": "Twin", "components": [{"type": "Animator", "controller": "Animators/Ticking"}]}]})"))
        << ctx.engine().lastError();
    Animator* panel = ctx.engine().Find("Panel")->GetComponent<Animator>();
    Animator* twin = ctx.engine().Find("Twin")->GetComponent<Animator>();

    // Hide flips the bool rather than clearing it; the table uses it once, so the panel starts
    // shown and ends hidden.
    enum class Do { Nothing, Pop, PopTwice, Hide, Deactivate, Activate };
    // As the steps build on each other, the last one checks that a trigger still works after
    // sleeping, being switched off and waking.
    const struct {
        const char* what;
        Do action;
        int frames;
        bool asleepAfter;
    } steps[] = {
        {"nothing to do", Do::Nothing, 3, true},
        {"a trigger is consumed, then it sleeps again", Do::Pop, 2, true},
        {"two before one pass count once", Do::PopTwice, 2, true},
        {"a bool set while asleep", Do::Hide, 2, true},
        {"switched off", Do::Deactivate, 2, false},
        {"switched on", Do::Activate, 2, true},
        {"a trigger after waking", Do::Pop, 4, true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        for (Animator* a : {panel, twin}) switch (step.action) {
                case Do::Nothing: break;
                case Do::Pop: a->SetTrigger("Pop"); break;
                case Do::PopTwice:
                    a->SetTrigger("Pop");
                    a->SetTrigger("Pop");
                    break;
                case Do::Hide: a->SetBool("Show", !a->GetBool("Show")); break;
                case Do::Deactivate: a->gameObject().SetActive(false); break;
                case Do::Activate: a->gameObject().SetActive(true); break;
            }
        if (step.action == Do::Pop || step.action == Do::PopTwice) {
            // Read before any frame runs: setting a trigger on a sleeping animator shows at once.
            EXPECT_TRUE(panel->GetTrigger("Pop"));
        }
        ctx.Step(step.frames);
        EXPECT_EQ(panel->asleep(), step.asleepAfter);
        EXPECT_FALSE(twin->asleep());
        EXPECT_EQ(panel->TriggerCount("Pop"), twin->TriggerCount("Pop"));
        // Both must have consumed the trigger by now; a sleeper that missed it would still read as
        // set.
        EXPECT_EQ(panel->GetTrigger("Pop"), twin->GetTrigger("Pop"));
        EXPECT_EQ(panel->Shown(), twin->Shown());
        // Without states there is no name to report and no clock to run, however many frames pass.
        EXPECT_EQ(panel->currentState(), "");
        EXPECT_EQ(panel->stateTime(), 0.f);
    }
    // Pop, PopTwice and Pop again: the double setting counts once, so 1 + 1 + 1 = 3.
    EXPECT_EQ(panel->TriggerCount("Pop"), 3);
    EXPECT_FALSE(panel->Shown());

    // Given a controller with states, it wakes and runs them.
    panel->SetController(ctx.engine().resources().Load<AnimatorController>("Animators/Player"));
    // Awake as soon as the controller is assigned, before the next frame; otherwise that frame
    // would pass it by.
    EXPECT_FALSE(panel->asleep());
    ctx.Step();
    EXPECT_EQ(panel->currentState(), "Idle");
    EXPECT_GT(panel->stateTime(), 0.f);
}

TEST(AnimatorControllerTest, BadControllerFailsTheLoadNamingTheField) {
    // The first row shows that names must be unique across kinds, here a bool and a trigger. The
    // last two have a state that waits on a parameter which exists but has the wrong kind.
    const struct {
        const char* fields;
        const char* problem;
    } cases[] = {
        {R"("bools": [{"name": "Show"}], "triggers": ["Show"])", R"(parameter "Show" is listed twice)"},
        {R"("ints": [{"name": ""}])", "a parameter has no name"},
        {R"("states": [{"name": "Idle", "length": 0}])", R"(state "Idle" needs a length above 0)"},
        {R"("bools": [{"name": "Show"}], "states": [{"name": "In", "trigger": "Show"}])",
         R"(state "In" waits for "Show", which is not a trigger)"},
        {R"("bools": [{"name": "Type"}], "states": [{"name": "Idle"}, {"name": "Hop", "whenInt": "Type", "equals": 1}])",
         R"(state "Hop" waits for "Type", which is not an int)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.problem);
        // A separate context for each row, since every row writes its controller under the same
        // path.
        SceneContext ctx;
        ctx.WriteResource("Animators/Bad",
                          std::string(R"({"asset": "AnimatorController", "fields": {)") + c.fields + "}}");
        EXPECT_FALSE(ctx.LoadScene("Bad", R"({"objects": [{"name": "P", "components": [
            {"type": "Animator", "controller": "Animators/Bad"}]}]})"));
        const std::string& err = ctx.engine().lastError();
        // The message leads from the object through component and field to the controller and ends
        // with the problem, so a bad file can be found from the text alone.
        EXPECT_NE(err.find(R"(object "P", component "Animator", field "controller": controller "Animators/Bad": )" +
                           std::string(c.problem)),
                  std::string::npos)
            << err;
        // The failed load leaves none of its objects behind, not even the one that named the bad
        // controller.
        EXPECT_EQ(ctx.engine().Find("P"), nullptr);
    }
}

TEST(LegacyAnimationTest, PlaysItsClipFromTheStart) {
    SceneContext ctx;
    ASSERT_TRUE(ctx.LoadScene("Menu", R"({"objects": [{"name": "Panel", "components": [
        {"type": "LegacyAnimation", "clip": "Open", "length": 0.5, "playAutomatically": false}]}]})"));
    auto* anim = ctx.engine().Find("Panel")->GetComponent<LegacyAnimation>();
    ctx.Step(5);
    EXPECT_FALSE(anim->IsPlaying());
    // With playAutomatically off, the five frames must not move the clock.
    EXPECT_EQ(anim->time(), 0.f);

    anim->Play();
    EXPECT_TRUE(anim->IsPlaying());
    ctx.Step(15);
    // 15 frames at 60 a second are 0.25 s.
    EXPECT_NEAR(anim->time(), 0.25f, 1e-4f);
    anim->Play();  // replays from the start
    EXPECT_EQ(anim->time(), 0.f);
    // 29 frames are about 0.483 s, just short of the clip's 0.5 s, and two more make 31 frames,
    // about 0.517 s. Frame 30 itself isn't checked, because rounding could decide it either way.
    ctx.Step(29);
    EXPECT_TRUE(anim->IsPlaying());
    ctx.Step(2);
    EXPECT_FALSE(anim->IsPlaying());
    // The time stops at the clip's length and does not run past it.
    EXPECT_FLOAT_EQ(anim->time(), 0.5f);
    // Counts calls to Play, including the one that restarted the clip midway.
    EXPECT_EQ(anim->playCount(), 2);
}

}  // namespace
