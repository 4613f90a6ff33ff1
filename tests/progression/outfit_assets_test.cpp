// The shipped looks: numbered without gaps, each loads, no two alike (a player's
// look is never an opponent's, so no one faces their own twin), and an opponent's
// look for every outfit number the ladder can draw (tools/outfits/generate.py writes them).
#include <gtest/gtest.h>

#include <set>
#include <tuple>

#include "progression/dance_scene.h"
#include "progression/outfit.h"
#include "support/scene_context.h"

using namespace eng;
using namespace progression;

TEST(OutfitAssets, ShippedLooksLoadAndAreDistinct) {
    testing_support::SceneContext ctx;
    ctx.engine().SetAssetRoot(TENNIS_ASSETS);
    struct Set {
        bool player;
        int atLeast;
    };
    std::set<std::tuple<const Material*, const Material*, const Material*, int, int, bool, bool>> looks;
    int total = 0;
    for (Set s : {Set{true, 8}, Set{false, DanceScene::kLadderDraw}}) {
        int n = 0;
        while (ctx.engine().resources().Exists(OutfitPath(s.player, n))) {
            Outfit* o = ctx.engine().resources().Load<Outfit>(OutfitPath(s.player, n));
            ASSERT_NE(o, nullptr) << OutfitPath(s.player, n);
            for (const Material* m : {o->skin, o->shirt, o->pants, o->shoes, o->racket, o->hair})
                EXPECT_NE(m, nullptr) << OutfitPath(s.player, n);
            looks.insert({o->shirt, o->pants, o->shoes, o->hatType, o->hairType, o->female, o->glasses});
            ++n;
        }
        EXPECT_GE(n, s.atLeast);
        total += n;
        EXPECT_EQ(static_cast<int>(looks.size()), total)
            << "two looks are alike, one of them in " << (s.player ? "the player's" : "the opponents'");
    }
    for (const auto& l : ctx.log().lines()) EXPECT_NE(l.level, LogLevel::Error) << l.text;
}
