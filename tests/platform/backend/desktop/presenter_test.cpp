// What animator parameters look like in the window: characters bob and swing on
// game time, notices and popups come and go, panels follow their "Show" bool.
#include "platform/backend/desktop/presenter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "support/scene_context.h"

using namespace eng;
using eng::desktop::Pose;
using eng::desktop::Presenter;
using testing_support::SceneContext;

namespace {

// Fixture with one scene of five animated objects, each driven by a small controller. Tests set
// bools or triggers on an Animator, advance time through Run, and read the resulting pose. The
// presenter lives as long as the fixture, so a pose carries on from one Run to the next within a
// test.
class DesktopPresenter : public ::testing::Test {
protected:
    void SetUp() override {
        // Comes before any frame runs: with no presentation resource the presenter moves nothing,
        // as a later test checks.
        ctx.UseGamePresentation();
        // "Hit right" enters a state half a second long, which gives the swing its duration;
        // "Serve" has no state of its own.
        ctx.WriteResource("Animators/Character", R"({"asset": "AnimatorController", "fields": {
            "bools": [{"name": "Moving", "value": false}, {"name": "Right", "value": false}],
            "triggers": ["Hit right", "Serve"],
            "states": [{"name": "Idle", "loop": true}, {"name": "Swing", "trigger": "Hit right", "length": 0.5}]}})");
        ctx.WriteResource("Animators/Notice", R"({"asset": "AnimatorController", "fields": {"triggers": ["Show"]}})");
        ctx.WriteResource("Animators/Hint", R"({"asset": "AnimatorController", "fields": {"triggers": ["Play"],
            "states": [{"name": "Hidden", "loop": true}, {"name": "Up", "trigger": "Play", "length": 1.0}]}})");
        // Shares the trigger name "Play" with Hint but has no states, so the two show that the
        // same trigger can reveal a hidden object or merely pop a visible one.
        ctx.WriteResource("Animators/Count", R"({"asset": "AnimatorController", "fields": {"triggers": ["Play"]}})");
        ctx.WriteResource("Animators/Start", R"({"asset": "AnimatorController", "fields": {"triggers": ["Hide"]}})");
        std::string objects;
        // Every object bears the name of its controller, so Anim and PoseOf need just that one
        // name. The comma goes before each entry except the first.
        for (const char* name : {"Character", "Notice", "Hint", "Count", "Start"})
            objects += std::string(objects.empty() ? "" : ",") + R"({"name": ")" + name +
                       R"(", "components": [{"type": "Animator", "controller": "Animators/)" + name + R"("}]})";
        ASSERT_TRUE(ctx.LoadScene("Poses", R"({"objects": [)" + objects + "]}")) << ctx.engine().lastError();
    }
    Animator& Anim(const char* name) { return *ctx.engine().Find(name)->GetComponent<Animator>(); }
    // Runs engine frames (which consume triggers) and the presenter after each.
    void Run(float seconds, float scale = 1.f) {
        const float dt = 1.f / 60;
        // The small slack absorbs rounding in the summed float time. Run(1/60) takes exactly one
        // step: the second check compares about 0.01667 with 0.01657 and stops.
        for (float t = 0; t < seconds - 1e-4f; t += dt) {
            ctx.Step();
            std::vector<Animator*> anims = ctx.engine().FindObjectsOfType<Animator>();
            // The first step is game time and the second is real time, so a scale of 0 freezes
            // what follows the game while the engine still steps.
            presenter.Update(anims, dt * scale, dt);
        }
    }
    // An object the presenter holds no pose for reads as a default Pose, so tests can compare
    // fields without a null check.
    Pose PoseOf(const char* name) {
        const Pose* p = presenter.PoseOf(*ctx.engine().Find(name));
        return p ? *p : Pose{};
    }
    SceneContext ctx;
    Presenter presenter;
};

}  // namespace

