// The player's strokes: the swipe gesture, the serve and its power, the rally
// return, the lock-out and the fire ball.
#include <algorithm>
#include <cmath>
#include <string>

#include "rally_fixture.h"

using namespace eng;
using namespace match;
using rally_test::Finger;
using rally_test::HoldBar;
using rally_test::IncomingBall;
using rally_test::MatchContext;
using rally_test::RallyFixture;

namespace {

class RallyTest : public RallyFixture {};

float Horizontal(Vector3 v) { return std::sqrt(v.x * v.x + v.z * v.z); }

// Steps until the served ball is launched; returns its velocity then, and the time.
Vector3 Launch(MatchContext& m, Ball& b, double& at) {
    for (int i = 0; i < 60; ++i) {
        m.Step();
        if (Horizontal(b.rb->velocity()) > 0.5f) {
            at = m.engine().time().time;
            return b.rb->velocity();
        }
    }
    at = -1;
    return {};
}

}  // namespace

TEST_F(RallyTest, ServePowerIsTheFillAtTouchDownNotAtTheStroke) {
    Player& p = player();
    CameraMovement& cam = *p.cameraMovement;
    float zoomedIn = cam.height;
    p.SetFillAmount(0.4f);
    p.delta = 1.f;
    p.powerbarSpeed = 1.2f;
    finger.Touch(540, 300);
    float atDown = p.lastFillAmount;
    EXPECT_NEAR(atDown, p.fillAmount(), 1e-6f);
    finger.Touch(540, 340);
    EXPECT_FALSE(gm().ballScript);  // 40 px: not yet
    finger.Touch(540, 380);         // 80 px: struck
    double struck = now();
    float atStroke = p.fillAmount();
    EXPECT_GT(atStroke, atDown + 0.01f);  // the bar kept rising in between
    ASSERT_TRUE(gm().ballScript);
    EXPECT_FALSE(p.showBar);
    EXPECT_NEAR(cam.height, zoomedIn / cam.zoomHeightMultiplier, 1e-4f);
    finger.Release();

    Ball& b = *gm().ballScript;
    EXPECT_TRUE(b.playerHit);
    double launched = 0;
    Vector3 v = Launch(ctx, b, launched);
    // The player stands on the ground and aims at the ground: the direction is level.
    EXPECT_NEAR(Horizontal(v), p.force * (0.8f + 0.3f * atDown), 1e-3f);
    EXPECT_NEAR(v.y, p.upForce, 1e-3f);
    EXPECT_GE(launched - struck, Player::kServeDelay - 1e-6);
    EXPECT_LE(launched - struck, Player::kServeDelay + dt() + 1e-6);
    ctx.Step();
    EXPECT_FALSE(p.indicator->GetBool("Active"));
}

TEST(RallyServe, AnimationAndDiamondBoundaries) {
    struct Case {
        float fill;
        bool bonus;
        const char* animation;
        int diamonds;
    };
    const Case cases[] = {
        {0.8f, false, "Serve", 0},         {0.81f, false, "Power serve", 0}, {0.95f, false, "Power serve", 0},
        {0.951f, false, "Power serve", 1}, {0.99f, true, "Power serve", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fill << (c.bonus ? " bonus" : ""));
        MatchContext m;
        Finger f(m);
        m.gm->bonus = c.bonus;
        m.Step();
        Player& p = *m.gm->player;
        HoldBar(p, c.fill);
        f.Swipe(0, 100);
        ASSERT_TRUE(m.gm->ballScript);
        m.Simulate(0.4);
        Animator& a = *p.anim;
        EXPECT_EQ(a.TriggerCount(c.animation), 1);
        EXPECT_EQ(a.TriggerCount("Serve") + a.TriggerCount("Power serve"), 1);
        EXPECT_EQ(m.engine().prefs().GetInt("Diamonds"), c.diamonds);
        EXPECT_EQ(p.diamondEffect->TriggerCount("Play"), c.diamonds);
        // The praise for that fill is up.
        EncouragingText& praise = *p.encouragingTexts;
        int band = praise.BandFor(c.fill);
        ASSERT_GE(band, 0);
        const auto& words = praise.states[static_cast<std::size_t>(band)].texts;
        EXPECT_NE(std::find(words.begin(), words.end(), praise.label->text), words.end()) << praise.label->text;
        EXPECT_TRUE(praise.anim->GetBool("Show"));
    }
}

