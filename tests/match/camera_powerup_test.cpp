// The camera rig, power-ups, targets and random pushes.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/base/random.h"
#include "platform/kinds/render.h"
#include "rally_fixture.h"
#include "support/camera_view.h"
#include "support/match_context.h"

using namespace eng;
using namespace match;
using testing_support::MatchContext;
using testing_support::SceneContext;

namespace {

// Builds a scene that holds just a camera and a target. The camera's camTarget stays unset until a
// test sets it, so the same fixture serves both the following and the idle cases. The settings are
// round numbers the tests work their expected values from: 3 behind, 2 above, 5 degrees of yaw per
// unit of the target's x.
class CameraRigTest : public ::testing::Test {
protected:
    void SetUp() override {
        cam = ctx.engine().CreateObject("Cam")->AddComponent<CameraMovement>();
        target = ctx.engine().CreateObject("Target");
        cam->distance = 3;
        cam->height = 2;
        cam->smoothness = 0.2f;
        cam->rotationForce = 5;
        cam->zoomHeightMultiplier = 1.25f;
    }
    SceneContext ctx;
    CameraMovement* cam = nullptr;
    SceneObject* target = nullptr;
};

}  // namespace

TEST_F(CameraRigTest, NoTargetMeansNoMovementAndNoTilt) {
    cam->transform().SetPosition({1, 2, 3});
    cam->transform().SetEulerAngles({10, 0, 0});
    // A pitch of 10 lies below the intro's 37, so a second is ample for the tilt to show if it ran
    // without a target.
    ctx.Simulate(1);
    EXPECT_EQ(cam->transform().position(), (Vector3{1, 2, 3}));
    EXPECT_NEAR(cam->transform().eulerAngles().x, 10.f, 1e-3f);
}

TEST_F(CameraRigTest, IntroTiltReachesItsPitchOnceAndLeavesSteeperAlone) {
    cam->camTarget = &target->transform();
    cam->transform().SetLocalEulerAngles({30, 0, 0});
    double reached = -1;
    // Steps frame by frame to catch the time of arrival. From 30 to 37 degrees at 40 degrees a
    // second takes 7 / 40 = 0.175 s, and the check below allows one frame more.
    for (int i = 0; i < 30 && reached < 0; ++i) {
        ctx.Step();
        if (cam->transform().localEulerAngles().x >= 37.f) reached = ctx.engine().time().time;
    }
    EXPECT_GT(reached, 0);
    EXPECT_LE(reached, 0.175 + 1.0 / 60);
    ctx.Simulate(1);
    // The last tilting frame may overshoot by its own step, 40 / 60 of a degree, but a further
    // second must add nothing.
    EXPECT_LT(cam->transform().localEulerAngles().x, 37.f + 40.f / 60.f + 1e-3f);  // stopped there

    // Both starts count as steeper than 37: an Euler angle of -5 reads back as 355, so the tilt
    // must leave it where it is too.
    for (float start : {50.f, -5.f}) {
        cam->transform().SetLocalEulerAngles({start, 0, 0});
        ctx.Simulate(0.3);
        EXPECT_NEAR(cam->transform().localEulerAngles().x, start < 0 ? start + 360.f : start, 1e-2f) << start;
    }
}

