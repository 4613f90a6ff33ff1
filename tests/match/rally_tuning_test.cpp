// The match scene's tuning: served and returned balls cross the net and land in
// court, a swipe to a side aims at that side line, reachable balls come back,
// wide ones are points, and a badly timed stroke goes long or into the net.
#include <cmath>
#include <string>

#include "match/opponent_rounds.h"
#include "platform/core/current.h"
#include "rally_fixture.h"

using namespace eng;
using namespace match;
using rally_test::Finger;
using rally_test::HoldBar;
using rally_test::MatchContext;

namespace {

constexpr float kNetTop = 0.4f;
constexpr float kSingles = 1.83f;

struct Flight {
    float netHeight = -1.f;  // the ball's centre as it crossed z = 0
    bool landed = false;
    Vector3 landing;  // the first bounce mark
};

// Follows the ball until its first bounce (or `seconds`).
Flight Follow(MatchContext& m, Ball& ball, double seconds = 2.5) {
    Ref<Ball> b = &ball;
    Flight f;
    Vector3 prev = ball.transform().position();
    for (int i = 0; i < seconds * 60 && b; ++i) {
        m.Step();
        if (!b) break;
        Vector3 q = b->transform().position();
        if ((prev.z < 0.f) != (q.z < 0.f) && f.netHeight < 0.f)
            f.netHeight = prev.y + (q.y - prev.y) * (0.f - prev.z) / (q.z - prev.z);
        prev = q;
        for (auto* r : m.engine().FindObjectsOfType<MeshRenderer>())
            if (r->gameObject().name() == "Bounce mark") {
                f.landed = true;
                f.landing = r->transform().position();
                return f;
            }
    }
    return f;
}

}  // namespace

TEST(RallyTuning, ServesCrossTheNetAndLandInCourtAndSideSwipesAimAtTheLines) {
    struct Case {
        float fill, dx;  // dx: swipe travel; screen right aims at -x
    };
    const Case cases[] = {{0.f, 0},     {0.5f, 0},   {0.85f, 0},   {1.f, 0},    {0.3f, 500},
                          {0.3f, -500}, {0.9f, 500}, {0.9f, -500}, {0.6f, 250}, {0.6f, -250}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "fill " << c.fill << " swipe " << c.dx);
        MatchContext m;
        Finger finger(m);
        m.Step();
        m.gm->opponent->SetEnabled(false);  // let it land
        HoldBar(*m.gm->player, c.fill);
        finger.Swipe(c.dx, 100);
        ASSERT_TRUE(m.gm->ballScript);
        Flight f = Follow(m, *m.gm->ballScript);
        EXPECT_GT(f.netHeight, kNetTop + 0.06f);
        ASSERT_TRUE(f.landed);
        EXPECT_LT(f.landing.z, 0.f);  // the opponent's end is at -z
        EXPECT_GE(f.landing.z, Ball::kFarLine);
        EXPECT_LE(std::fabs(f.landing.x), kSingles);
        // A full swipe to one side lands near that side line (screen right: -x).
        if (std::fabs(c.dx) > 400) {
            EXPECT_GT(std::fabs(f.landing.x), 1.2f);
            EXPECT_EQ((f.landing.x < 0.f), (c.dx > 0.f));
        }
    }
}

TEST(RallyTuning, ReturnsCrossTheNetAndLandInThePlayersCourt) {
    for (float ox : {-1.5f, 0.f, 1.5f})
        for (int seed = 1; seed <= 4; ++seed) {
            SCOPED_TRACE(testing::Message() << "opponent at " << ox << " seed " << seed);
            MatchContext m;
            m.engine().random().Seed(static_cast<std::uint64_t>(seed));
            m.Step();
            m.gm->player->SetBar(false);
            Opponent& o = *m.gm->opponent;
            o.transform().SetPosition({ox, 0.f, o.transform().position().z});
            m.Step();  // the hit point follows
            m.gm->Serve();
            Ball& b = *m.gm->ballScript;
            o.HitBall(false, nullptr);
            Flight f = Follow(m, b);
            EXPECT_GT(f.netHeight, kNetTop + 0.06f);
            ASSERT_TRUE(f.landed);
            EXPECT_GT(f.landing.z, 0.f);  // the player's end is at +z
            EXPECT_LE(f.landing.z, -Ball::kFarLine);
            EXPECT_LE(std::fabs(f.landing.x), kSingles);
        }
}