TEST_F(RallyTest, CancelledTouchLeavesTheBallsFlightAsItIsAndAServeAlone) {
    // The ball falls toward the court in front of the player; the finger goes
    // down before the bounce and is lifted, short of a swipe, after it.
    Ball* b = IncomingBall(ctx, {0.f, 0.35f, 0.6f}, {0.f, -2.5f, -0.5f});
    Player& p = player();
    finger.Touch(540, 300);
    ASSERT_TRUE(p.canShoot);
    EXPECT_EQ(p.lastFillAmount, -1.f);
    Vector3 atDown = b->rb->velocity();
    ASSERT_LT(atDown.y, 0.f);
    float y = 300.f;
    for (int i = 0; i < 12 && b->rb->velocity().y <= 0.f; ++i) finger.Touch(540, y += 2.f);
    ASSERT_GT(b->rb->velocity().y, 0.f) << "the ball has bounced";
    ASSERT_TRUE(p.canShoot);
    Vector3 rising = b->rb->velocity();
    finger.Release();
    EXPECT_FALSE(p.canShoot);
    EXPECT_FALSE(b->playerHit);
    // Still rising, slowed only by gravity over the one frame.
    Vector3 after = b->rb->velocity();
    EXPECT_GT(after.y, 0.f);
    EXPECT_LE(after.y, rising.y + 1e-4f);
    EXPECT_GT(after.y, rising.y - 0.5f);
    EXPECT_NEAR(after.z, rising.z, 0.05f);
    EXPECT_NE(after, atDown);

    // During a serve a short touch changes nothing else: no ball, the bar swings on.
    MatchContext m;
    Finger f(m);
    m.Step();
    Player& q = *m.gm->player;
    f.Touch(540, 300);
    EXPECT_GE(q.lastFillAmount, 0.f);
    f.Touch(550, 310);
    f.Release();
    EXPECT_FALSE(m.gm->ballScript);
    EXPECT_TRUE(q.showBar);
    float fill = q.fillAmount();
    m.Step();
    EXPECT_NE(q.fillAmount(), fill);
}

TEST_F(RallyTest, SwipesWhilePausedAreThePanelsNotStrokes) {
    Player& p = player();
    ASSERT_TRUE(p.showBar);
    // A swipe on the shown panel, frozen and not yet frozen.
    for (double wait : {0.1, 0.5}) {
        SCOPED_TRACE(wait);
        gm().Pause();
        ctx.Simulate(wait);
        ASSERT_TRUE(gm().paused());
        finger.Swipe(0, 200, 3);
        EXPECT_FALSE(p.canShoot);
        gm().Pause();
        ctx.Simulate(1.0);
        EXPECT_FALSE(gm().ballScript) << "no serve once play resumes";
        EXPECT_TRUE(p.showBar);
    }
    // A touch already down when the panel comes up is spent.
    finger.Touch(540, 300);
    ASSERT_TRUE(p.canShoot);
    gm().Pause();
    finger.Touch(540, 350);
    finger.Touch(540, 500);
    EXPECT_FALSE(p.canShoot);
    finger.Release();
    gm().Pause();
    ctx.Simulate(1.0);
    EXPECT_FALSE(gm().ballScript);
    // After the pause a swipe serves as ever.
    finger.Swipe(0, 200, 3);
    EXPECT_TRUE(gm().ballScript);
}

TEST_F(RallyTest, TouchHeldPastMaxDragTimeIsCancelledOnTheFirstFramePastIt) {
    Ball* b = IncomingBall(ctx, {0.f, 0.6f, 0.5f}, {}, true);
    Player& p = player();
    finger.Touch(540, 300);
    ASSERT_TRUE(p.canShoot);
    double before = 0.0;
    float y = 300.f;
    for (int i = 0; i < 60 && p.canShoot; ++i) {
        before = now() - p.startTime;
        y += 2.f;  // the finger keeps moving, slowly
        finger.Touch(540, y);
    }
    ASSERT_FALSE(p.canShoot);
    EXPECT_LE(before, p.maxDragTime);
    EXPECT_GT(now() - p.startTime, p.maxDragTime);
    finger.Touch(540, y + 300.f);  // far now, but that touch is spent
    EXPECT_FALSE(b->playerHit);
}

TEST_F(RallyTest, TouchThatWentDownDuringTheLockOutIsNeverArmed) {
    Ball* b = IncomingBall(ctx, {0.f, 0.6f, 0.5f}, {}, true);
    Player& p = player();
    p.shoot = false;
    finger.Touch(540, 300);
    EXPECT_FALSE(p.canShoot);
    p.shoot = true;  // the lock-out ends mid-touch
    finger.Touch(540, 420);
    finger.Touch(540, 600);
    EXPECT_FALSE(p.canShoot);
    EXPECT_FALSE(b->playerHit);
    finger.Release();
    // A fresh touch strikes, and locks touches out for 0.7 s.
    finger.Swipe(0, 100);
    EXPECT_TRUE(b->playerHit);
    EXPECT_FALSE(p.shoot);
    ctx.Simulate(Player::kLockOut - 0.05);
    EXPECT_FALSE(p.shoot);
    ctx.Simulate(0.1);
    EXPECT_TRUE(p.shoot);
}

