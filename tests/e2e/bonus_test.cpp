// The bonus level, autoplayed: it ends by its hits or by a point, pays its
// diamonds and goes back to the first scene of the build.
#include <gtest/gtest.h>

#include "support/run_binary.h"
#include "support/scene_context.h"

using namespace testing_support;

TEST(BonusLevel, AutoplayedLevelEndsAndPaysOut) {
    TempDir dir;
    std::string events = (dir.path() / "e.jsonl").string();
    RunResult r = Tennis("--headless --autoplay --scene Bonus --points 1 --seed 2 --quiet --events " + events +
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
