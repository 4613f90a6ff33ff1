// The results scene as shipped: the tournament counters it moves, the ladder it
// draws, the dances, the titles, and the ways on (taps, the full bar, the bonus button).
#include "progression/dance_scene.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "match/match_info.h"
#include "platform/base/random.h"
#include "progression/outfit.h"
#include "support/scene_context.h"
#include "support/taps.h"

using namespace eng;
using progression::DanceScene;
using namespace testing_support;

namespace {

// Each test gets its own context and preference file. Tests set the counters through the engine's
// store, call Visit to run the results scene, then check both the live scene and what reached the
// file.
class DanceSceneTest : public ::testing::Test {
protected:
    void SetUp() override { Use(TENNIS_ASSETS); }
    // ASSERT macros return from the function they stand in, so they need a void one. Visit and
    // Stored return values and use EXPECT instead.
    void Use(const std::string& assets) {
        ctx.engine().SetAssetRoot(assets);
        ASSERT_TRUE(ctx.engine().LoadBuildList());
        db = (ctx.dir().path() / "prefs.db").string();
        ASSERT_TRUE(ctx.engine().prefs().Open(db));
    }
    // Ends a match the way the match scene does: a kept carrier, then the results scene.
    DanceScene* Visit(bool withResult, bool won = true, const std::string& score = "3 - 1") {
        if (withResult) {
            SceneObject* carrier = ctx.engine().CreateObject("MatchInfo");
            auto* info = carrier->AddComponent<match::MatchInfo>();
            info->won = won;
            info->scoreText = score;
            // Loading a scene would otherwise destroy the carrier, and the result would be lost
            // before the results scene could read it.
            ctx.engine().KeepAcrossLoads(carrier);
        }
        EXPECT_TRUE(ctx.engine().LoadSceneNow("Dance scene")) << ctx.engine().lastError();
        // A frame runs before the scene is handed back, so tests see it after its first update.
        ctx.Step();
        return ctx.engine().FindObjectOfType<DanceScene>();
    }
    // The value as stored, read back through a store of its own on the same file.
    int Stored(const std::string& key) {
        // The engine's store is still open here, so a value is found only if the scene's write has
        // already reached the file. A missing key gives -1, which cannot be mistaken for a counter
        // at 0.
        PreferenceStore other;
        EXPECT_TRUE(other.Open(db));
        return other.GetInt(key, -1);
    }
    void Set(const std::string& key, int v) { ctx.engine().prefs().SetInt(key, v); }
    float CentreX() const { return 540.f; }
    float CentreY() const { return 960.f; }

