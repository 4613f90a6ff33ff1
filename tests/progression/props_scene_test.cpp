// The shipped scenes draw their props from the generated models: the cup of the
// tournament on the cup screen, the bonus level's target, the umpire in the chair
// and the net posts in the match (and so in the bonus level, which extends it).
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "platform/kinds/animator.h"
#include "platform/kinds/model_renderer.h"
#include "progression/dance_scene.h"
#include "support/scene_context.h"

using namespace eng;
using namespace testing_support;

namespace {

class PropsSceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        ctx.engine().SetAssetRoot(TENNIS_ASSETS);
        ASSERT_TRUE(ctx.engine().LoadBuildList());
        ASSERT_TRUE(ctx.engine().prefs().Open((ctx.dir().path() / "prefs.db").string()));
    }
    void Load(const std::string& scene) {
        ASSERT_TRUE(ctx.engine().LoadSceneNow(scene)) << ctx.engine().lastError();
        ctx.Step();
    }
    // The model files drawn by the active renderers at or below `path`.
    std::set<std::string> ModelsShownAt(const std::string& path, bool includeInactive = false) {
        std::set<std::string> out;
        SceneObject* o = ctx.engine().Find(path);
        EXPECT_NE(o, nullptr) << path;
        if (!o) return out;
        std::vector<ModelRenderer*> rs;
        o->GetComponentsInChildren(rs, includeInactive);
        for (ModelRenderer* r : rs)
            if (includeInactive || r->gameObject().activeInHierarchy()) out.insert(r->model);
        return out;
    }

    SceneContext ctx;
};

TEST_F(PropsSceneTest, CupScreenShowsTheTrophyOfTheTournament) {
    // The tournament counter runs on past the four cups; they come round again.
    for (int tournament : {0, 1, 2, 3, 4, 7}) {
        SCOPED_TRACE(tournament);
        ctx.engine().prefs().SetInt("Tournament", tournament);
        Load("Dance scene");
        const std::string want = "models/trophy_" + std::to_string(tournament % 4) + ".glb";
        EXPECT_EQ(ModelsShownAt("Cups"), std::set<std::string>{want});
        // Only the model: no box or sphere of the old cups is left beside it.
        std::vector<MeshRenderer*> boxes;
        ctx.engine().Find("Cups")->GetComponentsInChildren(boxes, true);
        EXPECT_TRUE(boxes.empty());
    }
}

TEST_F(PropsSceneTest, BonusTargetIsTheTargetModelAtTheSizeOfTheOldBoard) {
    Load("Bonus");
    SceneObject* target = ctx.engine().Find("Opponent/Target");
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->GetComponent<MeshRenderer>(), nullptr);
    auto* board = target->GetComponentInChildren<ModelRenderer>();
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(board->model, "models/bonus_target.glb");
    // The model is made 0.5 across: drawn at its own size, not scaled again by the target's box scale.
    const Vector3 s = board->transform().lossyScale();
    EXPECT_NEAR(s.x, 1.f, 1e-4f);
    EXPECT_NEAR(s.y, 1.f, 1e-4f);
    EXPECT_NEAR(s.z, 1.f, 1e-4f);
}

TEST_F(PropsSceneTest, MatchAndBonusSeatTheUmpireInTheChairWithPostsAtTheNetsEnds) {
    for (const char* scene : {"Match", "Bonus"}) {
        SCOPED_TRACE(scene);
        Load(scene);
        EXPECT_EQ(ModelsShownAt("Referee"), std::set<std::string>{"models/referee.glb"});
        EXPECT_EQ(ModelsShownAt("Umpire chair"), std::set<std::string>{"models/umpire_chair.glb"});
        // The umpire sits where the chair stands (both models put the seat over their origin),
        // and the chair does not swing round when the referee turns to the ball.
        SceneObject* referee = ctx.engine().Find("Referee");
        SceneObject* chair = ctx.engine().Find("Umpire chair");
        ASSERT_TRUE(referee && chair);
        const Vector3 rp = referee->transform().position(), cp = chair->transform().position();
        EXPECT_NEAR(rp.x, cp.x, 1e-4f);
        EXPECT_NEAR(rp.z, cp.z, 1e-4f);
        EXPECT_EQ(chair->transform().parent(), nullptr);
        // The seated umpire is posed by its animator (idle, with the eyes blinking over it).
        auto* umpire = ctx.engine().Find("Referee/Umpire");
        ASSERT_NE(umpire, nullptr);
        auto* anim = umpire->GetComponent<Animator>();
        ASSERT_TRUE(anim && anim->controller);
        ASSERT_NE(umpire->GetComponent<ModelClips>(), nullptr);
        EXPECT_EQ(umpire->GetComponent<ModelClips>()->clips.front().clip, "Idle");
        // One post at each end of the net, the winders outward.
        SceneObject* net = ctx.engine().Find("Net");
        ASSERT_NE(net, nullptr);
        const float halfWidth = net->transform().lossyScale().x / 2.f;
        for (const char* post : {"Net posts/Left post", "Net posts/Right post"}) {
            SCOPED_TRACE(post);
            EXPECT_EQ(ModelsShownAt(post), std::set<std::string>{"models/net_post.glb"});
            const float x = ctx.engine().Find(post)->transform().position().x;
            EXPECT_GT(std::abs(x), halfWidth);
            EXPECT_LT(std::abs(x), halfWidth + 0.15f);
        }
    }
}

}  // namespace
