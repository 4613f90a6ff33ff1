// The opponent: its reach, the cool-down, fire balls, bonus targets, the return
// itself and its running.
#include <cmath>

#include "rally_fixture.h"

using namespace eng;
using namespace match;
using rally_test::MatchContext;
using rally_test::RallyFixture;

namespace {

// Drives the opponent's trigger handler by hand: a served ball is placed beside the opponent and
// its collider passed straight to the handler, so a test decides when and how often a ball enters
// its reach. The entry handles the swing, cool-down and bonus targets; HitBall, also called
// directly, launches the ball. Tests that count animator triggers step a frame after each entry,
// and a ball must be marked as player-struck again before it can be returned a second time.
class OpponentTest : public RallyFixture {
protected:
    // A player-struck ball `gap` to the side of the opponent, held still clear of
    // every volume, so only the entries the test makes count.
    Ball& Arriving(float gap) {
        // Serving comes first because it creates the ball that ballScript points to.
        gm().Serve();
        Ball& b = *gm().ballScript;
        Vector3 o = opponent().transform().position();
        b.rb->isKinematic = true;
        b.transform().SetPosition({o.x + gap, 1.5f, o.z + 0.6f});  // on the player's side of it
        b.playerHit = true;
        return b;
    }
    void Enter(Ball& b) { opponent().OnTriggerEntry(*b.GetComponent<Collider>()); }
};

}  // namespace

// The reach includes its bound: a sideways gap of 1.3 is returned, 1.31 is not, on either side.
TEST_F(OpponentTest, ReturnsUpToAGapOfOnePointThreeAndNoFurther) {
    struct Case {
        float gap;
        bool returned;
    };
    const Case cases[] = {{0.f, true}, {1.3f, true}, {-1.3f, true}, {1.31f, false}, {-1.31f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gap);
        // A fresh match for each case, since a return sets justHit and the cool-down would swallow
        // the next case's entry.
        MatchContext m;
        m.Step();
        Opponent& o = *m.gm->opponent;
        Player& p = *m.gm->player;
        m.gm->Serve();
        Ball& b = *m.gm->ballScript;
        b.playerHit = true;
        // The gap is used as the ball's x itself, which relies on the opponent standing at x = 0
        // at the start.
        b.transform().SetPosition({c.gap, 0.3f, -3.f});
        Vector3 before = b.rb->velocity();
        Vector3 playerTarget = p.target;
        o.OnTriggerEntry(*b.GetComponent<Collider>());
        EXPECT_EQ(o.justHit, c.returned);
        EXPECT_EQ(b.playerHit, !c.returned);
        if (c.returned) {
            EXPECT_TRUE(o.anim->GetTrigger("Hit right"));
            // From the hit point toward the player's depth, where the player now runs.
            EXPECT_EQ(b.transform().position(), o.servePoint->position());
            // The aim's x varies within moveRange, so the test reads back the target the player
            // was given and works out the expected velocity from it. The direction runs from the
            // opponent's own position, not from the hit point where the ball starts.
            Vector3 aim = p.target;
            EXPECT_EQ(aim.y, 0.f);
            EXPECT_EQ(aim.z, p.transform().position().z);
            EXPECT_LE(std::fabs(aim.x), o.moveRange);
            Vector3 dir = (aim - o.transform().position()).Normalized();
            EXPECT_EQ(b.rb->velocity(), (dir * o.force + Vector3{0.f, o.upForce, 0.f}));
        } else {
            EXPECT_EQ(b.rb->velocity(), before);
            EXPECT_EQ(p.target, playerTarget);
        }
    }
}

TEST_F(OpponentTest, WideBallGetsAnAirSwingAboutHalfTheTime) {
    Ball& b = Arriving(-1.31f);
    const int balls = 400;
    for (int i = 0; i < balls; ++i) {
        Enter(b);
        ctx.Step();  // one entry a frame: a trigger set twice before it is taken counts once
    }
    // For 400 even chances the standard deviation is sqrt(400 * 0.5 * 0.5) = 10, so the band of
    // 140 to 260 is six deviations either way and a chance failure is very unlikely.
    int swings = opponent().anim->TriggerCount("Hit right");
    EXPECT_GT(swings, balls / 2 - 60);
    EXPECT_LT(swings, balls / 2 + 60);
    // An air swing must not start the cool-down, or the later entries would be ignored and the
    // count would fall far short of half.
    EXPECT_FALSE(opponent().justHit);
    EXPECT_TRUE(b.playerHit);
}