TEST_F(DesktopPresenter, CharacterBobsWhileMovingAndFreezesWithTheGame) {
    Run(0.5f);
    EXPECT_EQ(PoseOf("Character").offset, Vector3::Zero());
    Anim("Character").SetBool("Moving", true);
    float highest = 0.f;
    // The bob rises and falls, so the peak is gathered frame by frame over half a second; a single
    // sample could land near the bottom.
    for (int i = 0; i < 30; ++i) {
        Run(1.f / 60);
        highest = std::max(highest, PoseOf("Character").offset.y);
    }
    EXPECT_GT(highest, 0.03f);
    EXPECT_GT(PoseOf("Character").euler.z, 0.f);  // leaning into a run to the left
    Anim("Character").SetBool("Right", true);
    Run(0.5f);
    EXPECT_LT(PoseOf("Character").euler.z, 0.f);
    // Time scale 0: the pose holds still.
    Pose before = PoseOf("Character");
    // Engine frames go on here, but the presenter gets a game step of 0, so the offset must match
    // exactly.
    Run(0.3f, 0.f);
    EXPECT_EQ(PoseOf("Character").offset, before.offset);
    Anim("Character").SetBool("Moving", false);
    // The pose is given a second to settle after the bool clears, and both the bob and the lean
    // must end at rest.
    Run(1.f);
    EXPECT_NEAR(PoseOf("Character").offset.y, 0.f, 1e-4f);
    EXPECT_NEAR(PoseOf("Character").euler.z, 0.f, 1e-4f);
}

// The pose is checked at 0.25 s, halfway through the 0.5 s state, and again at 0.55 s, just past
// its end, when the turn must be gone.
TEST_F(DesktopPresenter, SwingLastsAsLongAsItsState) {
    Anim("Character").SetTrigger("Hit right");
    Run(0.25f);
    EXPECT_GT(PoseOf("Character").euler.y, 50.f);  // the middle of the half-second swing
    Run(0.3f);
    EXPECT_NEAR(PoseOf("Character").euler.y, 0.f, 1e-4f);
}

TEST_F(DesktopPresenter, NoticesAndPopupsShowForAMomentAfterTheirTrigger) {
    struct Case {
        const char* object;
        const char* trigger;
        bool hiddenBefore;
        float up;  // seconds it stays up; 0 for a pop that never hides
    };
    // The cases run one after another in the same scene, each on its own object, so time spent on
    // one also passes for the others. Those must keep their untriggered look until their turn.
    const Case cases[] = {
        {"Notice", "Show", true, Presenter::kNoticeSeconds},
        {"Hint", "Play", true, 1.0f},  // the length of the state it enters
        {"Count", "Play", false, 0.f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.object);
        // Some frames must pass before the trigger so that the resting look is read from an
        // updated pose.
        Run(0.1f);
        EXPECT_EQ(PoseOf(c.object).hidden, c.hiddenBefore);
        Anim(c.object).SetTrigger(c.trigger);
        Run(0.2f);
        EXPECT_FALSE(PoseOf(c.object).hidden);
        EXPECT_GT(PoseOf(c.object).scale, 0.5f);
        if (c.up > 0.f) {
            // 0.2 s have already passed since the trigger, so this ends 0.1 s after the object is
            // due to vanish. For Hint, 0.2 + 0.9 gives 1.1 s against a state of 1.0 s.
            Run(c.up - 0.2f + 0.1f);
            EXPECT_TRUE(PoseOf(c.object).hidden);
        } else {
            EXPECT_GT(PoseOf(c.object).scale, 1.f);  // popping
            // A pop must settle back to a scale of exactly 1 and leave the object visible.
            Run(1.f);
            EXPECT_FALSE(PoseOf(c.object).hidden);
            EXPECT_FLOAT_EQ(PoseOf(c.object).scale, 1.f);
        }
    }
}

// Alpha is sampled 0.2 s into the fade, where it must be partway, so a sudden disappearance would
// fail as surely as no fade at all.
TEST_F(DesktopPresenter, HideFadesOutAndStaysHidden) {
    Run(0.1f);
    EXPECT_FALSE(PoseOf("Start").hidden);
    EXPECT_FLOAT_EQ(PoseOf("Start").alpha, 1.f);
    Anim("Start").SetTrigger("Hide");
    Run(0.2f);
    EXPECT_LT(PoseOf("Start").alpha, 0.8f);
    EXPECT_GT(PoseOf("Start").alpha, 0.2f);
    Run(3.f);
    EXPECT_TRUE(PoseOf("Start").hidden);
}

