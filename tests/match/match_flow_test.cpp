// The match scene's spine: who gets a point (and how each character takes it),
// the ball on the ground, the point sequence, the end of the match, the revive,
// the bonus level and pause.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "platform/kinds/audio.h"
#include "platform/kinds/ui.h"
#include "support/match_context.h"

using namespace eng;
using namespace match;
using testing_support::MatchContext;

namespace {

constexpr double kFrame = 1.0 / 60.0;

class MatchFlowTest : public ::testing::Test {
protected:
    MatchContext ctx;
    GameManager& gm() { return *ctx.gm; }
    // First runs, then the score on show as after the first stroke (until then
    // the start screen names the tournament in its place).
    void Begin() {
        ctx.Step();
        if (SceneObject* texts = gm().player->scoreTexts.get()) texts->SetActive(true);
    }

    // Serves a ball and lets it fly free from `at` with `velocity`.
    Ball* Launch(Vector3 at, Vector3 velocity, bool playerHit) {
        gm().Serve();
        Ball* b = gm().ballScript.get();
        EXPECT_NE(b, nullptr);
        b->playerHit = playerHit;
        b->transform().SetPosition(at);
        Rigidbody* rb = b->rb.get();
        rb->isKinematic = false;
        rb->SetVelocity(velocity);
        return b;
    }
    int Count(const std::string& name) {
        int n = 0;
        for (auto* r : ctx.engine().FindObjectsOfType<MeshRenderer>())
            if (r->gameObject().name() == name) ++n;
        return n;
    }
    // Game time at which `cond` first holds, stepping frame by frame, or -1.
    double When(const std::function<bool()>& cond, double limit = 10.0) {
        for (double t = 0; t < limit; t += kFrame) {
            if (cond()) return ctx.engine().time().time;
            ctx.Step();
        }
        return -1.0;
    }
    // By path from its root, hidden or not (the score texts wait for the first stroke).
    Animator* Anim(const std::string& path) {
        SceneObject* o = ctx.Object(path);
        EXPECT_NE(o, nullptr) << path;
        return o ? o->GetComponent<Animator>() : nullptr;
    }
};

}  // namespace

TEST_F(MatchFlowTest, SceneLoadsWithItsLinks) {
    ASSERT_TRUE(ctx.loaded);
    ASSERT_NE(ctx.gm, nullptr);
    EXPECT_TRUE(gm().player);
    EXPECT_TRUE(gm().opponent);
    EXPECT_TRUE(gm().ball);
    EXPECT_FALSE(gm().screenRevive->activeSelf());  // found by name and hidden
    // Nothing in the match writes the combo count yet: it shows nothing.
    EXPECT_EQ(Find("Canvas/Game panel/Combo number")->GetComponent<Label>()->text, "");
    ctx.Step();
    EXPECT_TRUE(gm().player->showBar);  // the player serves first
    EXPECT_FALSE(gm().cameraMovement->enabled());
}

