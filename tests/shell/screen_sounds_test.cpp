// The shipped scenes' own sounds: the crowd's murmur under the match, its applause
// and groan after the point chimes, the results and shop music and the cup's
// fanfare, each silent while its sound switch is off.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "persistence/save_store.h"
#include "platform/core/class_state.h"
#include "platform/kinds/audio.h"
#include "platform/kinds/physics.h"
#include "platform/kinds/ui.h"
#include "progression/dance_scene.h"
#include "shell/screen_sounds.h"
#include "support/scene_context.h"

using persistence::ManagerSave;
using namespace eng;
using testing_support::SceneContext;

namespace {

// Each test gets its own SceneContext, as GoogleTest builds a new fixture object per test, so no
// scene or playing voice is carried from one test to the next.
class ScreenSoundsTest : public ::testing::Test {
protected:
    // A failed ASSERT here makes GoogleTest skip the test body, though TearDown still runs. The
    // preferences open before ManagerSave::Init, and their file sits in the context's own
    // directory.
    void SetUp() override {
        eng::ResetAll();
        ctx.engine().SetAssetRoot(TENNIS_ASSETS);
        ASSERT_TRUE(ctx.engine().LoadBuildList());
        ASSERT_TRUE(ctx.engine().prefs().Open((ctx.dir().path() / "prefs.db").string()));
        ManagerSave::Init();
    }
    void TearDown() override { eng::ResetAll(); }
    // A failed load returns only from this helper, not from the calling test, which goes on to its
    // own checks. The step gives the new scene a frame before a test looks at it.
    void Load(const std::string& scene) {
        ASSERT_TRUE(ctx.engine().LoadSceneNow(scene)) << ctx.engine().lastError();
        ctx.Step();
    }
    // The sound files of every voice playing now, and whether each loops.
    std::vector<std::pair<std::string, bool>> Playing() {
        std::vector<std::pair<std::string, bool>> out;
        // A voice at zero gain is left out, so a muted sound counts as silent even while its voice
        // is still in the mixer's list.
        for (const auto& v : ctx.engine().extension<AudioMixer>().Voices())
            if (v.clip && v.gain > 0.f) out.emplace_back(v.clip->file, v.loop);
        return out;
    }
    bool Heard(const std::string& file) {
        for (const auto& [f, loop] : Playing())
            if (f == file) return true;
        return false;
    }
    SceneContext ctx;
};

TEST_F(ScreenSoundsTest, ResultsAndShopMusicLoopsOnlyWhileTheSoundSwitchIsOn) {
    for (const char* scene : {"Dance scene", "Player shop"}) {
        SCOPED_TRACE(scene);
        Load(scene);
        // Starting from off shows that the switch can start the music in a scene that is already
        // up, not just while it loads.
        ManagerSave::SetBool("audio", false, true);
        ctx.Step(2);
        EXPECT_FALSE(Heard("sounds/music_loop.ogg"));
        ManagerSave::SetBool("audio", true, true);
        ctx.Step(2);
        EXPECT_TRUE(Heard("sounds/music_loop.ogg"));
        // Longer than the 8 s loop: still playing.
        ctx.Simulate(9.0);
        EXPECT_TRUE(Heard("sounds/music_loop.ogg"));
        ManagerSave::SetBool("audio", false, true);
        ctx.Step(2);
        EXPECT_FALSE(Heard("sounds/music_loop.ogg"));
    }
}

TEST_F(ScreenSoundsTest, CupFanfarePlaysOnceEachTimeTheCupScreenShows) {
    ManagerSave::SetBool("audio", true, true);
    Load("Dance scene");
    auto* scene = ctx.engine().FindObjectOfType<progression::DanceScene>();
    ASSERT_NE(scene, nullptr);
    CanvasGroup* group = scene->cupGroup.get();
    ASSERT_NE(group, nullptr);
    // The test drives the group's alpha by hand, so no cup has to be won to show or hide the
    // screen.
    group->SetAlpha(0.f);
    ctx.Step(2);
    EXPECT_FALSE(Heard("sounds/cup_fanfare.ogg"));
    group->SetAlpha(1.f);
    ctx.Step(2);
    EXPECT_TRUE(Heard("sounds/cup_fanfare.ogg"));
    ctx.Simulate(4.0);  // the 3 s fanfare is over and does not start again
    EXPECT_FALSE(Heard("sounds/cup_fanfare.ogg"));
    // The steps while hidden matter: without them the alpha would go from 1 to 1 as far as any
    // frame could tell, and nothing would mark a second showing.
    group->SetAlpha(0.f);
    ctx.Step(2);
    group->SetAlpha(1.f);
    ctx.Step(2);
    EXPECT_TRUE(Heard("sounds/cup_fanfare.ogg"));
}

TEST_F(ScreenSoundsTest, MatchCrowdMurmursAndAnswersThePointChimes) {
    Load("Match");
    EXPECT_TRUE(Heard("sounds/crowd_murmur.ogg"));
    // Heard compares the file alone, so the loop flag has to be read from the full list.
    for (const auto& [f, loop] : Playing())
        if (f == "sounds/crowd_murmur.ogg") {
            EXPECT_TRUE(loop);
        }
    EXPECT_FALSE(Heard("sounds/applause.ogg"));
    EXPECT_FALSE(Heard("sounds/groan.ogg"));
    struct Case {
        const char* chime;
        const char* answer;
        const char* not_heard;
    };
    for (const Case& c : {Case{"Audio/Score point", "sounds/applause.ogg", "sounds/groan.ogg"},
                          Case{"Audio/Lose point", "sounds/groan.ogg", "sounds/applause.ogg"}}) {
        SCOPED_TRACE(c.chime);
        ctx.Simulate(3.5);  // the answer before is over
        auto* chime = ctx.engine().Find(c.chime)->GetComponent<AudioSource>();
        ASSERT_NE(chime, nullptr);
        // Playing the source directly scores no point, so the crowd's answer must come from the
        // chime itself.
        chime->Play();
        ctx.Step(2);
        EXPECT_TRUE(Heard(c.answer));
        EXPECT_FALSE(Heard(c.not_heard));
    }
    // The match's own switch turns the listener down: the murmur goes silent with the rest.
    AudioListener::SetVolume(0.f);
    // No step comes between the volume change and this check, so the gains from Voices() must
    // already include the listener's volume.
    EXPECT_FALSE(Heard("sounds/crowd_murmur.ogg"));
    AudioListener::SetVolume(1.f);
}

TEST_F(ScreenSoundsTest, BallBouncingOnTheCourtIsHeardFromWhereItLands) {
    Load("Match");
    // The ball starts 2 up and at z 1, away from the z 0 line that the net test uses, so it meets
    // the court first.
    SceneObject* ball =
        ctx.engine().Instantiate(ctx.engine().resources().GetTemplate("Templates/Ball"), {0.5f, 2.f, 1.f});
    ASSERT_NE(ball, nullptr);
    EXPECT_FALSE(Heard("sounds/bounce.ogg"));
    const AudioSource* bounce = nullptr;
    // The voice list is searched directly because the test needs the voice's source, not just its
    // file. Stopping at the first match reads the position at the landing, before further steps
    // can change it.
    for (int frame = 0; frame < 120 && !bounce; ++frame) {
        ctx.Step();
        for (const auto& v : ctx.engine().extension<AudioMixer>().Voices())
            if (v.clip && v.clip->file == "sounds/bounce.ogg") bounce = v.source;
    }
    ASSERT_NE(bounce, nullptr) << "no bounce heard";
    EXPECT_TRUE(bounce->spatial);
    const Vector3 at = bounce->transform().position();
    // The ball is dropped at x 0.5 and z 1, so the source may lie between 0.2 and 0.8 in x and
    // between 0.7 and 1.3 in z.
    EXPECT_NEAR(at.x, 0.5f, 0.3f);
    EXPECT_NEAR(at.z, 1.f, 0.3f);
    EXPECT_LT(at.y, 0.2f);
}

TEST_F(ScreenSoundsTest, BallRunningIntoTheNetSoundsTheNetCord) {
    Load("Match");
    ctx.Step(2);
    EXPECT_FALSE(Heard("sounds/net_cord.ogg"));
    // Something else entering the net is not the ball.
    SceneObject* other = ctx.engine().CreateObject("Not a ball");
    // With a radius of 0.1 this sphere spans heights 0.1 to 0.3 at z 0, close to where the ball is
    // placed below, so position alone cannot explain its silence.
    other->transform().SetPosition({0.f, 0.2f, 0.f});
    auto* box = other->AddComponent<SphereCollider>();
    box->radius = 0.1f;
    ctx.Step(2);
    EXPECT_FALSE(Heard("sounds/net_cord.ogg"));
    ASSERT_NE(ctx.engine().Instantiate(ctx.engine().resources().GetTemplate("Templates/Ball"), {0.f, 0.25f, -0.05f}),
              nullptr);
    bool heard = false;
    // The sound is checked after every step and the loop ends once it is heard, so a short sound
    // cannot finish unnoticed before the check.
    for (int frame = 0; frame < 30 && !heard; ++frame) {
        ctx.Step();
        heard = Heard("sounds/net_cord.ogg");
    }
    EXPECT_TRUE(heard);
}

}  // namespace