TEST_F(OpponentTest, SecondEntryWithinTheCoolDownIsIgnored) {
    Ball& b = Arriving(0.2f);
    Enter(b);
    ASSERT_FALSE(b.playerHit);
    ASSERT_TRUE(opponent().justHit);
    ctx.Simulate(0.5);
    // The return cleared this flag. Unless it is set again, the second entry would be refused for
    // that reason and would prove nothing about the cool-down.
    b.playerHit = true;
    Vector3 v = b.rb->velocity();
    Enter(b);
    EXPECT_TRUE(b.playerHit);  // ignored
    EXPECT_EQ(b.rb->velocity(), v);
    // 0.5 + 0.55 = 1.05 s since the return, so the cool-down ends somewhere between those two
    // checks.
    ctx.Simulate(0.55);
    EXPECT_FALSE(opponent().justHit);
    Enter(b);
    EXPECT_FALSE(b.playerHit);  // returned again
}

TEST_F(OpponentTest, FireBallFliesOnButTheOpponentStillSwingsSoundsAndCoolsDown) {
    Ball& b = Arriving(0.f);
    ctx.Step();  // its first run hides the flames
    b.Flames();
    AudioSource& hit = *opponent().hitAudio;
    // Silenced first, so that a playing source afterwards can only come from this entry.
    hit.Stop();
    Vector3 at = b.transform().position(), v = b.rb->velocity();
    Enter(b);
    EXPECT_TRUE(b.playerHit);
    EXPECT_EQ(b.transform().position(), at);
    EXPECT_EQ(b.rb->velocity(), v);
    EXPECT_TRUE(opponent().justHit);
    EXPECT_TRUE(hit.IsPlaying());
    ctx.Step();
    EXPECT_EQ(opponent().anim->TriggerCount("Hit right"), 1);

    // The opponent's own serve launches a burning ball all the same.
    opponent().justHit = false;
    // Called directly, so the entry's handling of burning balls plays no part here.
    opponent().HitBall(true, gm().opponentSpawnPos);
    EXPECT_FALSE(b.playerHit);
    EXPECT_EQ(b.transform().position(), gm().opponentSpawnPos->position());
}

TEST_F(OpponentTest, BonusTargetOnTheOpponentScoresWithEveryReturnEvenAFireBall) {
    // Hangs a target under the opponent with its own animator, so hits on each target are counted
    // apart.
    auto addTarget = [&](bool active) {
        SceneObject* t = CreateObject("Target", &opponent().transform());
        auto* a = t->AddComponent<Animator>();
        a->SetController(ctx.engine().resources().Load<AnimatorController>("Animators/Target"));
        auto* target = t->AddComponent<Target>();
        target->anim = a;
        t->SetActive(active);
        return target;
    };
    Target* hidden = addTarget(false);
    Ball& b = Arriving(0.f);
    Enter(b);
    ctx.Step();
    EXPECT_EQ(gm().bonusDiamonds, 0);  // a target on an inactive child does not count
    EXPECT_EQ(hidden->anim->TriggerCount("Hit"), 0);

    Target* shown = addTarget(true);
    // Outlasts the cool-down of the previous return, as does the same wait below.
    ctx.Simulate(1.1);
    b.playerHit = true;
    Enter(b);
    ctx.Step();
    // The hidden target is still attached, so exactly 1 shows that it adds nothing beside the
    // active one.
    EXPECT_EQ(gm().bonusDiamonds, 1);
    EXPECT_EQ(shown->anim->TriggerCount("Hit"), 1);

    ctx.Simulate(1.1);
    b.Flames();
    b.playerHit = true;
    Enter(b);
    ctx.Step();
    EXPECT_TRUE(b.playerHit);  // not returned
    EXPECT_EQ(gm().bonusDiamonds, 2);
}

