// The panels over the match hold it, through input scripts as a person's taps
// and swipes reach them: a swipe on the open options panel plays nothing and a
// point waits under it; the welcome-back panel's Continue leaves the game
// stopped under the pause panel and under the revive offer.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "persistence/save_store.h"
#include "platform/backend/headless/headless.h"
#include "platform/kinds/ui.h"
#include "services/ads.h"
#include "services/coffee_break.h"
#include "services/zorvane.h"
#include "shell/loader.h"
#include "shell/menus.h"
#include "shell/settings.h"
#include "support/match_context.h"

using namespace eng;
using testing_support::MatchContext;
using testing_support::SceneContext;

namespace {

// The centre of a UI object on the screen, in pixels.
Vector2 Centre(Engine& e, const std::string& path) {
    SceneObject* o = e.Find(path);
    EXPECT_NE(o, nullptr) << path;
    if (!o) return {};
    Rect r = o->GetComponent<UIRect>()->ScreenRect();
    return {r.x + r.width / 2, r.y + r.height / 2};
}

std::string At(Vector2 p) { return "[" + std::to_string(p.x) + ", " + std::to_string(p.y) + "]"; }
std::string Line(long long frame, const std::string& what) {
    return "{\"frame\": " + std::to_string(frame) + ", " + what + "}\n";
}
std::string TapAt(Vector2 p, long long frame) {
    return Line(frame, "\"down\": " + At(p)) + Line(frame + 2, "\"up\": " + At(p));
}
// A quick upward swipe from p: a serve, or a return when the ball is in range.
std::string SwipeAt(Vector2 p, long long frame) {
    return Line(frame, "\"down\": " + At(p)) + Line(frame + 1, "\"move\": " + At({p.x, p.y + 120.f})) +
           Line(frame + 2, "\"move\": " + At({p.x, p.y + 240.f})) +
           Line(frame + 3, "\"up\": " + At({p.x, p.y + 240.f}));
}

void Play(SceneContext& m, const std::string& script) {
    InputScript s;
    std::string error;
    ASSERT_TRUE(s.Parse(script, "panels.jsonl", error)) << error;
    m.driver().SetScript(std::move(s));
}

long long Frame(SceneContext& m) { return m.engine().time().frameCount; }

}  // namespace

// The options panel pauses the match while it is open (as the pause panel does)
// and takes every touch on it.
TEST(MatchPanels, ASwipeOnTheOpenOptionsPanelPlaysNothingAndAPointWaitsUnderIt) {
    MatchContext m;
    ASSERT_TRUE(m.loaded);
    m.Step();
    match::GameManager& gm = *m.gm;
    match::Player& p = *gm.player;
    const Vector2 options = Centre(m.engine(), "Shell canvas/Safe area/Options button");
    const Vector2 below = {150.f, 250.f};  // on the panel's shade, below its card

    Play(m, TapAt(options, Frame(m) + 2));
    m.Simulate(0.5);
    ASSERT_TRUE(gm.optionsOpen());
    EXPECT_EQ(m.engine().time().timeScale, 0.f);
    Play(m, SwipeAt(below, Frame(m) + 2));
    m.Simulate(0.5);
    EXPECT_FALSE(gm.ballScript);  // nothing served
    EXPECT_TRUE(p.showBar);

    const Vector2 close = Centre(m.engine(), "Shell canvas/Options panel/Card/Close");
    Play(m, TapAt(close, Frame(m) + 2));
    m.Simulate(0.5);
    ASSERT_FALSE(gm.optionsOpen());
    EXPECT_EQ(m.engine().time().timeScale, 1.f);
    Play(m, SwipeAt(below, Frame(m) + 2));  // the same swipe with the panel gone serves
    m.Simulate(0.4);
    ASSERT_TRUE(gm.ballScript);
    EXPECT_FALSE(p.showBar);

    // Mid-point, the ball in the air: ten seconds of options and swipes on them
    // neither lose nor play the point, and the ball waits where it was.
    Play(m, TapAt(options, Frame(m) + 2));
    m.Simulate(0.2);
    ASSERT_TRUE(gm.optionsOpen());
    Ref<match::Ball> ball = gm.ballScript;
    ASSERT_TRUE(ball);
    const Vector3 held = ball->transform().position();
    std::string swipes;
    for (int i = 0; i < 10; ++i) swipes += SwipeAt(below, Frame(m) + 2 + 60 * i);
    Play(m, swipes);
    m.Simulate(10);
    EXPECT_EQ(gm.playerPoints + gm.opponentPoints, 0);
    ASSERT_TRUE(ball);
    EXPECT_EQ(ball->transform().position(), held);

    Play(m, TapAt(close, Frame(m) + 2));
    m.Simulate(6);  // and it plays on once the panel is closed
    EXPECT_GE(gm.playerPoints + gm.opponentPoints, 1);
}