TEST_F(CameraRigTest, FollowsBehindAndAboveWithYawFromTheTargetsX) {
    cam->camTarget = &target->transform();
    target->transform().SetPosition({2, 0.5f, -3});
    // A pitch of 40 is already past the intro's 37, which keeps the tilt out of this test.
    cam->transform().SetLocalEulerAngles({40, 0, 0});
    // The position is smoothed, so it needs time to settle. The goal is the target's x, its height
    // plus 2 (0.5 + 2 = 2.5) and its z minus the distance (-3 - 3 = -6).
    ctx.Simulate(3);
    Vector3 p = cam->transform().position();
    EXPECT_NEAR(p.x, 2.f, 1e-2f);
    EXPECT_NEAR(p.y, 2.5f, 1e-2f);
    EXPECT_NEAR(p.z, -6.f, 1e-2f);
    EXPECT_NEAR(cam->transform().eulerAngles().y, 360.f - 170.f, 1e-2f);  // 2 * 5 - 180
    EXPECT_NEAR(cam->transform().eulerAngles().x, 40.f, 1e-2f);

    // A court that lies toward +z turns the follow round to face it.
    cam->yawOffset = 180.f;
    // One frame is enough because the yaw is not eased as the position is: -170 + 180 gives 10 at
    // once.
    ctx.Step();
    EXPECT_NEAR(cam->transform().eulerAngles().y, 10.f, 1e-2f);
    EXPECT_GT(cam->transform().forward().z, 0.f);
}

TEST_F(CameraRigTest, ZoomInThenOutRestoresTheHeight) {
    cam->Zoom(true);
    EXPECT_FLOAT_EQ(cam->height, 2.5f);
    cam->Zoom(true);
    EXPECT_FLOAT_EQ(cam->height, 3.125f);
    // Zooming in multiplies the height by 1.25, from 2 to 2.5 to 3.125. The way back is compared
    // with a tolerance, since the float steps may not cancel exactly.
    cam->Zoom(false);
    cam->Zoom(false);
    EXPECT_NEAR(cam->height, 2.f, 1e-5f);
}

TEST_F(CameraRigTest, ShakeDisplacesWithoutResettingTheFollowVelocity) {
    cam->transform().SetPosition({0, 0, 0});
    // A shake of no duration must leave the camera in place, however large its second argument.
    cam->StartRoutine(cam->Shake(0.f, 1.f));
    ctx.Step();
    EXPECT_EQ(cam->transform().position(), Vector3::Zero());

    // The follow keeps its smoothing state in velocity. With no target nothing else writes it
    // here, so a changed value could come only from the shake.
    cam->velocity = {1, 2, 3};
    cam->StartRoutine(cam->Shake(0.1f, 0.5f));
    EXPECT_NE(cam->transform().position(), Vector3::Zero());  // first step at once
    ctx.Simulate(0.2);
    EXPECT_EQ(cam->velocity, (Vector3{1, 2, 3}));  // no target: nothing smooths it back
    Vector3 p = cam->transform().position();
    // Displacements may add up while the shake runs. The bound leaves room for eight of at most
    // 0.5 each along x, and 0.1 s is about six or seven frames.
    EXPECT_LE(std::fabs(p.x), 0.5f * 8);
}

TEST_F(CameraRigTest, SwitchHoldsTheNewTargetThenRestoresTheSmoothingASecondLater) {
    SceneObject* board = ctx.engine().CreateObject("Board");
    cam->camTarget = &target->transform();
    cam->SwitchTargetTemp(&board->transform(), 1.5f, 0.5f);
    EXPECT_EQ(cam->camTarget.get(), &board->transform());
    EXPECT_FLOAT_EQ(cam->smoothness, 0.5f);
    // Samples just before and just after the 1.5 s hold: 1.45 s here, then 1.55 s.
    ctx.Simulate(1.45);
    EXPECT_EQ(cam->camTarget.get(), &board->transform());
    ctx.Simulate(0.1);
    EXPECT_EQ(cam->camTarget.get(), &target->transform());
    // The target is back but the temporary smoothing stays for another second, so the return
    // journey is eased with it as well. The original value is due at 2.5 s, and the next check
    // falls at 2.55 s.
    EXPECT_FLOAT_EQ(cam->smoothness, 0.5f);
    ctx.Simulate(1.0);
    EXPECT_FLOAT_EQ(cam->smoothness, 0.2f);
}