TEST(DesktopPresenterNames, ParameterNamesComeFromThePresentationResource) {
    // A game that calls its running bool "Running" and its fade-out "Vanish".
    SceneContext ctx;
    // Maps the presenter's moving and hide roles to this game's own parameter names.
    ctx.WriteResource("Presentation", R"({"asset": "Presentation", "fields": {"moving": "Running", "hide": "Vanish"}})");
    // The two bools disagree on purpose: a presenter that still looked for "Moving" would find
    // false and the runner would never bob.
    ctx.WriteResource("Animators/Runner", R"({"asset": "AnimatorController", "fields": {
        "bools": [{"name": "Running", "value": true}, {"name": "Moving", "value": false}]}})");
    ctx.WriteResource("Animators/Sign", R"({"asset": "AnimatorController", "fields": {"triggers": ["Vanish", "Hide"]}})");
    ASSERT_TRUE(ctx.LoadScene("Names", R"({"objects": [
        {"name": "Runner", "components": [{"type": "Animator", "controller": "Animators/Runner"}]},
        {"name": "Sign", "components": [{"type": "Animator", "controller": "Animators/Sign"}]}]})"))
        << ctx.engine().lastError();
    Presenter presenter;
    auto run = [&](int frames) {
        for (int i = 0; i < frames; ++i) {
            ctx.Step();
            presenter.Update(ctx.engine().FindObjectsOfType<Animator>(), 1.f / 60, 1.f / 60);
        }
    };
    Animator& sign = *ctx.engine().Find("Sign")->GetComponent<Animator>();
    sign.SetTrigger("Hide");  // not this game's fade-out: only a pop
    float highest = 0.f;
    for (int i = 0; i < 30; ++i) {
        run(1);
        // The pose is dereferenced directly, which relies on the run(1) before it having updated
        // the presenter with this animator.
        highest = std::max(highest, presenter.PoseOf(*ctx.engine().Find("Runner"))->offset.y);
    }
    EXPECT_GT(highest, 0.03f);  // "Running" is true: it bobs
    EXPECT_FALSE(presenter.PoseOf(*ctx.engine().Find("Sign"))->hidden);
    sign.SetTrigger("Vanish");
    // 120 frames are two seconds, ample time for the fade-out to finish.
    run(120);
    EXPECT_TRUE(presenter.PoseOf(*ctx.engine().Find("Sign"))->hidden);
    EXPECT_FALSE(ctx.log().Contains(LogLevel::Warning, "no \"Presentation\" resource"));
}

// "Moving" is true here, so only the lack of a presentation resource keeps the runner still. The
// presenter is updated 30 times, yet the log must hold the warning once, not once per frame.
TEST(DesktopPresenterNames, WithoutAPresentationNothingMovesAndOneWarningSaysSo) {
    SceneContext ctx;
    ctx.WriteResource("Animators/Runner", R"({"asset": "AnimatorController", "fields": {
        "bools": [{"name": "Moving", "value": true}]}})");
    ASSERT_TRUE(ctx.LoadScene("Bare", R"({"objects": [
        {"name": "Runner", "components": [{"type": "Animator", "controller": "Animators/Runner"}]}]})"));
    Presenter presenter;
    for (int i = 0; i < 30; ++i) {
        ctx.Step();
        presenter.Update(ctx.engine().FindObjectsOfType<Animator>(), 1.f / 60, 1.f / 60);
        EXPECT_EQ(presenter.PoseOf(*ctx.engine().Find("Runner"))->offset, Vector3::Zero());
    }
    int warnings = 0;
    // The comparison adds 1 for each log line that contains the warning and 0 for the others.
    for (const auto& line : ctx.log().lines())
        warnings += line.text.find("no \"Presentation\" resource") != std::string::npos;
    EXPECT_EQ(warnings, 1);
}

