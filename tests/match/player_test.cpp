// The player's character by itself: the power bar, running, the range circle and
// the swipe hint, start-up and the head.
#include <cmath>

#include "rally_fixture.h"

using namespace eng;
using namespace match;
using rally_test::MatchContext;
using rally_test::RallyFixture;

namespace {
class PlayerTest : public RallyFixture {};
}  // namespace

TEST_F(PlayerTest, PowerBarRateTurnsAndClamp) {
    struct Case {
        const char* what;
        float fill, delta, speed;
        float expectFill;  // in units of dt * speed, added to `fill`; NAN: clamped to the bound in `expectDelta`'s wake
        float expectDelta;
    };
    const float k = 1.f / 4.f;  // the scene's slowdown divides by 4
    const Case cases[] = {
        {"empty bar still rises at the floor rate", 0.f, 1.f, 1.f, 0.2f, 1.f},
        {"rate follows the fill", 0.5f, 1.f, 1.f, 0.5f, 1.f},
        {"rising above 0.95 crawls", 0.96f, 1.f, 1.f, 0.96f * k, 1.f},
        {"falling above 0.95 is not slowed", 0.96f, -1.f, 1.f, -0.96f, -1.f},
        {"just under the top: no turn yet", 0.985f, 1.f, 1.f, 0.985f * k, 1.f},
        {"crossing 0.99 turns it", 0.985f, 1.f, 2.f, 0.985f * k, -1.f},
        {"full bar clamps to 1 and turns", 0.999f, 1.f, 60.f, NAN, -1.f},
        {"falling near the bottom keeps the floor rate", 0.05f, -1.f, 1.f, -0.2f, -1.f},
        {"crossing 0.03 turns it", 0.035f, -1.f, 2.f, -0.2f, 1.f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Player& p = player();
        ASSERT_TRUE(p.indicator->GetBool("Active"));
        p.SetFillAmount(c.fill);
        p.delta = c.delta;
        p.powerbarSpeed = c.speed;
        ctx.Step();
        float want = std::isnan(c.expectFill) ? 1.f : c.fill + c.expectFill * dt() * c.speed;
        EXPECT_NEAR(p.fillAmount(), want, 1e-5f);
        EXPECT_NEAR(p.indicatorFill->fillAmount(), want, 1e-5f);
        EXPECT_EQ(p.delta, c.expectDelta);
    }
}

TEST_F(PlayerTest, BarAppearsEmptyRisingAndZoomedAndGoesWithTheServeFlag) {
    Player& p = player();
    CameraMovement& cam = *p.cameraMovement;
    float zoomed = cam.height;
    p.SetBar(false);
    ctx.Step();
    EXPECT_FALSE(p.indicator->GetBool("Active"));
    float kept = p.fillAmount();
    ctx.Step();
    EXPECT_EQ(p.fillAmount(), kept);  // a hidden bar does not move
    p.SetBar(true);
    p.delta = -1.f;
    ctx.Step();
    EXPECT_TRUE(p.indicator->GetBool("Active"));
    EXPECT_EQ(p.delta, 1.f);
    EXPECT_NEAR(p.fillAmount(), 0.2f * dt() * p.powerbarSpeed, 1e-6f);  // reset to 0, then one step
    EXPECT_NEAR(cam.height, zoomed * cam.zoomHeightMultiplier, 1e-4f);  // zoomed in once more
}

TEST_F(PlayerTest, MaxPulseRepeatsAboutEveryThirdOfASecondAboveEightyPercent) {
    Player& p = player();
    Animator& bar = *p.indicator;
    HoldBar(0.79f);
    ctx.Simulate(0.5);
    EXPECT_EQ(bar.TriggerCount("Max"), 0);
    HoldBar(0.9f);
    ctx.Step();
    EXPECT_EQ(bar.TriggerCount("Max"), 1);
    EXPECT_TRUE(p.max);
    ctx.Simulate(1.0);
    // 0.3 s of pulse, and the next one on the frame after: 19 frames apart.
    EXPECT_EQ(bar.TriggerCount("Max"), 1 + 60 / 19);
    HoldBar(0.5f);
    ctx.Simulate(0.4);
    EXPECT_FALSE(p.max);
    int settled = bar.TriggerCount("Max");
    ctx.Simulate(0.6);
    EXPECT_EQ(bar.TriggerCount("Max"), settled);
}

TEST_F(PlayerTest, RunsToItsTargetWithRightAndYawAndStopsForTheRangeCircle) {
    Player& p = player();
    p.SetBar(false);
    p.rangeCircle->SetBool("Show", false);  // as the match does after a point
    ctx.Step();
    Transform& t = p.transform();
    Animator& a = *p.anim;
    Vector3 start = t.position();

    // No target yet: nothing moves and nothing is written.
    ctx.Simulate(0.3);
    EXPECT_EQ(t.position(), start);
    EXPECT_FALSE(a.GetBool("Moving"));

    p.SetTarget({start.x - 2.f, 0.f, start.z});
    ctx.Step();
    EXPECT_TRUE(p.moving);
    EXPECT_TRUE(a.GetBool("Moving"));
    EXPECT_TRUE(a.GetBool("Right"));  // toward -x
    EXPECT_EQ(p.rotation, -90.f);
    EXPECT_NEAR(start.x - t.position().x, p.speed * dt(), 1e-5f);
    EXPECT_TRUE(p.moveParticles->IsPlaying());

    // A ball comes into range: the character stops at once and waits.
    ctx.Simulate(0.2);
    gm().Serve();
    Ball* b = gm().ballScript.get();
    b->rb->isKinematic = true;
    b->transform().SetPosition(t.position() + Vector3{0.f, 0.5f, 0.5f});
    ctx.Step();  // the range check runs after this frame's movement
    EXPECT_TRUE(p.circleShown());
    ctx.Step();
    EXPECT_FALSE(p.moving);
    EXPECT_FALSE(a.GetBool("Moving"));
    EXPECT_EQ(p.rotation, 180.f);
    EXPECT_FALSE(p.moveParticles->IsPlaying());
    Vector3 held = t.position();
    ctx.Simulate(0.3);
    EXPECT_EQ(t.position(), held);

    // Out of range again: it runs on and arrives, facing the net.
    b->transform().SetPosition({0.f, 0.5f, -2.f});
    ctx.Simulate(2.0);
    EXPECT_FALSE(p.circleShown());
    EXPECT_NEAR(t.position().x, start.x - 2.f, 0.1f);  // within the dead zone
    EXPECT_FALSE(p.moving);
    EXPECT_TRUE(a.GetBool("Right"));  // kept from the last run
    EXPECT_NEAR(Quaternion::Angle(t.rotation(), Quaternion::Euler(0.f, 180.f, 0.f)), 0.f, 0.5f);

    // Toward +x the yaw is 91.
    p.SetTarget({start.x + 1.f, 0.f, start.z});
    ctx.Step();
    EXPECT_FALSE(a.GetBool("Right"));
    EXPECT_EQ(p.rotation, 91.f);
}

TEST_F(PlayerTest, RangeCircleFollowsTheBallAndTheSwipeHintShowsForThreeRallyBalls) {
    Player& p = player();
    Animator& hint = *p.swipeLabel;
    // The serve: shown with no ball at all, and no hint for it.
    EXPECT_TRUE(p.circleShown());
    EXPECT_EQ(hint.TriggerCount("Play"), 0);
    p.SetBar(false);
    ctx.Step();  // no ball, no bar: the circle keeps its state
    EXPECT_TRUE(p.circleShown());

    gm().Serve();
    Ball* b = gm().ballScript.get();
    b->rb->isKinematic = true;
    Vector3 me = p.transform().position();
    struct Step {
        float dz;
        bool inactive, shown;
    };
    const Step steps[] = {
        {p.ballRange + 0.1f, false, false},
        {p.ballRange - 0.05f, false, true},
        {3.f, false, false},
        {-0.5f, false, true},
        {4.f, false, false},
        {0.2f, true, false},
        {0.2f, false, true},
        {5.f, false, false},
        {0.1f, false, true},
    };
    for (const Step& s : steps) {
        b->inactive = s.inactive;
        b->transform().SetPosition(me + Vector3{0.f, 0.5f, s.dz});
        ctx.Step();
        EXPECT_EQ(p.circleShown(), s.shown) << s.dz;
    }
    EXPECT_EQ(hint.TriggerCount("Play"), 3);  // four appearances, the hint for three
    EXPECT_EQ(p.swipeLabelCount, 3);

    // Not in a scene where "Match" is set.
    MatchContext later;
    later.engine().prefs().SetInt("Match", 2);
    later.Step();
    Player& q = *later.gm->player;
    q.SetBar(false);
    later.Step();
    later.gm->Serve();
    Ball* c = later.gm->ballScript.get();
    c->rb->isKinematic = true;
    c->transform().SetPosition(q.transform().position() + Vector3{0.f, 0.5f, 0.3f});
    later.Step();
    EXPECT_TRUE(q.circleShown());
    EXPECT_EQ(q.swipeLabel->TriggerCount("Play"), 0);
}

TEST_F(PlayerTest, StartUpHidesTheGamePanelAndNamesTheTournament) {
    Player& p = player();
    EXPECT_TRUE(p.manager);
    EXPECT_FALSE(p.gamePanel->activeSelf());
    EXPECT_GE(p.powerbarSpeed, p.powerbarSpeedMin);
    EXPECT_LE(p.powerbarSpeed, p.powerbarSpeedMax);

    // With score texts the label reads the next tournament; without them it is left alone.
    for (bool withScore : {true, false}) {
        SCOPED_TRACE(withScore);
        MatchContext m;
        m.engine().prefs().SetInt("Tournament", 4);
        SceneObject* texts = CreateObject("Scores");
        SceneObject* label = CreateObject("Match label");
        label->AddComponent<Label>()->text = "as made";
        Player& q = *m.gm->player;
        q.scoreTexts = withScore ? texts : nullptr;
        q.matchLabel = label;
        m.Step();
        EXPECT_EQ(label->GetComponent<Label>()->text, withScore ? "Tournament #5" : "as made");
        EXPECT_EQ(texts->activeSelf(), !withScore);
    }
}

TEST_F(PlayerTest, HeadLooksAtTheOpponentEveryLateTick) {
    Player& p = player();
    Transform& head = *p.head;
    opponent().transform().SetPosition({1.5f, 0.f, -3.6f});
    ctx.Step();
    Vector3 to = (p.lookAt->position() - head.position()).Normalized();
    EXPECT_NEAR(Vector3::Dot(head.forward(), to), 1.f, 1e-4f);
}

// The shipped match scene names the tournament on its start screen, where the
// score will be, and swaps the name for the score at the first stroke.
TEST(PlayerScene, ShippedStartScreenNamesTheTournamentUntilTheFirstStroke) {
    MatchContext m;
    rally_test::Finger finger(m);
    m.engine().prefs().SetInt("Tournament", 2);
    m.Step();
    Player& p = *m.gm->player;
    ASSERT_TRUE(p.matchLabel && p.scoreTexts);
    Label* label = p.matchLabel->GetComponent<Label>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text, "Tournament #3");
    EXPECT_TRUE(p.matchLabel->activeInHierarchy());
    EXPECT_FALSE(p.scoreTexts->activeSelf());

    rally_test::HoldBar(p, 0.5f);
    finger.Swipe(0, 100);
    EXPECT_FALSE(p.matchLabel->activeSelf());
    EXPECT_TRUE(p.scoreTexts->activeSelf());
}
