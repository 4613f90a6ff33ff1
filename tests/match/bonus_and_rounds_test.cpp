// The bonus level's cards and the opponent's strength by round, in the shipped
// scenes.
#include <gtest/gtest.h>

#include <string>

#include "match/bonus_cards.h"
#include "match/opponent_rounds.h"
#include "platform/core/current.h"
#include "platform/core/scene_data.h"
#include "support/match_context.h"

namespace {

using testing_support::MatchContext;

bool Shown(MatchContext& m, const std::string& path) {
    eng::SceneObject* o = m.Object(path);
    EXPECT_NE(o, nullptr) << path;
    return o && o->activeInHierarchy();
}

std::string Text(MatchContext& m, const std::string& path) {
    eng::SceneObject* o = m.Object(path);
    eng::Label* l = o ? o->GetComponent<eng::Label>() : nullptr;
    EXPECT_NE(l, nullptr) << path;
    return l ? l->text : "";
}

}  // namespace

TEST(BonusCards, TitleUntilTheServeACounterOfTheTargetsAndAnEndCardWithTheWinningsBeforeTheBoot) {
    MatchContext m("Bonus");
    ASSERT_TRUE(m.loaded);
    m.engine().prefs().SetInt("Diamonds", 10);
    ASSERT_NE(m.gm, nullptr);
    m.Step(2);
    EXPECT_TRUE(Shown(m, "Canvas/Bonus cards/Title card"));
    EXPECT_FALSE(Shown(m, "Canvas/Bonus cards/End card"));
    EXPECT_TRUE(Shown(m, "Canvas/Bonus cards/Counter"));
    EXPECT_EQ(Text(m, "Canvas/Bonus cards/Counter"), "DIAMONDS 0 OF 3");

    m.gm->Serve();  // the first ball is out: the title has said its piece
    m.Step();
    EXPECT_FALSE(Shown(m, "Canvas/Bonus cards/Title card"));

    m.gm->AddBonus();
    m.Step(20);
    EXPECT_EQ(Text(m, "Canvas/Bonus cards/Counter"), "DIAMONDS 1 OF 3");
    m.gm->AddBonus();
    m.gm->AddBonus();  // the last target: the level is over
    m.Step();
    EXPECT_TRUE(Shown(m, "Canvas/Bonus cards/End card"));
    EXPECT_FALSE(Shown(m, "Canvas/Bonus cards/Counter"));
    EXPECT_EQ(Text(m, "Canvas/Bonus cards/End card/Won"), "+3 DIAMONDS");
    EXPECT_EQ(Text(m, "Canvas/Bonus cards/End card/Balance"), "YOU HAVE 13 DIAMONDS");

    // The ball still in play scores no more while the card is read.
    ASSERT_NE(m.gm->ballScript.get(), nullptr);
    EXPECT_TRUE(m.gm->ballScript->inactive);
    // Long enough to read before the boot scene comes back.
    m.Simulate(2.5);
    EXPECT_EQ(m.engine().activeSceneName(), "Bonus");
    EXPECT_TRUE(Shown(m, "Canvas/Bonus cards/End card"));
    m.Simulate(1.5);
    EXPECT_NE(m.engine().activeSceneName(), "Bonus");
}

TEST(BonusCards, AMissedFirstBallStillEndsOnTheCardSayingNothingWasWon) {
    MatchContext m("Bonus");
    ASSERT_TRUE(m.loaded);
    m.Step(2);
    m.gm->Serve();
    m.gm->LosePoint();
    m.Step();
    EXPECT_TRUE(Shown(m, "Canvas/Bonus cards/End card"));
    EXPECT_EQ(Text(m, "Canvas/Bonus cards/End card/Won"), "NO DIAMONDS THIS TIME");
}

// Rounds won so far (tournaments times three plus the round) pick the entry.
TEST(OpponentRounds, EachRoundWonPlaysTheNextEntryAndTheLastOneHolds) {
    struct Case {
        int tournament, round, entry;
    };
    const Case cases[] = {{0, 0, 0}, {0, 2, 2}, {1, 0, 3}, {1, 2, 5}, {4, 1, 5}};
    float firstSpeed = 0.f, lastSpeed = 0.f;
    for (const Case& c : cases) {
        SCOPED_TRACE("tournament " + std::to_string(c.tournament) + " round " + std::to_string(c.round));
        MatchContext m;
        ASSERT_TRUE(m.loaded);
        m.engine().prefs().SetInt("Tournament", c.tournament);
        m.engine().prefs().SetInt("Tournament Match Number", c.round);
        m.Step(2);
        auto* rounds = m.engine().FindObjectOfType<match::OpponentRounds>();
        ASSERT_NE(rounds, nullptr);
        ASSERT_EQ(rounds->rounds.size(), 6u);
        const match::OpponentRound& want = rounds->rounds[static_cast<std::size_t>(c.entry)];
        match::Opponent& o = *m.gm->opponent;
        EXPECT_FLOAT_EQ(o.speed, want.speed);
        EXPECT_FLOAT_EQ(o.force, want.force);
        EXPECT_FLOAT_EQ(o.upForce, want.upForce);
        EXPECT_FLOAT_EQ(o.moveRange, want.moveRange);
        if (c.entry == 0) firstSpeed = o.speed;
        if (c.entry == 5) lastSpeed = o.speed;
    }
    // Later rounds are harder: a quicker opponent.
    EXPECT_GT(lastSpeed, firstSpeed);
}

TEST(OpponentRounds, TheBonusLevelsTargetKeepsItsOwnTuning) {
    MatchContext m("Bonus");
    ASSERT_TRUE(m.loaded);
    m.engine().prefs().SetInt("Tournament", 3);
    m.Step(2);
    ASSERT_NE(m.gm, nullptr);
    const match::Opponent& o = *m.gm->opponent;
    // As the bonus level's own opponent has it, whatever round the tournament is in.
    const auto file = eng::ReadJsonFile(std::string(TENNIS_ASSETS) + "/scenes/Bonus.json");
    const auto& fields = file["add"][1]["object"]["components"][0];
    ASSERT_EQ(fields.value("type", ""), "Opponent");
    EXPECT_FLOAT_EQ(o.speed, fields.value("speed", 0.f));
    EXPECT_FLOAT_EQ(o.force, fields.value("force", 0.f));
}