TEST_F(OpponentTest, ReturnWithNoRangeAimsAtTheCentreAndCanStartFromASpawnPoint) {
    Opponent& o = opponent();
    // With no range the aim's x can only be 0, which makes the whole launch velocity predictable.
    o.moveRange = 0.f;
    Ball& b = Arriving(0.f);
    SceneObject* spot = CreateObject("Spot");
    spot->transform().SetPosition({1.f, 1.2f, -3.3f});
    o.HitBall(false, &spot->transform());
    EXPECT_EQ(player().target.x, 0.f);
    EXPECT_EQ(b.transform().position(), spot->transform().position());
    // The ball starts at the spot, yet its direction is still taken from the opponent's position.
    Vector3 dir = (Vector3{0.f, 0.f, player().transform().position().z} - o.transform().position()).Normalized();
    EXPECT_EQ(b.rb->velocity(), (dir * o.force + Vector3{0.f, o.upForce, 0.f}));
}

TEST_F(OpponentTest, RunsAndTurnsFollowsTheBallOrKeepsItsYaw) {
    struct Case {
        const char* what;
        bool followBall, notRotating;
    };
    const Case cases[] = {{"runs to its target", false, false},
                          {"tracks the ball once the player has struck", true, false},
                          {"never turns", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MatchContext m;
        m.Step();
        Opponent& o = *m.gm->opponent;
        o.followBall = c.followBall;
        o.notRotating = c.notRotating;
        Transform& t = o.transform();
        // A yaw of 30 is neither the resting 0 nor the running 91, so both a turn and a kept yaw
        // show up.
        t.SetRotation(Quaternion::Euler(0.f, 30.f, 0.f));
        Quaternion yaw0 = t.rotation();
        Vector3 start = t.position();

        // No target: frozen, and no animator writes.
        m.Simulate(0.2);
        EXPECT_EQ(t.position(), start);
        EXPECT_FALSE(o.anim->GetBool("Moving"));

        m.gm->Serve();
        Ball& b = *m.gm->ballScript;
        b.rb->isKinematic = true;
        // The ball is at x = -1 and the target at x = 1.5, so the side the opponent moves to tells
        // which of them it follows.
        b.transform().SetPosition({-1.f, 1.f, 0.f});
        b.playerHit = false;
        o.SetTarget({1.5f, 0.f, start.z});
        m.Step();
        EXPECT_TRUE(o.moving);
        EXPECT_TRUE(o.anim->GetBool("Moving"));
        EXPECT_TRUE(o.anim->GetBool("Right"));  // toward +x
        EXPECT_EQ(o.rotation, 91.f);
        EXPECT_TRUE(o.moveParticles->IsPlaying());
        if (c.followBall) {
            EXPECT_EQ(t.position(), start);  // waits for the player's stroke
            b.playerHit = true;
            m.Step();
            EXPECT_LT(t.position().x, start.x);  // sideways toward the ball's x
            EXPECT_EQ(t.position().z, start.z);
        } else {
            EXPECT_GT(t.position().x, start.x);
        }
        if (c.notRotating)
            EXPECT_EQ(t.rotation(), yaw0);
        else
            EXPECT_GT(Quaternion::Angle(t.rotation(), yaw0), 1.f);
        // The hit point follows sideways at its own height and depth.
        Vector3 hp = o.servePoint->position();
        EXPECT_NEAR(hp.x, t.position().x, 1e-6f);
        EXPECT_NEAR(hp.y, o.serveStart.y, 1e-6f);
        EXPECT_NEAR(hp.z, o.serveStart.z, 1e-6f);

        // The ball-following case is left out: it heads for the held ball, not for the target set
        // above.
        if (!c.followBall) {
            m.Simulate(2.0);
            EXPECT_FALSE(o.moving);
            EXPECT_EQ(o.rotation, 0.f);
            EXPECT_FALSE(o.moveParticles->IsPlaying());
            EXPECT_TRUE(o.anim->GetBool("Right"));  // kept
        }
    }
}