TEST(Powerup, RollSucceedsOneInChanceAndOnlyOneIsOnTheCourt) {
    MatchContext m;
    m.Step();
    auto* spawner = m.engine().FindObjectOfType<PowerupBallSpawner>();
    ASSERT_NE(spawner, nullptr);
    spawner->chance = 4;
    int placed = 0;
    const int rolls = 4000;
    for (int i = 0; i < rolls; ++i) {
        spawner->RandomSpawn();
        if (SceneObject* p = spawner->ball.get()) {
            ++placed;
            // A power-up left on the court would block the next roll. The step lets the
            // destruction take effect, so that every roll starts with an empty court.
            m.engine().Destroy(p);
            m.Step();
        }
    }
    // One in 4 of 4000 rolls is 1000, give or take 125, which is over four standard deviations
    // (about 27 each).
    EXPECT_NEAR(placed, rolls / 4, rolls / 4 / 8);
    Vector3 centre = spawner->transform().position();
    spawner->chance = 1;
    spawner->RandomSpawn();
    SceneObject* first = spawner->ball.get();
    ASSERT_NE(first, nullptr);
    EXPECT_LE(std::fabs(first->transform().position().x - centre.x), spawner->range);
    EXPECT_EQ(first->transform().position().z, centre.z);
    // With a chance of 1 each of these rolls would succeed, so only the power-up already out can
    // hold them back.
    for (int i = 0; i < 10; ++i) spawner->RandomSpawn();
    m.Step();
    int onCourt = 0;
    // Counts only this spawner's power-ups, whatever else the scene holds.
    for (auto* p : m.engine().FindObjectsOfType<PowerupBall>()) onCourt += p->spawner.get() == spawner;
    EXPECT_EQ(onCourt, 1);
}

TEST(Powerup, PlayerBallTakesItOpponentBallPassesThrough) {
    for (bool playerHit : {false, true}) {
        SCOPED_TRACE(playerHit);
        MatchContext m;
        m.Step();
        auto* spawner = m.engine().FindObjectOfType<PowerupBallSpawner>();
        spawner->chance = 1;
        spawner->RandomSpawn();
        // The reference turns false once its object is destroyed, which is how the check after the
        // flight tells taken from passed through.
        Ref<SceneObject> powerup = spawner->ball;
        ASSERT_TRUE(powerup);
        m.Step();
        m.gm->Serve();
        Ball* b = m.gm->ballScript.get();
        m.Step();
        // Set after the serve, so that it replaces whatever the serve left in the flag.
        b->playerHit = playerHit;
        Vector3 at = powerup->transform().position();
        // At 6 units a second the ball covers the 0.6 in 0.1 s. The 0.2 s simulated below
        // therefore carries it right through the power-up's place.
        b->transform().SetPosition(at + Vector3{0, 0, 0.6f});  // from the player's end, toward -z
        b->rb->isKinematic = false;
        b->rb->SetVelocity({0, 0, -6});
        m.Simulate(0.2);
        EXPECT_EQ(static_cast<bool>(powerup), !playerHit);
        EXPECT_EQ(b->burning(), playerHit);
    }
}

TEST(Powerup, TargetShattersAndRandomForcePushesOnce) {
    MatchContext m;
    SceneObject* o = m.engine().CreateObject("Target");
    auto* anim = o->AddComponent<Animator>();
    anim->SetController(m.engine().resources().Load<AnimatorController>("Animators/Target"));
    auto* t = o->AddComponent<Target>();
    t->anim = anim;
    t->brokenTarget = m.engine().resources().GetTemplate("Templates/Target shards");
    t->Hit();
    m.Simulate(0.1);
    EXPECT_EQ(anim->TriggerCount("Hit"), 1);
    auto pieces = m.engine().FindObjectsOfType<RandomForce>();
    // Hit puts the shards template into the scene, and the three pieces come from it. Each draws
    // its own force between 0.7 and 1.4 times 3, that is 2.1 to 4.2.
    ASSERT_EQ(pieces.size(), 3u);
    for (auto* p : pieces) {
        EXPECT_GE(p->force, 3.f * 0.7f);
        EXPECT_LE(p->force, 3.f * 1.4f);
        EXPECT_GT(p->GetComponent<Rigidbody>()->velocity().SqrMagnitude(), 0.f);
    }
}

