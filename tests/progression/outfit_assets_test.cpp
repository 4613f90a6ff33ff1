// The shipped looks: numbered without gaps, each loads, no two alike, and an
// opponent's look for every outfit number the ladder can draw
// (tools/outfits/generate.py writes them).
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
    for (Set s : {Set{true, 8}, Set{false, DanceScene::kLadderDraw}}) {
        std::set<std::tuple<const Material*, const Material*, const Material*, int, int, bool, bool>> looks;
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
        EXPECT_EQ(static_cast<int>(looks.size()), n) << "two looks are alike";
    }
    for (const auto& l : ctx.log().lines()) EXPECT_NE(l.level, LogLevel::Error) << l.text;
}