    SceneContext ctx;
    std::string db;
};

TEST_F(DanceSceneTest, OneVisitIsOneStepOfTheTournament) {
    // The columns n, m and t are the round, "Match" and "Tournament" before the visit; the After
    // columns are what must be stored. A win adds 1 to "Match", while a loss takes the round
    // number off it: 6 - 1 = 5 in the semi-final, 7 - 2 = 5 in the final. Either way a loss
    // returns the player to the match that opened the tournament.
    const struct {
        int n;
        bool won;
        int m, t;
        int mAfter, nAfter, tAfter;
        bool cup;
    } rows[] = {
        {0, true, 5, 2, 6, 1, 2, false},  // first round won: the ladder is drawn
        {1, true, 6, 2, 7, 2, 2, false},  // semi-final won
        {2, true, 7, 2, 8, 0, 3, true},   // final won: the cup
        {0, false, 5, 2, 5, 0, 2, false},  // a first-round loss leaves "Match" alone
        {1, false, 6, 2, 5, 0, 2, false},
        {2, false, 7, 2, 5, 0, 2, false},  // a loss in the final rewinds by 2
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(::testing::Message() << "n " << r.n << (r.won ? " win" : " loss"));
        // The rows share one preference file and every visit moves the counters, so they are set
        // afresh for each row.
        Set("Tournament Match Number", r.n);
        Set("Match", r.m);
        Set("Tournament", r.t);
        DanceScene* s = Visit(true, r.won);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(Stored("Match"), r.mAfter);
        EXPECT_EQ(Stored("Tournament Match Number"), r.nAfter);
        EXPECT_EQ(Stored("Tournament"), r.tAfter);
        EXPECT_EQ(s->wonTournament, r.cup);
        EXPECT_EQ(s->title->text, r.won ? "Winner" : "Keep trying!");
        EXPECT_EQ(s->score->text, "3 - 1");
        EXPECT_EQ(s->titleAnim->GetBool("Won"), r.won);
        EXPECT_EQ(s->renderers[0]->sharedMaterial(), r.won ? s->winMat : s->loseMat);
        EXPECT_EQ(RenderSettings::Current().fogColor, r.won ? s->winFog : s->loseFog);
        EXPECT_EQ(Camera::Main()->backgroundColor, r.won ? s->winFog : s->loseFog);
        // The carrier is gone once the scene has started.
        EXPECT_EQ(ctx.engine().FindObjectOfType<match::MatchInfo>(true), nullptr);
    }
}

TEST_F(DanceSceneTest, FirstRoundWinDrawsTheLadderAroundThePlayersOpponents) {
    // Gathered over the seeds to show that the draw reaches every slot it may pick, not just that
    // each pick is in range.
    std::set<int> semiSlots, finalists;
    for (std::uint64_t seed = 1; seed <= 24; ++seed) {
        SCOPED_TRACE(seed);
        ctx.engine().random().Seed(seed);
        // The win below leaves the round at 1. Without this reset the next pass would be a
        // semi-final, which keeps the old ladder instead of drawing a new one.
        Set("Tournament Match Number", 0);
        Set("Match", 4);
        ASSERT_NE(Visit(true), nullptr);
        // Slots 2 and 3 hold the possible semi-final opponents, 4 and 5 the top pair, 6 and 7 the
        // bottom pair. Winner 0 sends the top pick to the final and 1 the bottom pick: with top 5,
        // bottom 6 and winner 1, the finalist is slot 6.
        const int semi = Stored("Middle Layer Player Opponent");
        const int top = Stored("Middle Layer Top Character"), bottom = Stored("Middle Layer Bottom Character");
        const int winner = Stored("Middle Layer Winner");
        ASSERT_TRUE(semi == 2 || semi == 3);
        ASSERT_TRUE(top == 4 || top == 5);
        ASSERT_TRUE(bottom == 6 || bottom == 7);
        ASSERT_TRUE(winner == 0 || winner == 1);
        // The opponents the player will meet carry on from "Match": starting at 4, the first round
        // has 4, the semi-final 5 and the final 6. The remaining slots hold numbers drawn from 0
        // to 199.
        EXPECT_EQ(Stored("Opponent 1"), 4);
        EXPECT_EQ(Stored(DanceScene::OpponentKey(semi)), 5);
        // 5 - semi is the other slot of the pair: 2 gives 3, and 3 gives 2.
        const int q = Stored(DanceScene::OpponentKey(5 - semi));
        EXPECT_GE(q, 0);
        EXPECT_LT(q, 200);
        const int finalist = winner == 0 ? top : bottom;
        EXPECT_EQ(Stored(DanceScene::OpponentKey(finalist)), 6);
        for (int slot = 4; slot < 8; ++slot)
            if (slot != finalist) {
                EXPECT_GE(Stored(DanceScene::OpponentKey(slot)), 0);
                EXPECT_LT(Stored(DanceScene::OpponentKey(slot)), 200);
            }
        semiSlots.insert(semi);
        finalists.insert(finalist);
    }
    EXPECT_EQ(semiSlots.size(), 2u);
    // Two sides with two slots each make four possible finalists.
    EXPECT_EQ(finalists.size(), 4u);

    // The ladder stays as drawn through the semi-final; a loss discards nothing but the round.
    const int before = Stored("Opponent 4");
    // The last pass left the round at 1, so this visit counts as the semi-final without setting
    // it.
    ASSERT_NE(Visit(true), nullptr);
    EXPECT_EQ(Stored("Opponent 4"), before);
}

TEST_F(DanceSceneTest, WinnerDancesOneOfSevenDances) {
    std::set<int> seen;
    for (std::uint64_t seed = 1; seed <= 70; ++seed) {
        ctx.engine().random().Seed(seed);
        // Odd seeds lose and even seeds win, so both characters get to dance. The alternation also
        // keeps the round going between 0 and 1, so no visit reaches the cup.
        const bool won = seed % 2 == 0;
        DanceScene* s = Visit(true, won);
        ASSERT_NE(s, nullptr);
        ASSERT_TRUE(s->player && s->opponent);
        Animator* dancer = won ? s->player.get() : s->opponent.get();
        Animator* other = won ? s->opponent.get() : s->player.get();
        const int type = dancer->GetInteger("Type");
        EXPECT_GE(type, 1);
        EXPECT_LE(type, 7);
        EXPECT_EQ(other->GetInteger("Type"), 0);
        // The visit has set the "Type" parameter; one more frame lets the animators change state
        // on it.
        ctx.Step();
        EXPECT_EQ(dancer->currentState(), "Dance " + std::to_string(type));
        EXPECT_EQ(other->currentState(), "Idle");
        seen.insert(type);
    }
    EXPECT_EQ(seen.size(), 7u);
}

TEST_F(DanceSceneTest, TournamentNamesComeRoundAgain) {
    // The stored count starts at 0, so 4 is the fifth tournament: the name wraps to index 4 mod 4
    // = 0, while the label shows 4 + 1 = 5 without wrapping.
    Set("Tournament", 4);  // the fifth tournament, four names
    DanceScene* s = Visit(true);
    ASSERT_EQ(s->tournamentNames.size(), 4u);
    const progression::TournamentTitle& first = s->tournamentNames[0];
    EXPECT_EQ(s->tournamentTitle->text, first.name);
    EXPECT_EQ(s->tournamentTitle->color, first.textColor);
    EXPECT_TRUE(s->tournamentTitle->shadow);
    // The shadow takes the text's own colour at half opacity.
    EXPECT_EQ(s->tournamentTitle->shadowColor, (Color{first.textColor.r, first.textColor.g, first.textColor.b, 0.5f}));
    EXPECT_EQ(s->tournamentSmallLabel->text, "Tournament #5");
}

TEST_F(DanceSceneTest, FirstTapOpensTheLadderLaterTapsWaitForTheIndicator) {
    DanceScene* s = Visit(true);
    ASSERT_FALSE(s->tournamentInfo->activeSelf());
    TapAt(ctx, CentreX(), CentreY());
    EXPECT_TRUE(s->tournamentInfo->activeSelf());
    EXPECT_EQ(s->mainPanel->TriggerCount("Fade"), 1);
    // Taps during the reveal do nothing.
    for (int i = 0; i < 3; ++i) {
        TapAt(ctx, CentreX(), CentreY() + 100.f * static_cast<float>(i));
        ctx.Step(10);
        EXPECT_EQ(ctx.engine().activeSceneName(), "Dance scene");
        EXPECT_FALSE(s->moveIndicator);
    }
    // This gives the reveal time to finish. moveIndicator turning true is the sign that taps count
    // again.
    ctx.Simulate(1.0);
    ASSERT_TRUE(s->moveIndicator);
    // The semi-final rung shows the slots that reached it; the final rung is still empty.
    const int semi = Stored("Middle Layer Player Opponent");
    const int top = Stored("Middle Layer Top Character"), bottom = Stored("Middle Layer Bottom Character");
    // The index is the picture on the ladder and the value is the character slot shown there, with
    // slot 0 for the player. With semi 3, top 4 and bottom 7, the four pictures show textures 0,
    // 3, 4 and 7.
    const int expected[] = {0, semi, top, bottom};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(s->images[static_cast<std::size_t>(i)]->renderTexture,
                  s->characterTextures[static_cast<std::size_t>(expected[i])])
            << i;
    EXPECT_EQ(s->images[4]->renderTexture, nullptr);
    EXPECT_EQ(s->images[5]->renderTexture, nullptr);
    // The indicator climbs from the first rung to the second and stops there.
    ctx.Simulate(3.0);
    EXPECT_EQ(s->playerIndicator->position(), s->targets[1]->position());
    // With the indicator at rest, this tap starts the way out. The scene must not change at once,
    // which is why the name is checked both before and after the short wait.
    TapAt(ctx, CentreX(), CentreY());
    EXPECT_EQ(ctx.engine().activeSceneName(), "Dance scene");  // the transition first
    ctx.Simulate(0.3);
    EXPECT_EQ(ctx.engine().activeSceneName(), "Match");
}

TEST_F(DanceSceneTest, SemiFinalWinRevealsTheFinalRung) {
    Set("Tournament Match Number", 0);
    // This visit is needed for the ladder it draws. Without it the slot keys read below would be
    // missing, and Stored's -1 would index outside characterTextures.
    Visit(true);
    Set("Tournament Match Number", 1);
    DanceScene* s = Visit(true);
    TapAt(ctx, CentreX(), CentreY());
    ctx.Simulate(2.0);
    ASSERT_TRUE(s->moveIndicator);
    const int winner = Stored("Middle Layer Winner");
    const int finalist = Stored(winner == 0 ? "Middle Layer Top Character" : "Middle Layer Bottom Character");
    EXPECT_EQ(s->images[4]->renderTexture, s->characterTextures[0]);
    EXPECT_EQ(s->images[5]->renderTexture, s->characterTextures[static_cast<std::size_t>(finalist)]);
    // The first-round win aims at target 1, the semi-final win at target 2.
    EXPECT_EQ(s->indicatorTarget, s->targets[2]->position());
}

TEST_F(DanceSceneTest, LossMovesOnByItselfWhenTheBarIsFull) {
    DanceScene* s = Visit(true, false);
    // No tap is made in this test, so the bar alone must cause the move. The two waits add up to
    // 0.1 seconds more than the duration, which checks both sides of the moment it fills.
    ctx.Simulate(s->duration - 0.2);
    EXPECT_EQ(ctx.engine().activeSceneName(), "Dance scene");
    EXPECT_LT(s->bar->fillAmount(), 1.f);
    ctx.Simulate(0.3);
    EXPECT_EQ(ctx.engine().activeSceneName(), "Match");
}

TEST_F(DanceSceneTest, CupScreenLeavesOnlyThroughTheBonusButton) {
    Set("Tournament Match Number", 2);
    // The win raises the stored count to 6, and 6 mod 4 would pick cup 2. Expecting cup 1 proves
    // that the choice rests on the number from before the step.
    Set("Tournament", 5);
    DanceScene* s = Visit(true);
    // The cup of the tournament just won: 5 mod 4 cups.
    auto* cup = ctx.engine().FindObjectOfType<progression::Cup>();
    ASSERT_NE(cup, nullptr);
    for (std::size_t i = 0; i < cup->cups.size(); ++i) EXPECT_EQ(cup->cups[i]->activeSelf(), i == 1) << i;
    TapAt(ctx, CentreX(), CentreY());
    // On the cup screen the first tap shows the cup group in place of the ladder group.
    EXPECT_EQ(s->cupGroup->alpha(), 1.f);
    EXPECT_EQ(s->tournamentGroup->alpha(), 0.f);
    ASSERT_TRUE(s->bonusButton->activeInHierarchy());
    for (int i = 0; i < 3; ++i) TapAt(ctx, CentreX(), 1700.f);
    // Waiting past the full duration shows that the bar, which moves a loss on by itself, does not
    // do so here.
    ctx.Simulate(s->duration + 1.0);
    EXPECT_EQ(ctx.engine().activeSceneName(), "Dance scene");
    EXPECT_FALSE(s->moveIndicator);
    ASSERT_TRUE(TapOn(ctx, "Canvas/Tournament info/Bonus button"));
    ctx.Simulate(0.3);
    EXPECT_EQ(ctx.engine().activeSceneName(), "Bonus");
}

TEST_F(DanceSceneTest, SceneOpenedOnItsOwnCountsAsAWin) {
    // With no carrier to read, the scene keeps its own result and score text, yet the visit still
    // moves the tournament on.
    DanceScene* s = Visit(false);
    EXPECT_TRUE(s->won);
    EXPECT_EQ(s->title->text, "Winner");
    EXPECT_EQ(s->score->text, "3 - 0");  // as the scene has it
    EXPECT_EQ(Stored("Tournament Match Number"), 1);
}

TEST_F(DanceSceneTest, MissingTemplatesAreReportedAndTheRestGoesOn) {
    namespace fs = std::filesystem;
    // The templates are removed from a copy in the temporary folder, so the shipped assets stay
    // whole for other tests.
    fs::path copy = ctx.dir().path() / "assets";
    fs::copy(TENNIS_ASSETS, copy, fs::copy_options::recursive);
    fs::remove_all(copy / "resources" / "Character prefabs");
    // SetUp has already pointed the engine at the shipped assets; this switches it to the copy and
    // opens the same preference file again.
    Use(copy.string());
    DanceScene* s = Visit(true, true);
    ASSERT_NE(s, nullptr);
    int warnings = 0;
    // The comparison adds 1 for each matching line and 0 for the others.
    for (const auto& l : ctx.log().lines()) warnings += l.text == "No player/opponent prefab in resources";
    EXPECT_GE(warnings, 1);
    // With no templates there are no characters to dress, but the title, the counters and the
    // first tap must work as usual.
    EXPECT_TRUE(ctx.engine().FindObjectsOfType<progression::ModifyOutfit>().empty());
    EXPECT_EQ(s->title->text, "Winner");
    EXPECT_EQ(Stored("Tournament Match Number"), 1);
    // "Match" was never set here, so it counts from 0 and the win makes it 1.
    EXPECT_EQ(Stored("Match"), 1);
    TapAt(ctx, CentreX(), CentreY());
    EXPECT_TRUE(s->tournamentInfo->activeSelf());
}

}  // namespace