namespace {
// Whether the main camera sees a world point in a window of `aspect` (width over
// height), with `margin` of the half-view to spare.
bool InView(eng::Vector3 world, float aspect, float margin = 0.02f) {
    // OnView fills in x and y, where 1 is the edge of the view, so they may be read only after it
    // has run; the order of the && terms sees to that. A margin of 0.02 accepts up to 0.98.
    float x = 0.f, y = 0.f;
    return testing_support::OnView(world, aspect, x, y) && std::fabs(x) <= 1.f - margin && std::fabs(y) <= 1.f - margin;
}
}  // namespace

// The shipped camera holds its start pose over the start screen, tilts in to 37
// degrees at the first stroke, and then frames the court by its height and
// distance: the far line's corners, the net's posts and both characters in a
// portrait and a landscape window, and -x on the screen's right.
TEST(MatchCamera, ShippedCameraTiltsInAtTheFirstStrokeAndFramesTheCourt) {
    MatchContext m;
    rally_test::Finger finger(m);
    m.Step();
    CameraMovement* cam = m.gm->cameraMovement.get();
    ASSERT_NE(cam, nullptr);
    const float start = cam->transform().localEulerAngles().x;
    EXPECT_LT(start, CameraMovement::kIntroPitch);
    m.Simulate(0.5);
    EXPECT_EQ(cam->transform().localEulerAngles().x, start);  // disabled over the start screen

    rally_test::HoldBar(*m.gm->player, 0.5f);
    m.gm->opponent->SetEnabled(false);  // no return: the player stays where it serves from
    finger.Swipe(0, 100);
    EXPECT_TRUE(cam->enabled());
    // The time is worked out from the camera's own constants, so a retuned pitch or speed needs no
    // change here. The extra 0.05 s is about three frames of slack.
    m.Simulate((CameraMovement::kIntroPitch - start) / CameraMovement::kIntroTiltSpeed + 0.05);
    EXPECT_GE(cam->transform().localEulerAngles().x, CameraMovement::kIntroPitch);
    m.Simulate(1.0);  // settled, and the point not yet over
    EXPECT_LT(cam->transform().localEulerAngles().x, CameraMovement::kIntroPitch + 1.f);
    EXPECT_EQ(cam->camTarget.get(), &m.gm->player->transform());

    const eng::Vector3 player = m.gm->player->transform().position(), opponent = m.gm->opponent->transform().position();
    // The portrait window is about 0.56 wide per unit of height and the landscape one about 1.78,
    // so the sideways fit is tightest in the first.
    for (float aspect : {540.f / 960.f, 1280.f / 720.f}) {
        SCOPED_TRACE(aspect);
        for (float x : {-1.83f, 1.83f}) EXPECT_TRUE(InView({x, 0.f, Ball::kFarLine}, aspect)) << x;
        for (float x : {-2.1f, 2.1f}) EXPECT_TRUE(InView({x, 0.4f, 0.f}, aspect)) << x;
        for (eng::Vector3 c : {player, opponent}) {
            EXPECT_TRUE(InView(c, aspect));
            // Checks a point 1.7 above the character's origin too, so that the figure's height is
            // in view and not just its base.
            EXPECT_TRUE(InView(c + eng::Vector3{0.f, 1.7f, 0.f}, aspect));
        }
    }
    // Seen from behind the player, -x lies on the screen's right.
    const eng::Transform& t = eng::Camera::Main()->transform();
    // The camera's right axis must point within about 26 degrees of -x, the angle whose cosine is
    // 0.9.
    EXPECT_LT((t.rotation() * eng::Vector3::Right()).x, -0.9f);
}
