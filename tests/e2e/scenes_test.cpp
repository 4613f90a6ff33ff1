// The bonus level, autoplayed: it ends by its hits or by a point, pays its
// diamonds and goes back to the first scene of the build.
#include <gtest/gtest.h>

#include <algorithm>

#include "match/ball.h"
#include "match/camera_movement.h"
#include "match/game_manager.h"
#include "match/opponent.h"
#include "match/player.h"
#include "match/target.h"
#include "platform/core/scene_data.h"
#include "progression/outfit.h"
#include "support/run_binary.h"
#include "support/scene_context.h"

using namespace testing_support;

TEST(BonusLevel, AutoplayedLevelEndsAndPaysOut) {
    TempDir dir;
    std::string events = (dir.path() / "e.jsonl").string();
    // A seed whose level ends by its targets, so the run goes on to the reload.
    RunResult r = Tennis("--headless --autoplay --scene Bonus --points 1 --seed 6 --quiet --events " + events +
                         " --data-dir " + dir.path().string());
    ASSERT_EQ(r.code, 0) << r.out;
    std::string e = Slurp(events);
    std::size_t paid = e.find(R"("type":"pref","key":"Diamonds")");
    std::size_t grown = e.find(R"("type":"pref","key":"Bonus max","int":1})");
    std::size_t back = e.find(R"("type":"scene","name":"Boot","index":0})");
    ASSERT_NE(paid, std::string::npos) << e.substr(0, 2000);
    EXPECT_NE(grown, std::string::npos);
    ASSERT_NE(back, std::string::npos);
    EXPECT_LT(paid, back);
}

TEST(MatchScene, FillsItsStands) {
    SceneContext ctx;
    ctx.engine().SetAssetRoot(TENNIS_ASSETS);
    ASSERT_TRUE(ctx.engine().LoadBuildList());
    ASSERT_TRUE(ctx.engine().LoadSceneNow("Match")) << ctx.engine().lastError();
    ctx.Step();
    int spectators = 0;
    for (auto* o : ctx.engine().FindObjectsWithTag("Untagged")) spectators += o->name() == "Visitor";
    // Four rows of 20 and 19 seats, about half filled in the first match of a tournament.
    EXPECT_GT(spectators, 20);
    EXPECT_LT(spectators, 60);
    for (const auto& l : ctx.log().lines()) EXPECT_NE(l.level, eng::LogLevel::Error) << l.text;
}

TEST(MatchScene, CharactersComeFromTheirTemplatesDressedAndWired) {
    SceneContext ctx;
    ctx.engine().SetAssetRoot(TENNIS_ASSETS);
    ASSERT_TRUE(ctx.engine().LoadBuildList());
    ctx.engine().prefs().SetInt("Player", 3);
    ctx.engine().prefs().SetInt("Match", 5);
    ASSERT_TRUE(ctx.engine().LoadSceneNow("Match")) << ctx.engine().lastError();
    auto* gm = ctx.engine().FindObjectOfType<match::GameManager>();
    ASSERT_TRUE(gm->player);
    ASSERT_TRUE(gm->opponent);
    auto* playerLook = gm->player->GetComponent<progression::ModifyOutfit>();
    auto* opponentLook = gm->opponent->GetComponent<progression::ModifyOutfit>();
    ASSERT_NE(playerLook, nullptr);
    ASSERT_NE(opponentLook, nullptr);
    EXPECT_EQ(playerLook->outfit->resourcePath(), "Player_3");
    EXPECT_EQ(opponentLook->outfit->resourcePath(), "Outfit_5");
    EXPECT_EQ(gm->player->opponent.get(), &gm->opponent->transform());
    EXPECT_EQ(gm->opponent->player.get(), &gm->player->transform());
    EXPECT_EQ(gm->cameraMovement->camTarget.get(), &gm->player->transform());
    EXPECT_TRUE(gm->player->indicator);
    EXPECT_TRUE(gm->player->startPanel);
    EXPECT_GT(gm->player->transform().position().z, 0.f);  // the player's end, nearer the camera
    EXPECT_LT(gm->opponent->transform().position().z, 0.f);

    // The bonus level keeps its own opponent, the one with the target.
    SceneContext bonus;
    bonus.engine().SetAssetRoot(TENNIS_ASSETS);
    ASSERT_TRUE(bonus.engine().LoadBuildList());
    ASSERT_TRUE(bonus.engine().LoadSceneNow("Bonus")) << bonus.engine().lastError();
    ASSERT_EQ(bonus.engine().FindObjectsOfType<match::Opponent>().size(), 1u);
    auto* bgm = bonus.engine().FindObjectOfType<match::GameManager>();
    EXPECT_TRUE(bgm->bonus);
    ASSERT_TRUE(bgm->opponent);
    EXPECT_NE(bgm->opponent->gameObject().GetComponentInChildren<match::Target>(), nullptr);
    EXPECT_EQ(bgm->player->opponent.get(), &bgm->opponent->transform());
}

TEST(BonusLevel, IsTheMatchSceneWithItsOwnOpponent) {
    // Bonus states only what it changes, so whatever the match scene becomes the bonus
    // level follows: take its differences back out and the match scene is left.
    std::string scenes = std::string(TENNIS_ASSETS) + "/scenes/";
    nlohmann::json file = eng::ReadJsonFile(scenes + "Bonus.json");
    EXPECT_EQ(file.value("extends", ""), "Match");
    EXPECT_FALSE(file.contains("objects"));
    nlohmann::json bonus = eng::ExpandSceneExtension(file, scenes + "Bonus.json");
    nlohmann::json& roots = bonus["objects"];
    auto opponent =
        std::find_if(roots.begin(), roots.end(), [](const nlohmann::json& o) { return o["name"] == "Opponent"; });
    ASSERT_NE(opponent, roots.end());
    EXPECT_EQ(std::next(opponent)->at("name"), "Characters");
    roots.erase(opponent);
    // Its cards (title, diamond counter, end) sit on the match's canvas, before its pause panel.
    auto canvas =
        std::find_if(roots.begin(), roots.end(), [](const nlohmann::json& o) { return o["name"] == "Canvas"; });
    ASSERT_NE(canvas, roots.end());
    nlohmann::json& ui = (*canvas)["children"];
    auto cards = std::find_if(ui.begin(), ui.end(), [](const nlohmann::json& o) { return o["name"] == "Bonus cards"; });
    ASSERT_NE(cards, ui.end());
    EXPECT_EQ(std::next(cards)->at("name"), "Pause panel");
    ui.erase(cards);
    for (auto& root : roots)
        for (auto& c : root.value("components", nlohmann::json::array()))
            if (c["type"] == "GameManager") {
                EXPECT_EQ(c["bonus"], true);
                EXPECT_EQ(c["opponent"], "Opponent");
            }
    nlohmann::json match = eng::ReadJsonFile(scenes + "Match.json");
    nlohmann::json patch = nlohmann::json::diff(match, bonus);
    EXPECT_EQ(patch.size(), 4u) << patch.dump(1);
    for (auto& op : patch) {
        EXPECT_TRUE(op["op"] == "add" || op["op"] == "replace") << op.dump();
        std::string path = op["path"];
        EXPECT_TRUE(path.ends_with("/playerOnly") || path.ends_with("/bonus") || path.ends_with("/opponent") ||
                    path.ends_with("/bonusEndSeconds"))
            << path;
    }
}