TEST_F(MatchFlowTest, VolumesGiveThePointByTheLastStriker) {
    struct Case {
        const char* what;
        Vector3 from, velocity;
        bool playerHit, playerWins;
    };
    const Case cases[] = {
        // The player's end is at +z, the opponent's at -z.
        {"net after the player's stroke", {0, 0.25f, 0.3f}, {0, 0, -6}, true, false},
        {"net after the opponent's stroke", {0, 0.25f, -0.3f}, {0, 0, 6}, false, true},
        {"player's ball past the opponent", {0, 0.4f, -4.2f}, {0, 0, -8}, true, true},
        {"opponent's ball past the player", {0, 0.4f, 4.2f}, {0, 0, 8}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MatchContext fresh;
        fresh.Step();
        GameManager& g = *fresh.gm;
        g.Serve();
        Ball* b = g.ballScript.get();
        b->playerHit = c.playerHit;
        b->transform().SetPosition(c.from);
        b->rb->isKinematic = false;
        b->rb->SetVelocity(c.velocity);
        fresh.Simulate(0.15);
        EXPECT_EQ(g.playerPoints, c.playerWins ? 1 : 0);
        EXPECT_EQ(g.opponentPoints, c.playerWins ? 0 : 1);
        EXPECT_TRUE(b->inactive);
        EXPECT_TRUE(g.resetting);
        // The point's winner cheers and its loser slumps, once each.
        Animator& mine = *g.player->anim;
        Animator& theirs = *g.opponent->anim;
        EXPECT_EQ(mine.TriggerCount("Point won"), c.playerWins ? 1 : 0);
        EXPECT_EQ(mine.TriggerCount("Point lost"), c.playerWins ? 0 : 1);
        EXPECT_EQ(theirs.TriggerCount("Point won"), c.playerWins ? 0 : 1);
        EXPECT_EQ(theirs.TriggerCount("Point lost"), c.playerWins ? 1 : 0);
    }
}

TEST_F(MatchFlowTest, PlayerBallOnTheFarLineIsInJustBeyondIsOut) {
    Begin();
    Ball* in = Launch({0.5f, 0.2f, Ball::kFarLine}, {0, -2, 0}, true);
    ctx.Simulate(0.2);
    EXPECT_EQ(Count("Bounce mark"), 1);
    EXPECT_EQ(gm().opponentPoints, 0);
    EXPECT_TRUE(in->gameObject().activeSelf());

    Ref<Ball> out = Launch({-0.5f, 0.2f, std::nextafter(Ball::kFarLine, -10.f) - 0.001f}, {0, -2, 0}, true);
    ctx.Simulate(0.2);
    EXPECT_EQ(Count("Out mark"), 1);
    EXPECT_EQ(gm().opponentPoints, 1);
    EXPECT_FALSE(out);  // removed

    // The opponent's ball is never out by that rule: far beyond the line it only marks.
    MatchContext other;
    other.Step();
    other.gm->Serve();
    Ball* b = other.gm->ballScript.get();
    b->playerHit = false;
    b->transform().SetPosition({0, 0.2f, Ball::kFarLine - 0.2f});
    b->rb->isKinematic = false;
    b->rb->SetVelocity({0, -2, 0});
    other.Simulate(0.2);
    EXPECT_EQ(other.gm->opponentPoints + other.gm->playerPoints, 0);
    int marks = 0;
    for (auto* r : other.engine().FindObjectsOfType<MeshRenderer>()) marks += r->gameObject().name() == "Bounce mark";
    EXPECT_EQ(marks, 1);
}

// The last point's ball leaves as the next is served, in the window as headless,
// and the players follow the new one; it stays while it could still matter:
// burning (it craters where it lands), bouncing high enough to reach a power-up,
// or while its point is still open.
TEST(MatchFlow, TheLastPointsBallLeavesAtTheNextServe) {
    struct Case {
        const char* what;
        bool drawn, burning, decided;
        float upSpeed;
        bool goes;
    };
    const Case cases[] = {
        {"headless, rolling on after its point", false, false, true, 0.f, true},
        {"in the window", true, false, true, 0.f, true},
        {"burning", false, true, true, 0.f, false},
        {"its point still open", false, false, false, 0.f, false},
        {"bouncing up toward the power-ups", false, false, true, 5.f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MatchContext m;
        m.engine().SetDrawn(c.drawn);
        m.Step();
        GameManager& g = *m.gm;
        g.Serve();
        Ref<Ball> old = g.ballScript.get();
        ASSERT_TRUE(old);
        old->playerHit = true;  // what a power-up asks
        old->transform().SetPosition({1.5f, 0.2f, -2.f});
        old->rb->isKinematic = false;
        old->rb->SetVelocity({0.5f, c.upSpeed, 0.f});
        m.Step();  // its first run hides the flames; light them after
        if (c.burning) old->Flames();
        if (c.decided) g.LosePoint();
        ASSERT_EQ(old->inactive, c.decided);
        auto& physics = m.engine().extension<PhysicsWorld>();
        const std::size_t bodies = physics.simulatedBodyCount();

        g.Serve();
        m.Step(2);
        Ball* now = g.ballScript.get();
        ASSERT_NE(now, nullptr);
        EXPECT_NE(now, old.get());
        EXPECT_EQ(g.player->ball.get(), &now->transform());
        EXPECT_EQ(g.opponent->ball.get(), &now->transform());
        EXPECT_EQ(!old, c.goes);
        EXPECT_EQ(physics.simulatedBodyCount(), bodies + (c.goes ? 0u : 1u));
    }
}

TEST_F(MatchFlowTest, InactiveBallsAndUntaggedContactsChangeNothing) {
    Begin();
    Ball* b = Launch({0, 0.25f, 0.3f}, {0, 0, -6}, true);
    b->inactive = true;
    ctx.Simulate(0.15);  // through the net volume
    EXPECT_EQ(gm().playerPoints + gm().opponentPoints, 0);
    b->transform().SetPosition({0, 0.2f, -3.9f});
    b->rb->SetVelocity({0, -2, 0});
    ctx.Simulate(0.2);  // onto the ground beyond the line
    EXPECT_EQ(gm().playerPoints + gm().opponentPoints, 0);
    EXPECT_EQ(Count("Bounce mark") + Count("Out mark"), 0);

    // A box that is not the ground: no mark, no point.
    SceneObject* box = CreateObject("Crate");
    box->transform().SetPosition({2, 0.5f, -2});
    box->AddComponent<BoxCollider>();
    Ball* live = Launch({2, 1.3f, -2}, {0, -2, 0}, true);
    ctx.Simulate(0.3);
    EXPECT_EQ(Count("Bounce mark"), 0);
    EXPECT_FALSE(live->inactive);
}

TEST_F(MatchFlowTest, BurningBallLandingAfterItsPointStillCratersButAddsNoPoint) {
    Begin();
    gm().LosePoint();  // a point sequence is running
    ASSERT_TRUE(gm().resetting);
    Ball* b = Launch({0, 0.3f, -2}, {0, -2, 0}, true);
    ctx.Step();  // its first run hides the flames; light them after
    b->inactive = true;
    b->Flames();
    int before = gm().playerPoints;
    ctx.Simulate(0.3);
    EXPECT_EQ(gm().playerPoints, before);  // the point was decided before it landed
    EXPECT_EQ(Count("Crater"), 1);
    EXPECT_EQ(Count("Bounce mark"), 0);
    // Only the first sequence runs: one pop for the lost point, none for the fire ball.
    ctx.Simulate(6);
    EXPECT_EQ(Anim("Canvas/Score texts/Opponent points")->TriggerCount("Effect"), 1);
    EXPECT_EQ(Anim("Canvas/Score texts/Player points")->TriggerCount("Effect"), 0);
}

TEST_F(MatchFlowTest, LiveFireBallScoresOnceAndNoBallTakesTheMatchPastItsPoints) {
    // A live burning ball driven hard into the court: one point and one crater,
    // however many contacts the landing makes.
    ctx.Step();
    gm().opponentPoints = 2;
    Ball* b = Launch({0, 0.5f, -2}, {0, -12, 0}, true);
    ctx.Step();
    b->Flames();
    ctx.Simulate(0.5);
    EXPECT_EQ(gm().playerPoints, 1);
    EXPECT_EQ(gm().opponentPoints, 2);
    EXPECT_EQ(Count("Crater"), 1);

    // Once a side has its points nothing adds another, whichever way it comes.
    struct Case {
        const char* what;
        int player, opponent;
        void (*late)(GameManager&);
    };
    const Case cases[] = {
        {"a won match and a late win", 3, 1, [](GameManager& g) { g.WinPoint(); }},
        {"a won match and a late loss", 3, 1, [](GameManager& g) { g.LosePoint(); }},
        {"a lost match and a late fire ball", 0, 3, [](GameManager& g) { g.FireBall(); }},
        {"a lost match and a ball in the net", 2, 3, [](GameManager& g) { g.CourtTriggered(true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MatchContext m;
        m.Step();
        m.gm->playerPoints = c.player;
        m.gm->opponentPoints = c.opponent;
        c.late(*m.gm);
        m.Step();
        EXPECT_EQ(m.gm->playerPoints, c.player);
        EXPECT_EQ(m.gm->opponentPoints, c.opponent);
    }
}

TEST_F(MatchFlowTest, PointSequenceTimeline) {
    Begin();
    gm().playerPoints = 1;  // the point makes it 2-0: match point follows
    gm().Serve();
    Ball* b = gm().ballScript.get();
    double t0 = ctx.engine().time().time;
    gm().WinPoint();
    EXPECT_TRUE(gm().resetting);
    EXPECT_TRUE(b->inactive);
    EXPECT_EQ(gm().player->target, (Vector3{0, gm().player->transform().position().y, gm().player->transform().position().z}));

    CameraMovement& cam = *gm().cameraMovement;
    auto scoreBoard = gm().scoreCamTarget;
    auto* confetti = gm().confetti[2].get();
    Animator* pop = Anim("Canvas/Score texts/Player points");
    Animator* mp = Anim("Canvas/Match point");
    Label* playerLabel = gm().playerPointsLabel.get();

    struct Mark {
        const char* what;
        double at;
        std::function<bool()> cond;
    };
    const Mark marks[] = {
        {"camera to the score board", 0.75, [&] { return cam.camTarget == scoreBoard; }},
        {"third confetti", 1.25 + 0.30, [&] { return confetti->activeSelf(); }},
        {"score pop", 1.25 + 0.45, [&] { return pop->TriggerCount("Effect") == 1; }},
        {"labels", 1.25 + 0.45 + 1.0 / 6.0, [&] { return playerLabel->text == "2"; }},
        {"match point notice", 1.25 + 0.45 + 1.0 / 6.0 + 0.25 + 0.5, [&] { return mp->TriggerCount("Show") == 1; }},
        {"next serve: the opponent's countdown", 1.25 + 0.45 + 1.0 / 6.0 + 0.25 + 1.0 + 1.0,
         [&] { return Anim("Canvas/Countdown")->TriggerCount("Countdown") == 1; }},
        {"resetting cleared", 1.25 + 0.45 + 1.0 / 6.0 + 0.25 + 1.0 + 2.0, [&] { return !gm().resetting; }},
    };
    for (const Mark& m : marks) {
        SCOPED_TRACE(m.what);
        double at = When(m.cond) - t0;
        // Waits end on the first frame at or past their time; triggers read one late tick later.
        EXPECT_GE(at, m.at - 1e-6);
        EXPECT_LE(at, m.at + 2.5 * kFrame);
    }
    EXPECT_TRUE(gm().playerServe);
    EXPECT_FALSE(confetti->activeSelf());
}

TEST_F(MatchFlowTest, SequenceStandsStillWhileTheTimeScaleIsZero) {
    Begin();
    gm().WinPoint();
    ctx.engine().SetTimeScale(0.f);
    ctx.Simulate(10);
    EXPECT_TRUE(gm().resetting);
    EXPECT_EQ(gm().playerPointsLabel->text, "0");
    ctx.engine().SetTimeScale(1.f);
    ctx.Simulate(4.5);
    EXPECT_EQ(gm().playerPointsLabel->text, "1");
    EXPECT_FALSE(gm().resetting);
}

TEST_F(MatchFlowTest, MatchPointNoticeAndServeAlternation) {
    struct Case {
        int player, opponent;  // before a lost point
        bool notice;
    };
    // After the lost point: 2-1, 1-2, 2-2 show the notice; 0-1 does not.
    const Case cases[] = {{2, 0, true}, {1, 1, true}, {2, 1, true}, {0, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.player << "-" << c.opponent + 1);
        MatchContext m;
        m.Step();
        m.gm->playerPoints = c.player;
        m.gm->opponentPoints = c.opponent;
        m.gm->LosePoint();
        m.Simulate(5);
        EXPECT_EQ(m.engine().Find("Canvas/Match point")->GetComponent<Animator>()->TriggerCount("Show"), c.notice ? 1 : 0);
    }

    // Strict alternation: player first, then opponent, player, ...
    Begin();
    gm().player->showBar = false;
    std::vector<bool> playerServes;
    Animator* countdown = Anim("Canvas/Countdown");
    for (int i = 0; i < 3; ++i) {
        int countdownsBefore = countdown->TriggerCount("Countdown");
        gm().player->showBar = false;
        gm().WinPoint();
        gm().playerPoints = 0;  // keep the match going
        ctx.Simulate(4.5);
        playerServes.push_back(gm().player->showBar && countdown->TriggerCount("Countdown") == countdownsBefore);
    }
    EXPECT_EQ(playerServes, (std::vector<bool>{false, true, false}));  // the first point was the player's serve
}

TEST_F(MatchFlowTest, PlayerServeOnlyKeepsThePlayerServing) {
    Begin();
    gm().playerServeOnly = true;
    for (int i = 0; i < 2; ++i) {
        gm().player->showBar = false;
        gm().LosePoint();
        gm().opponentPoints = 0;
        ctx.Simulate(4.5);
        EXPECT_TRUE(gm().player->showBar);
        EXPECT_FALSE(gm().playerServe);
    }
    EXPECT_EQ(Anim("Canvas/Countdown")->TriggerCount("Countdown"), 0);
}

TEST_F(MatchFlowTest, WonMatchCarriesTheResult) {
    Begin();
    gm().playerPoints = 2;
    gm().opponentPoints = 1;
    gm().WinPoint();
    ctx.Simulate(3);
    EXPECT_EQ(ctx.engine().activeSceneName(), "Dance scene");
    auto* info = ctx.engine().FindObjectOfType<MatchInfo>();
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(info->won);
    EXPECT_EQ(info->scoreText, "3 - 1");
    EXPECT_TRUE(ctx.log().Contains("MANAGER ADS INTER"));
}

TEST_F(MatchFlowTest, ReviveReplaysThePointAsWonAndDecliningEndsTheMatch) {
    Begin();
    ASSERT_NE(gm().cameraMovement.get(), nullptr);
    const float sceneSmoothness = gm().cameraMovement->smoothness;
    gm().playerPoints = 1;
    gm().opponentPoints = 2;
    gm().LosePoint();
    ctx.Simulate(3);
    EXPECT_TRUE(ctx.log().Contains("IMPLEMENT SECOND LIFE SCREEN"));
    EXPECT_EQ(ctx.engine().time().timeScale, 0.f);
    EXPECT_TRUE(gm().screenRevive->activeSelf());
    // No advert can be shown: the offer stays.
    Find("Canvas/Revive panel/Revive button")->GetComponent<Button>()->Click();
    ctx.Simulate(2);
    EXPECT_TRUE(gm().screenRevive->activeSelf());
    EXPECT_EQ(gm().opponentPoints, 3);

    gm().Revive();
    EXPECT_EQ(ctx.engine().time().timeScale, 1.f);
    EXPECT_FALSE(gm().screenRevive->activeSelf());
    EXPECT_EQ(gm().opponentPoints, 2);
    ctx.Simulate(5.5);
    EXPECT_FALSE(gm().resetting);
    // The camera follows as the scene set it again, after both the interrupted
    // point's switch to the board and the replayed one's.
    auto* cam = gm().cameraMovement.get();
    ASSERT_NE(cam, nullptr);
    EXPECT_FLOAT_EQ(cam->smoothness, sceneSmoothness);
    EXPECT_EQ(cam->camTarget.get(), &gm().player->transform());
    EXPECT_EQ(gm().playerPointsLabel->text, "1");
    EXPECT_EQ(gm().opponentPointsLabel->text, "2");
    EXPECT_EQ(Anim("Canvas/Score texts/Player points")->TriggerCount("Effect"), 1);
    EXPECT_EQ(Anim("Canvas/Match point")->TriggerCount("Show"), 1);

    // Declined: the results scene with the loss.
    gm().LosePoint();
    ctx.Simulate(3);
    ASSERT_TRUE(gm().screenRevive->activeSelf());
    Find("Canvas/Revive panel/Continue button")->GetComponent<Button>()->Click();
    ctx.Simulate(1);
    EXPECT_EQ(ctx.engine().activeSceneName(), "Dance scene");
    auto* info = ctx.engine().FindObjectOfType<MatchInfo>();
    ASSERT_NE(info, nullptr);
    EXPECT_FALSE(info->won);
    EXPECT_EQ(info->scoreText, "1 - 3");
}

TEST_F(MatchFlowTest, BonusLevelEndsByHitsOrByThePoint) {
    struct Case {
        int bonusMax, maxTargets, hits;
        bool pointInstead;
        int diamondsAfter, bonusMaxAfter;
    };
    const Case cases[] = {
        {0, 8, 3, false, 3, 1},  // the third hit ends it
        {0, 8, 2, true, 2, 1},   // a missed ball ends it with what was struck
        {5, 8, 8, false, 8, 5},  // at the cap "Bonus max" stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bonusMax << "/" << c.hits);
        MatchContext m;
        m.engine().prefs().SetInt("Bonus max", c.bonusMax);
        m.gm->bonus = true;
        m.gm->maxBonusTargets = c.maxTargets;
        m.Step();
        for (int i = 0; i < c.hits; ++i) m.gm->AddBonus();
        if (c.pointInstead) m.gm->LosePoint();
        EXPECT_TRUE(m.gm->resetting);
        double loadedAt = -1;
        for (int frame = 0; frame < 120 && loadedAt < 0; ++frame) {
            m.Step();
            if (m.engine().activeSceneBuildIndex() == 0) loadedAt = m.engine().time().time;
        }
        EXPECT_NEAR(loadedAt, 1.0 / 60 + 1.25, 2.5 / 60);  // the popup's second and the transition
        EXPECT_EQ(m.engine().prefs().GetInt("Diamonds"), c.diamondsAfter);
        EXPECT_EQ(m.engine().prefs().GetInt("Bonus max"), c.bonusMaxAfter);
    }
}

TEST_F(MatchFlowTest, BonusDiamondsOnAFullBalanceKeepItFull) {
    MatchContext m;
    m.engine().prefs().SetInt("Diamonds", 2147483646);  // three short of wrapping
    m.gm->bonus = true;
    m.gm->maxBonusTargets = 8;
    m.Step();
    for (int i = 0; i < 3; ++i) m.gm->AddBonus();
    m.Simulate(1.5);
    EXPECT_EQ(m.engine().prefs().GetInt("Diamonds"), 2147483647);
}

TEST_F(MatchFlowTest, PauseTimeScaleFollowsThePanelEvenForAQuickSecondPress) {
    Begin();
    Animator* panel = gm().pausePanel.get();
    gm().Pause();
    EXPECT_TRUE(panel->GetBool("Show"));
    EXPECT_EQ(ctx.engine().time().timeScale, 1.f);  // the panel gets 1/3 s to appear
    ctx.Simulate(0.4);
    EXPECT_EQ(ctx.engine().time().timeScale, 0.f);
    gm().Pause();
    EXPECT_EQ(ctx.engine().time().timeScale, 1.f);

    // A second press inside the 1/3 s: no freeze lands after it.
    gm().Pause();
    ctx.Simulate(0.1);
    gm().Pause();
    ctx.Simulate(1.0);
    EXPECT_FALSE(panel->GetBool("Show"));
    EXPECT_EQ(ctx.engine().time().timeScale, 1.f);
}

TEST_F(MatchFlowTest, PauseDuringTheReviveOfferLeavesTheGameStopped) {
    Begin();
    gm().playerPoints = 1;
    gm().opponentPoints = 2;
    gm().LosePoint();
    ctx.Simulate(3);
    ASSERT_TRUE(gm().screenRevive->activeSelf());
    ASSERT_EQ(ctx.engine().time().timeScale, 0.f);
    gm().Pause();
    ctx.Simulate(1);
    EXPECT_TRUE(gm().paused());
    gm().Pause();
    EXPECT_FALSE(gm().paused());
    EXPECT_EQ(ctx.engine().time().timeScale, 0.f);  // the scale the panel found
    // Nothing moves on behind the offer: no countdown, no serve.
    ctx.Simulate(6);
    EXPECT_TRUE(gm().screenRevive->activeSelf());
    EXPECT_EQ(Anim("Canvas/Countdown")->TriggerCount("Countdown"), 0);
    EXPECT_FALSE(gm().ballScript);
    // Taking the offer still replays the point as before.
    gm().Revive();
    EXPECT_EQ(ctx.engine().time().timeScale, 1.f);
    EXPECT_EQ(gm().opponentPoints, 2);
}

TEST_F(MatchFlowTest, PausePanelDrawsAboveTheMatchUiAndCoversItsButtons) {
    ctx.engine().SetScreenSize(1080, 1920);
    Begin();
    SceneObject* canvas = Find("Canvas");
    ASSERT_NE(canvas, nullptr);
    std::vector<std::string> order;
    for (Transform* t : canvas->transform().children()) order.push_back(t->gameObject().name());
    auto at = [&](const std::string& name) {
        auto it = std::find(order.begin(), order.end(), name);
        EXPECT_NE(it, order.end()) << name;
        return it - order.begin();
    };
    // Later children draw over earlier ones.
    for (const char* below : {"Score texts", "Pause button", "Shop button", "Start panel", "Game panel", "Power bar",
                              "Swipe hint", "Shoot tip", "Encouraging text", "Diamond effect", "Revive panel",
                              "Bonus popup", "Diamonds"})
        EXPECT_LT(at(below), at("Pause panel")) << below;

    // Shown, it takes every tap that is not on its own buttons.
    gm().Pause();
    ctx.Step();
    auto* group = Find("Canvas/Pause panel")->GetComponent<CanvasGroup>();
    ASSERT_NE(group, nullptr);
    ASSERT_TRUE(group->blocksRaycasts);
    auto& ui = ctx.engine().extension<UIEvents>();
    for (const char* path : {"Canvas/Shop button", "Canvas/Pause button"}) {
        Rect r = Find(path)->GetComponent<UIRect>()->ScreenRect();
        EXPECT_EQ(ui.HitTest(r.x + r.width / 2, r.y + r.height / 2), nullptr) << path;
    }
    Rect resume = Find("Canvas/Pause panel/Resume button")->GetComponent<UIRect>()->ScreenRect();
    EXPECT_EQ(ui.HitTest(resume.x + resume.width / 2, resume.y + resume.height / 2),
              Find("Canvas/Pause panel/Resume button")->GetComponent<Button>());
}

TEST_F(MatchFlowTest, SoundAndVibrationSwitches) {
    Begin();
    SceneObject* audioLine = gm().audioLine.get();
    EXPECT_FALSE(ctx.engine().prefs().HasKey("Audio"));
    EXPECT_FALSE(audioLine->activeSelf());
    EXPECT_EQ(AudioListener::volume(), 1.f);
    gm().SetAudio(true);
    EXPECT_EQ(ctx.engine().prefs().GetInt("Audio"), 1);
    EXPECT_TRUE(audioLine->activeSelf());
    EXPECT_EQ(AudioListener::volume(), 0.f);
    gm().SetAudio(true);
    EXPECT_EQ(AudioListener::volume(), 1.f);

    gm().SetHaptic(false);
    EXPECT_TRUE(gm().useHapticFeedback);
    gm().SetHaptic(true);
    EXPECT_FALSE(gm().useHapticFeedback);
    EXPECT_TRUE(gm().vibrateLine->activeSelf());
}

TEST_F(MatchFlowTest, CharacterIconNeedsTwentyDiamonds) {
    for (int diamonds : {19, 20}) {
        MatchContext m;
        m.engine().prefs().SetInt("Diamonds", diamonds);
        m.Step();
        EXPECT_EQ(m.gm->characterAvailableIcon->activeSelf(), diamonds >= 20) << diamonds;
    }
}