namespace {

// The shipped boot into the shipped match, with the run-wide advert state reset
// around it.
class WelcomeBack : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset() {
        services::ManagerAds::ResetForTests();
        services::CoffeeBreak::ResetForTests();
        shell::Loader::ResetForTests();
        shell::Settings::ResetForTests();
        shell::UI_Menu::ResetForTests();
        persistence::ManagerSave::ResetForTests();
        services::ManagerZorvane::ResetForTests();
    }
    // Boots into the match and plays on its start screen until a return to the
    // game would bring up the welcome-back panel.
    void BootIntoTheMatch(SceneContext& ctx) {
        namespace fs = std::filesystem;
        fs::copy(TENNIS_ASSETS, ctx.dir().path() / "assets", fs::copy_options::recursive);
        ASSERT_TRUE(ctx.engine().prefs().Open((ctx.dir().path() / "prefs.db").string()));
        // A returning player who answered the consent screens already.
        ctx.engine().prefs().SetInt("Consent collected", 1);
        ctx.engine().prefs().SetInt("Consent fHczTMzX8", 1);
        ASSERT_TRUE(ctx.engine().LoadBuildList());
        ASSERT_TRUE(ctx.engine().LoadSceneNow("Boot")) << ctx.engine().lastError();
        for (int i = 0; i < 600 && ctx.engine().activeSceneName() != "Match"; ++i) ctx.Step();
        ASSERT_EQ(ctx.engine().activeSceneName(), "Match");
        ASSERT_TRUE(shell::Loader::isAppResume);
        ctx.Simulate(31.0);
    }
};

}  // namespace

TEST_F(WelcomeBack, ContinueLeavesTheGameStoppedUnderThePausePanelAndUnderTheReviveOffer) {
    for (bool revive : {false, true}) {
        SCOPED_TRACE(revive ? "under the revive offer" : "under the pause panel");
        Reset();
        SceneContext ctx;
        BootIntoTheMatch(ctx);
        auto* gm = ctx.engine().FindObjectOfType<match::GameManager>();
        ASSERT_NE(gm, nullptr);
        if (revive) {
            gm->opponentPoints = 2;
            gm->LosePoint();
            ctx.Simulate(3);
            ASSERT_TRUE(gm->screenRevive->activeSelf());
        } else {
            const Vector2 at = Centre(ctx.engine(), "Canvas/Pause button");
            Play(ctx, TapAt(at, Frame(ctx) + 2));
            ctx.Simulate(1);
            ASSERT_TRUE(gm->paused());
        }
        ASSERT_EQ(ctx.engine().time().timeScale, 0.f);

        // Away from the game and back: the welcome-back panel.
        Play(ctx, Line(Frame(ctx) + 2, "\"focus\": false") + Line(Frame(ctx) + 4, "\"focus\": true"));
        ctx.Simulate(0.5);
        SceneObject* panel = shell::Loader::menuAppResumeStatic.get();
        ASSERT_NE(panel, nullptr);
        ASSERT_TRUE(panel->activeInHierarchy());
        Play(ctx, TapAt(Centre(ctx.engine(), panel->Path() + "/Continue"), Frame(ctx) + 2));
        ctx.Simulate(0.5);
        EXPECT_FALSE(panel->activeInHierarchy());
        EXPECT_EQ(ctx.engine().time().timeScale, 0.f);
        const double gameTime = ctx.engine().time().time;
        ctx.Simulate(5);
        EXPECT_EQ(ctx.engine().time().time, gameTime);  // nothing plays behind the panel
        EXPECT_EQ(gm->opponentPoints, revive ? 3 : 0);
        if (revive)
            EXPECT_TRUE(gm->screenRevive->activeSelf());
        else
            EXPECT_TRUE(gm->paused());
    }
}