TEST(RallyAim, SwipeTravelAimsAndClampsAtTheOpponentsDepth) {
    struct Case {
        const char* what;
        float dx, dy, playerX;
        float aim;  // NAN: -dx * swipeSensitivity
    };
    const Case cases[] = {
        {"vertical swipe: the centre line, wherever we stand", 0, 100, 1.f, 0.f},
        {"toward screen right aims at -x", 40, 100, 0.f, NAN},
        {"toward screen left aims at +x", -40, 100, 0.f, NAN},
        {"long swipe right: the side line", 500, 20, 0.f, -1.f},
        {"long swipe left: the other side line", -500, 20, -0.5f, 1.f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MatchContext m;
        Finger f(m);
        m.Step();
        Player& p = *m.gm->player;
        Opponent& o = *m.gm->opponent;
        p.transform().SetPosition({c.playerX, 0.f, p.transform().position().z});
        Ball* b = IncomingBall(m, {0.f, 0.6f, 0.5f}, {}, true);
        f.Touch(540, 300);
        f.Touch(540 + c.dx, 300 + c.dy);  // read before the next physics step
        ASSERT_TRUE(b->playerHit);
        float want = std::isnan(c.aim) ? -c.dx * p.swipeSensitivity : c.aim * p.moveRange;
        Vector3 aim{want, 0.f, o.transform().position().z};
        EXPECT_NEAR(o.target.x, aim.x, 1e-4f);
        EXPECT_EQ(o.target.y, 0.f);
        EXPECT_EQ(o.target.z, aim.z);
        // The ball leaves along the line from us to the aim point, level, plus the lift.
        Vector3 dir = (aim - p.transform().position()).Normalized();
        Vector3 v = b->rb->velocity();
        EXPECT_NEAR(v.x, dir.x * p.force, 1e-3f);
        EXPECT_NEAR(v.z, dir.z * p.force, 1e-3f);
        EXPECT_NEAR(v.y, p.upForce, 1e-3f);
        EXPECT_FALSE(b->rb->isKinematic);
        EXPECT_NEAR(Vector3::Dot(p.arrowHolder->forward(), dir), 1.f, 1e-4f);
    }
}

TEST_F(RallyTest, RallyStrokeSoundsSwingsAndTheFirstStrokeStartsTheGame) {
    Player& p = player();
    CameraMovement& cam = *p.cameraMovement;
    EXPECT_FALSE(cam.enabled());
    EXPECT_FALSE(p.gamePanel->activeSelf());
    HoldBar(0.5f);
    finger.Swipe(0, 100);  // the serve is the first stroke
    EXPECT_TRUE(cam.enabled());
    EXPECT_TRUE(p.gamePanel->activeSelf());
    EXPECT_EQ(p.startPanel->TriggerCount("Hide"), 1);
    EXPECT_EQ(p.playerArrow->TriggerCount("Show"), 1);
    ctx.Simulate(1.0);

    Ball* b = IncomingBall(ctx, {0.f, 0.6f, 0.5f}, {}, true);
    AudioSource& hit = *p.hitAudio;
    hit.Stop();
    finger.Swipe(-30, 100);
    EXPECT_EQ(p.anim->TriggerCount("Hit right"), 1);
    EXPECT_TRUE(hit.IsPlaying());
    RandomPitch& rp = *p.randomPitch;
    EXPECT_GE(hit.pitch(), rp.min);
    EXPECT_LE(hit.pitch(), rp.max);
    EXPECT_TRUE(b->playerHit);
    EXPECT_EQ(p.startPanel->TriggerCount("Hide"), 1);  // only the first stroke
    EXPECT_EQ(p.playerArrow->TriggerCount("Show"), 2);
}

TEST_F(RallyTest, ComboDoneLightsTheBallAndIgnoresNone) {
    Player& p = player();
    p.ComboDone(nullptr);  // nothing to light
    EXPECT_FALSE(p.fireBallAudio->IsPlaying());
    gm().Serve();
    Ball& b = *gm().ballScript;
    ctx.Step();  // the ball's first run hides its flames
    p.ComboDone(&b);
    EXPECT_TRUE(b.burning());
    EXPECT_TRUE(p.fireBallAudio->IsPlaying());
}

TEST(RallyBonus, RacketBreaksWithOneTargetLeft) {
    // "Bonus max" 3: the level ends at 6 hits, so the racket goes at 5.
    for (int hits : {4, 5}) {
        SCOPED_TRACE(hits);
        MatchContext m;
        Finger f(m);
        m.engine().prefs().SetInt("Bonus max", 3);
        m.gm->bonus = true;
        m.Step();
        m.gm->bonusDiamonds = hits;
        Player& p = *m.gm->player;
        f.Swipe(0, 100);
        ASSERT_TRUE(m.gm->ballScript);
        EXPECT_EQ(p.racket->gameObject().activeSelf(), hits < 5);
        int pieces = 0;
        for (auto* r : m.engine().FindObjectsOfType<MeshRenderer>())
            pieces += r->transform().parent() && r->transform().parent()->gameObject().name() == "Broken racket";
        EXPECT_EQ(pieces > 0, hits >= 5);
    }
}