// Every round's opponent, as the rounds' data makes it, returns into the
// player's court: the quicker, harder rounds later in a run of tournaments too,
// from either side line across the court (the longest flights).
TEST(RallyTuning, EveryRoundsReturnsLandInThePlayersCourt) {
    std::size_t rounds = 0;
    {
        MatchContext probe;
        auto* table = probe.engine().FindObjectOfType<OpponentRounds>();
        ASSERT_NE(table, nullptr);
        rounds = table->rounds.size();
    }
    ASSERT_GE(rounds, 2u);
    for (std::size_t round = 0; round < rounds; ++round)
        for (float ox : {-1.5f, 1.5f})
            for (int seed = 1; seed <= 3; ++seed) {
                SCOPED_TRACE(testing::Message() << "round " << round << " opponent at " << ox << " seed " << seed);
                MatchContext m;
                const int r = static_cast<int>(round);
                Prefs::SetInt("Tournament", r / OpponentRounds::kRoundsPerTournament);
                Prefs::SetInt("Tournament Match Number", r % OpponentRounds::kRoundsPerTournament);
                ASSERT_TRUE(m.engine().LoadSceneNow("Match"));
                m.engine().random().Seed(static_cast<std::uint64_t>(seed));
                m.Step();
                GameManager* gm = m.engine().FindObjectOfType<GameManager>();
                ASSERT_NE(gm, nullptr);
                Opponent& o = *gm->opponent;
                const OpponentRound& want = m.engine().FindObjectOfType<OpponentRounds>()->rounds[round];
                ASSERT_EQ(o.speed, want.speed) << "the round's tuning is the one played";
                ASSERT_EQ(o.force, want.force);
                gm->player->SetBar(false);
                o.transform().SetPosition({ox, 0.f, o.transform().position().z});
                m.Step();  // the hit point follows
                gm->Serve();
                Ball& b = *gm->ballScript;
                o.HitBall(false, nullptr);
                Flight f = Follow(m, b);
                EXPECT_GT(f.netHeight, kNetTop + 0.06f);
                ASSERT_TRUE(f.landed);
                EXPECT_GT(f.landing.z, 0.f);
                EXPECT_LE(f.landing.z, -Ball::kFarLine);
                EXPECT_LE(std::fabs(f.landing.x), kSingles);
            }
}

TEST(RallyTuning, ReachableBallsComeBackWideOnesAreThePlayersPoint) {
    struct Case {
        float gap, height;
        bool returned;
    };
    const Case cases[] = {{0.f, 0.3f, true},    {1.f, 0.3f, true},   {-1.2f, 0.2f, true},
                          {1.45f, 0.3f, false}, {-2.f, 0.3f, false}, {2.5f, 0.2f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "gap " << c.gap);
        MatchContext m;
        m.Step();
        m.gm->player->SetBar(false);
        m.gm->Serve();
        Ball& b = *m.gm->ballScript;
        b.playerHit = true;
        b.transform().SetPosition({c.gap, c.height, -1.8f});
        b.rb->SetVelocity({0.f, 0.8f, -6.f});
        m.Simulate(0.4);
        EXPECT_EQ(!b.playerHit, c.returned);
        if (c.returned) {
            EXPECT_GT(b.rb->velocity().z, 0.f);
            EXPECT_EQ(m.gm->playerPoints + m.gm->opponentPoints, 0);
        } else {
            EXPECT_EQ(m.gm->playerPoints, 1);
            EXPECT_EQ(m.gm->opponentPoints, 0);
        }
    }
}

TEST(RallyTuning, BadlyTimedStrokesGoLongOrIntoTheNet) {
    struct Case {
        const char* what;
        float ahead, height;  // where the ball is struck, from the player
        const char* ends;     // "out", "net" or "returned"
    };
    const Case cases[] = {
        {"struck early and high: long", 1.1f, 1.05f, "out"},
        {"struck late and low, on the bounce behind us: into the net", -1.1f, 0.06f, "net"},
        {"struck well: the opponent gets it back", 0.3f, 0.35f, "returned"},
        {"struck late on the rise: back too", -0.7f, 0.4f, "returned"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MatchContext m;
        Finger finger(m);
        m.Step();
        Player& p = *m.gm->player;
        p.SetBar(false);
        m.Step();
        m.gm->Serve();
        Ref<Ball> b = m.gm->ballScript;
        b->playerHit = false;
        b->rb->isKinematic = true;
        b->transform().SetPosition(p.transform().position() + Vector3{0.f, c.height, -c.ahead});  // ahead: toward -z
        finger.Touch(540, 300);
        finger.Touch(540, 400);
        ASSERT_TRUE(b->playerHit);
        std::string ended = "none";
        for (int i = 0; i < 150 && ended == "none"; ++i) {
            int lost = m.gm->opponentPoints;
            Vector3 at = b ? b->transform().position() : Vector3{};
            m.Step();
            if (b && !b->playerHit)
                ended = "returned";
            else if (m.gm->opponentPoints > lost)
                ended = !b ? "out" : std::fabs(at.z) < 0.5f ? "net" : "lost";
            else if (m.gm->playerPoints > 0)
                ended = "won";
        }
        EXPECT_EQ(ended, c.ends);
    }
}
