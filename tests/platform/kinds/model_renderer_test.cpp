// Which clip a character shows: the clip player reading an animator's state,
// bools and triggers through a ModelClips' rules, with the crossfade between
// clips; and the model components' fields as a scene file gives them.
#include "platform/kinds/model_renderer.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/kinds/animator.h"
#include "support/scene_context.h"

using namespace eng;
using testing_support::SceneContext;

namespace {

const std::string kFixture = std::string(TENNIS_ASSETS) + "/../tests/fixtures/models/tiny_character.glb";

class ClipPlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        model = Model::Load(kFixture, error);
        ASSERT_TRUE(model) << error;
        ctx.WriteResource("Animators/Figure", R"({"asset": "AnimatorController", "fields": {
            "bools": [{"name": "Moving", "value": false}], "ints": [{"name": "Type", "value": 0}],
            "triggers": ["Serve", "Hit right"],
            "states": [{"name": "Idle", "loop": true}, {"name": "Dance 1", "whenInt": "Type", "equals": 1, "loop": true}]}})");
        ASSERT_TRUE(ctx.LoadScene("S", R"({"objects": [{"name": "Figure", "components": [
            {"type": "Animator", "controller": "Animators/Figure"},
            {"type": "ModelClips", "model": "models/figure.glb", "crossfade": 0.2, "clips": [
              {"clip": "Serve", "trigger": "Serve"},
              {"clip": "Forehand", "trigger": "Hit right", "notBools": ["Moving"]},
              {"clip": "Dance 1", "state": "Dance 1", "speed": 2},
              {"clip": "Forehand", "bools": ["Moving"]},
              {"clip": "Idle"}]}]}]})"))
            << ctx.engine().lastError();
        SceneObject* o = ctx.engine().Find("Figure");
        animator = o->GetComponent<Animator>();
        clips = o->GetComponent<ModelClips>();
    }
    // One frame of the game and of the window's clip player.
    void Frame(int n = 1) {
        for (int i = 0; i < n; ++i) {
            ctx.Step();
            player.Update(*animator, *clips, *model, 1.f / 60.f);
        }
    }
    SceneContext ctx;
    std::unique_ptr<Model> model;
    Animator* animator = nullptr;
    ModelClips* clips = nullptr;
    ClipPlayer player;
};

}  // namespace

TEST_F(ClipPlayerTest, RulesPickTheClipInOrderAndFadeBetweenThem) {
    Frame();
    EXPECT_EQ(player.current(), "Idle");
    EXPECT_EQ(player.fade(), 1.f);  // nothing to fade from at the start
    animator->SetBool("Moving", true);
    Frame();
    EXPECT_EQ(player.current(), "Forehand");
    EXPECT_EQ(player.previous(), "Idle");
    EXPECT_LT(player.fade(), 0.2f);
    Frame(13);  // past the 0.2 s of crossfade
    EXPECT_FLOAT_EQ(player.fade(), 1.f);
    // A held int state picks its clip over the bools below it, at its own speed.
    animator->SetInteger("Type", 1);
    Frame(30);
    EXPECT_EQ(animator->currentState(), "Dance 1");
    EXPECT_EQ(player.current(), "Dance 1");
    EXPECT_NEAR(player.time(), 2.f * 29.f / 60.f, 1e-3f);
    animator->SetInteger("Type", 0);
    animator->SetBool("Moving", false);
    Frame();
    EXPECT_EQ(player.current(), "Idle");
}

TEST_F(ClipPlayerTest, TriggersPlayTheirClipOnceOverWhatHolds) {
    // Fired before the player first looked: history, not played.
    animator->SetTrigger("Serve");
    Frame();
    EXPECT_EQ(player.current(), "Idle");
    animator->SetTrigger("Serve");
    Frame();
    EXPECT_EQ(player.current(), "Serve");
    // Half way through the fade the pose lies between the two clips'.
    Frame(5);
    std::vector<JointPose> blended, idle, serve;
    player.Pose(*model, blended);
    model->Sample(*model->FindClip("Idle"), 0.f, true, idle);
    model->Sample(*model->FindClip("Serve"), player.time(), false, serve);
    const auto hips = static_cast<std::size_t>(model->FindJoint("hips"));
    EXPECT_GT(blended[hips].t.y, std::min(idle[hips].t.y, serve[hips].t.y) - 1e-5f);
    EXPECT_LT(blended[hips].t.y, std::max(idle[hips].t.y, serve[hips].t.y));
    // It plays to its end (0.6 s) and then what holds comes back.
    Frame(28);
    EXPECT_EQ(player.current(), "Serve");
    Frame(8);
    EXPECT_EQ(player.current(), "Idle");
    EXPECT_EQ(player.previous(), "Serve");
    // A trigger whose bools do not hold when it fires is not shown.
    animator->SetBool("Moving", true);
    Frame(20);
    EXPECT_EQ(player.current(), "Forehand");  // the bool's rule
    animator->SetTrigger("Hit right");
    Frame();
    EXPECT_EQ(player.current(), "Forehand");
    EXPECT_NEAR(player.time(), 20.f / 60.f, 1e-3f);  // went on: the trigger's one-off did not start
    Frame(40);
    EXPECT_EQ(player.current(), "Forehand");  // held: a looping rule does not end
    // A newer trigger cuts in over one still playing.
    animator->SetBool("Moving", false);
    animator->SetTrigger("Serve");
    Frame(3);
    animator->SetTrigger("Hit right");
    Frame();
    EXPECT_EQ(player.current(), "Forehand");
    EXPECT_EQ(player.previous(), "Serve");
}

TEST(ModelComponentsTest, ModelFieldsNameAGlbBelowTheAssetFolder) {
    const struct {
        const char* model;
        bool loads;
    } cases[] = {
        {"models/figure.glb", true},  {"", true},
        {"../figure.glb", false},     {"/etc/figure.glb", false},
        {"models/figure.obj", false}, {"models\\\\figure.glb", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        for (const char* type : {"ModelRenderer", "ModelClips"}) {
            SceneContext ctx;
            const bool ok =
                ctx.LoadScene("S", std::string(R"({"objects": [{"name": "Figure", "components": [{"type": ")") + type +
                                       R"(", "model": ")" + c.model + R"("}]}]})");
            EXPECT_EQ(ok, c.loads) << type;
            if (!c.loads) {
                EXPECT_NE(ctx.engine().lastError().find("must be a .glb file below the asset folder"),
                          std::string::npos)
                    << ctx.engine().lastError();
            }
        }
    }
    // Headless nothing is read: a renderer naming a file that is not there still loads and runs.
    SceneContext ctx;
    ASSERT_TRUE(ctx.LoadScene("S", R"({"objects": [{"name": "Figure", "components": [
        {"type": "ModelRenderer", "model": "models/none.glb", "meshes": ["Shirt"], "rest": [0, 1, 0],
         "materials": [{"color": "#FF0000"}]}]}]})"))
        << ctx.engine().lastError();
    ctx.Step(3);
    auto* r = ctx.engine().Find("Figure")->GetComponent<ModelRenderer>();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->meshes, std::vector<std::string>{"Shirt"});
    EXPECT_EQ(r->rest.y, 1.f);
    EXPECT_EQ(r->materialCount(), 1u);
}