// The results scene's dancer: each of the seven "Type" dances moves differently.
TEST(DesktopPresenterDances, SevenDancesSevenDifferentMotions) {
    SceneContext ctx;
    std::ifstream shipped(std::string(TENNIS_ASSETS) + "/resources/Animators/Dance.json");
    std::stringstream controller;
    controller << shipped.rdbuf();
    ctx.WriteResource("Animators/Dance", controller.str());
    std::ifstream names(std::string(TENNIS_ASSETS) + "/resources/Presentation.json");
    std::stringstream presentation;
    presentation << names.rdbuf();
    ctx.WriteResource("Presentation", presentation.str());
    ASSERT_TRUE(ctx.LoadScene("Stage", R"({"objects": [{"name": "Dancer", "components": [
        {"type": "Animator", "controller": "Animators/Dance"}]}]})"));
    Animator& a = *ctx.engine().Find("Dancer")->GetComponent<Animator>();
    Presenter presenter;
    // A dance's track: the pose sampled through one second.
    auto track = [&](int type) {
        a.SetInteger("Type", type);
        std::vector<float> samples;
        for (int f = 0; f < 60; ++f) {
            ctx.Step();
            std::vector<Animator*> anims{&a};
            presenter.Update(anims, 1.f / 60, 1.f / 60);
            const Pose* p = presenter.PoseOf(a.gameObject());
            Pose pose = p ? *p : Pose{};
            // Every sixth of 60 frames is kept, giving 10 samples of 7 values, or 70 numbers per
            // track. Rounding to hundredths keeps tiny float differences from making two equal
            // dances look different.
            if (f % 6 == 0)
                for (float v : {pose.offset.x, pose.offset.y, pose.offset.z, pose.euler.x, pose.euler.y, pose.euler.z,
                                pose.scale})
                    samples.push_back(std::round(v * 100.f) / 100.f);
        }
        // Confirms that the integer really selected the state: type 3 must end in "Dance 3", and 0
        // in "Idle".
        EXPECT_EQ(a.currentState(), type == 0 ? "Idle" : "Dance " + std::to_string(type));
        return samples;
    };
    std::vector<std::vector<float>> tracks;
    const std::vector<float> still = track(0);
    for (int type = 1; type <= 7; ++type) {
        SCOPED_TRACE(type);
        std::vector<float> t = track(type);
        EXPECT_NE(t, still);
        // Each track is compared with all earlier ones, so seven dances make 21 pairs.
        for (const auto& other : tracks) EXPECT_NE(t, other);
        tracks.push_back(t);
    }
}

// A fade goes to black and back; a scene that loads while it is black comes
// in from that black, and the first scene of a run shows at once.
TEST(DesktopPresenterFade, ASceneLoadedInTheBlackFadesIn) {
    SceneContext ctx;
    ctx.UseGamePresentation();
    ctx.WriteResource("Animators/Transition",
                      R"({"asset": "AnimatorController", "fields": {"triggers": ["transition"]}})");
    // The same scene text is loaded twice. Only the presenter outlives the reload, so the black
    // has to be carried over by it.
    const std::string scene = R"({"objects": [{"name": "Transition", "components": [
        {"type": "Animator", "controller": "Animators/Transition"}]}]})";
    ASSERT_TRUE(ctx.LoadScene("Fade", scene)) << ctx.engine().lastError();
    Presenter presenter;
    auto run = [&](float seconds) {
        for (float t = 0; t < seconds - 1e-4f; t += 1.f / 60) {
            ctx.Step();
            presenter.Update(ctx.engine().FindObjectsOfType<Animator>(), 1.f / 60, 1.f / 60);
        }
    };
    // Finds the object anew on every call, so it reads the overlay of whichever scene is loaded at
    // that moment.
    auto overlay = [&] { return presenter.PoseOf(*ctx.engine().Find("Transition"))->overlay; };
    run(1.f / 60);
    EXPECT_EQ(overlay(), 0.f) << "the first scene shows at once";
    ctx.engine().Find("Transition")->GetComponent<Animator>()->SetTrigger("transition");
    run(0.1f);
    EXPECT_GT(overlay(), 0.2f);
    EXPECT_LT(overlay(), 0.8f);
    // Brings the time since the trigger to 0.25 s, 15 frames, when the screen must be nearly
    // black. The reload has to follow at once, before the fade clears again by itself.
    run(0.15f);
    EXPECT_GT(overlay(), 0.75f) << "black when the next scene loads";
    // The next scene, loaded in the black: it starts black and clears.
    ASSERT_TRUE(ctx.LoadScene("Fade", scene)) << ctx.engine().lastError();
    run(1.f / 60);
    EXPECT_GT(overlay(), 0.9f);
    // About 0.17 s after the load the black must be partly gone; by about 0.37 s, after the next
    // run, it must be exactly 0.
    run(0.15f);
    EXPECT_GT(overlay(), 0.2f);
    EXPECT_LT(overlay(), 0.8f);
    run(0.2f);
    EXPECT_EQ(overlay(), 0.f);
}
