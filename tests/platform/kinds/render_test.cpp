// The rendering model: shared materials versus per-object copies, cameras, scene
// render settings from data, particle systems.
#include "platform/kinds/render.h"

#include <gtest/gtest.h>

#include "platform/core/resources.h"
#include "support/scene_context.h"

using namespace eng;
using testing_support::SceneContext;

namespace {

// Matches the three channels written for Materials/Court in SetUp. That data gives no alpha, so
// comparing with this constant also checks that a missing alpha loads as 1.
const Color kGreen{0.2f, 0.6f, 0.3f, 1.f};
const Color kRed{1.f, 0.f, 0.f, 1.f};

// Floor and Stands both draw Materials/Court, so a test can write through one renderer and look
// for leaks through the other or through court. GoogleTest builds a new fixture for each test, so
// colors changed in one test don't reach the next.
class MaterialTest : public ::testing::Test {
protected:
    void SetUp() override {
        ctx.WriteResource("Materials/Court", R"({"asset": "Material", "fields": {"color": [0.2, 0.6, 0.3]}})");
        ctx.WriteResource("Materials/Flame",
                          R"({"asset": "Material", "fields": {"color": "#FF8000", "emission": true}})");
        // Both material files are written before this load because the scene refers to them by
        // path. A failed ASSERT in SetUp also keeps the test body from running, so no test uses
        // the renderer pointers while they are still null.
        ASSERT_TRUE(ctx.LoadScene("Court", R"({"objects": [
            {"name": "Floor", "components": [{"type": "MeshRenderer", "mesh": "plane",
                "materials": [{"asset": "Materials/Court"}]}]},
            {"name": "Stands", "components": [{"type": "MeshRenderer", "mesh": "box",
                "materials": [{"asset": "Materials/Court"}, {"color": [0, 0, 1], "texture": "seats"}]}]}
        ]})"))
            << ctx.engine().lastError();
        floor = ctx.engine().Find("Floor")->GetComponent<MeshRenderer>();
        stands = ctx.engine().Find("Stands")->GetComponent<MeshRenderer>();
        // Loading the path again must give the very object the renderers hold. The tests compare
        // pointers with court, not just colors.
        court = ctx.engine().resources().Load<Material>("Materials/Court");
    }
    SceneContext ctx;
    MeshRenderer* floor = nullptr;
    MeshRenderer* stands = nullptr;
    Material* court = nullptr;
};

TEST_F(MaterialTest, DataGivesSharedAndInlineSlots) {
    ASSERT_NE(court, nullptr);
    EXPECT_EQ(floor->mesh, PrimitiveMesh::Plane);
    EXPECT_EQ(stands->mesh, PrimitiveMesh::Box);
    ASSERT_EQ(stands->materialCount(), 2u);
    EXPECT_EQ(floor->sharedMaterial(), court);
    EXPECT_EQ(stands->sharedMaterials()[0], court);
    // These checks go through the shared accessors on purpose: calling material() or materials()
    // would itself turn a shared slot into a copy and change the answer.
    EXPECT_FALSE(stands->HasOwnMaterial(0));
    Material* seats = stands->sharedMaterials()[1];
    // A material written inline in the scene belongs to this renderer from the start, so it counts
    // as its own without any copy being made.
    EXPECT_TRUE(stands->HasOwnMaterial(1));
    EXPECT_EQ(seats->color, Color(0, 0, 1));
    EXPECT_EQ(seats->texture, "seats");
    EXPECT_EQ(court->color, kGreen);
}

TEST_F(MaterialTest, WritingThePerObjectMaterialLeavesTheSharedOneUnchanged) {
    // The first call copies the shared material and puts the copy in slot 0. From here on
    // sharedMaterial() returns the copy too, as checked below.
    Material* own = floor->material();
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, court);
    EXPECT_EQ(own->copiedFrom(), court);
    EXPECT_EQ(own->color, kGreen);
    own->color = kRed;

    EXPECT_EQ(court->color, kGreen);
    EXPECT_EQ(stands->sharedMaterials()[0], court) << "the other user still draws the shared one";
    EXPECT_EQ(floor->material(), own) << "made once, reused after";
    EXPECT_EQ(floor->sharedMaterial(), own) << "what gets drawn is the copy";
    EXPECT_TRUE(floor->HasOwnMaterial(0));
}

TEST_F(MaterialTest, MaterialsCopiesSharedSlotsAndKeepsInlineOnes) {
    Material* inlineSeats = stands->sharedMaterials()[1];
    // Slot 0 is shared and gets copied, while slot 1 is already the renderer's own and comes back
    // as the same pointer.
    std::vector<Material*> own = stands->materials();
    ASSERT_EQ(own.size(), 2u);
    EXPECT_NE(own[0], court);
    EXPECT_EQ(own[1], inlineSeats);
    own[0]->color = kRed;
    own[1]->color = kRed;
    EXPECT_EQ(court->color, kGreen);
    EXPECT_EQ(floor->sharedMaterial()->color, kGreen);
    // Compares pointers, so a second call must not make new copies.
    EXPECT_EQ(stands->materials(), own);
}

TEST_F(MaterialTest, AssignedMaterialsAreUsedAsTheyAre) {
    auto* flame = ctx.engine().resources().Load<Material>("Materials/Flame");
    ASSERT_NE(flame, nullptr);
    // Makes a copy first, so that SetMaterial below has one to replace.
    Material* own = floor->material();
    own->color = kRed;
    floor->SetMaterial(flame);
    EXPECT_EQ(floor->sharedMaterial(), flame);
    EXPECT_FALSE(floor->HasOwnMaterial(0));
    EXPECT_EQ(own->color, kRed) << "a replaced copy stays alive while its renderer does";

    // Three entries go to a renderer that loaded with two slots. The list replaces the old one
    // whole, keeping its order and the repeated flame.
    stands->SetSharedMaterials({flame, flame, court});
    EXPECT_EQ(stands->sharedMaterials(), (std::vector<Material*>{flame, flame, court}));
    // "#FF8000" read by pairs: FF is 255, giving 1; 80 is 128, giving 128/255 or about 0.502; 00
    // gives 0.
    EXPECT_EQ(flame->color, Color(1.f, 128.f / 255.f, 0.f));
}

TEST_F(MaterialTest, CopyOfALiveObjectKeepsItsOwnMaterialValues) {
    floor->material()->color = kRed;
    SceneObject* copy = Instantiate(floor->gameObject(), Vector3::Zero(), Quaternion::Identity());
    ASSERT_NE(copy, nullptr);
    auto* r = copy->GetComponent<MeshRenderer>();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->mesh, PrimitiveMesh::Plane);
    EXPECT_EQ(r->sharedMaterial()->color, kRed);
    // Equal color but a different pointer: the new object has its own copy, so recoloring one of
    // the two leaves the other alone.
    EXPECT_NE(r->sharedMaterial(), floor->sharedMaterial());
    EXPECT_EQ(court->color, kGreen);
}

TEST(RenderDataTest, BadValuesFailTheLoadWithOneMessage) {
    // Each message is matched as a substring, so an entry may hold only the part that matters, as
    // the fogMode one does.
    const struct {
        const char* components;
        const char* message;
    } cases[] = {
        {R"({"type": "MeshRenderer", "mesh": "cube"})",
         R"(object "Thing", component "MeshRenderer", field "mesh": unknown value "cube", expected one of box, sphere, capsule, cylinder, plane)"},
        {R"({"type": "MeshRenderer", "materials": [{"asset": "Materials/Nowhere"}]})",
         R"(no asset at resource path "Materials/Nowhere")"},
        {R"({"type": "Camera", "targetTexture": "Textures/Zero"})",
         R"(render texture "Textures/Zero": width must be 1 to 8192)"},
        {R"({"type": "RenderSettings", "fogMode": "thick"})", R"(field "fogMode": unknown value "thick")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.components);
        SceneContext ctx;
        // Written for each case, though only the Camera one refers to it. Its width of 0 falls
        // below the allowed 1, and the error surfaces when the scene load follows the reference.
        ctx.WriteResource("Textures/Zero", R"({"asset": "RenderTexture", "fields": {"width": 0}})");
        EXPECT_FALSE(ctx.LoadScene(
            "Bad", std::string(R"({"objects": [{"name": "Thing", "components": [)") + c.components + "]}]}"));
        EXPECT_NE(ctx.engine().lastError().find(c.message), std::string::npos) << ctx.engine().lastError();
        // A failed load must leave nothing behind, not even the object whose component was at
        // fault.
        EXPECT_EQ(ctx.engine().Find("Thing"), nullptr);
    }
}

TEST(CameraTest, MainCameraIsTheTaggedOneAndCarriesItsSettings) {
    SceneContext ctx;
    ctx.WriteResource("Textures/Slot1", R"({"asset": "RenderTexture", "fields": {"width": 128, "height": 256}})");
    // The untagged camera is listed first, so Camera::Main() has to go by the tag and not take the
    // first camera it meets.
    ASSERT_TRUE(ctx.LoadScene("Dance", R"({"objects": [
        {"name": "Slot camera", "components": [{"type": "Camera", "targetTexture": "Textures/Slot1", "depth": -1}]},
        {"name": "Main", "tag": "MainCamera", "components": [{"type": "Camera", "backgroundColor": [0.1, 0.2, 0.3],
            "fieldOfView": 40}]},
        {"name": "Environment", "components": [{"type": "RenderSettings", "fog": true, "fogColor": [0.9, 0.8, 0.7],
            "fogMode": "linear", "fogEndDistance": 80}]}
    ]})"))
        << ctx.engine().lastError();
    Camera* main = Camera::Main();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->gameObject().name(), "Main");
    EXPECT_EQ(main->backgroundColor, Color(0.1f, 0.2f, 0.3f));
    EXPECT_FLOAT_EQ(main->fieldOfView, 40.f);
    auto order = Camera::AllInDrawOrder();
    ASSERT_EQ(order.size(), 2u);
    // Lower depth draws first: this camera has -1, and Main keeps the default.
    EXPECT_EQ(order[0]->gameObject().name(), "Slot camera");
    ASSERT_NE(order[0]->targetTexture, nullptr);
    EXPECT_EQ(order[0]->targetTexture->height, 256);

    RenderSettingsData& env = RenderSettings::Current();
    EXPECT_TRUE(env.fog);
    EXPECT_EQ(env.fogColor, Color(0.9f, 0.8f, 0.7f));
    EXPECT_EQ(env.fogMode, FogMode::Linear);
    EXPECT_FLOAT_EQ(env.fogEndDistance, 80.f);

    main->gameObject().SetActive(false);
    // The slot camera is still active here, yet an untagged camera doesn't stand in for the main
    // one.
    EXPECT_EQ(Camera::Main(), nullptr);
}

TEST(ParticleSystemTest, PlayStopAndAOneOffThatRunsOut) {
    SceneContext ctx;
    ASSERT_TRUE(ctx.LoadScene("Fx", R"({"objects": [
        {"name": "Dust", "components": [{"type": "ParticleSystem", "playOnAwake": false}],
         "children": [{"name": "Puff", "components": [{"type": "ParticleSystem", "playOnAwake": false}]}]},
        {"name": "Confetti", "components": [{"type": "ParticleSystem", "playOnAwake": false, "loop": false, "duration": 0.5,
            "startLifetime": 0.25, "startColor": "#FFD700"}]}
    ]})"))
        << ctx.engine().lastError();
    auto* dust = ctx.engine().Find("Dust")->GetComponent<ParticleSystem>();
    auto* puff = ctx.engine().Find("Dust/Puff")->GetComponent<ParticleSystem>();
    auto* confetti = ctx.engine().Find("Confetti")->GetComponent<ParticleSystem>();

    EXPECT_FALSE(dust->IsPlaying());
    dust->Play();
    EXPECT_TRUE(dust->IsPlaying());
    EXPECT_TRUE(puff->IsPlaying()) << "play reaches the systems below";
    ctx.Step(60);
    EXPECT_TRUE(dust->IsPlaying()) << "a looping system plays on";
    // Passing false stops this system alone; the plain Stop() below also reaches the children,
    // even though dust itself has already stopped.
    dust->Stop(false);
    EXPECT_FALSE(dust->IsPlaying());
    EXPECT_TRUE(puff->IsPlaying());
    dust->Stop();
    EXPECT_FALSE(puff->IsPlaying());

    // 0.5 s of emission, then until the last particle could have died.
    confetti->Play();
    EXPECT_TRUE(confetti->IsEmitting());
    // At 60 steps a second, 40 steps are about 0.67 s: past the 0.5 s of emission but short of 0.5
    // + 0.25 = 0.75 s, when the last particle could die.
    ctx.Step(40);
    EXPECT_TRUE(confetti->IsPlaying());
    EXPECT_FALSE(confetti->IsEmitting());
    // 46 steps in all make about 0.77 s, just past 0.75 s.
    ctx.Step(6);
    EXPECT_FALSE(confetti->IsPlaying());
}

// A system that plays on awake plays each time its object is shown, from the
// start: the match shows the same confetti after every point it hides them at.
TEST(ParticleSystemTest, PlayOnAwakeStartsOverEachTimeItIsShown) {
    SceneContext ctx;
    // The data leaves out playOnAwake, so the test relies on it being on by default. Confetti
    // starts inactive and holds no system itself; showing it has to start the one on its child.
    ASSERT_TRUE(ctx.LoadScene("Fx", R"({"objects": [{"name": "Board", "children": [
        {"name": "Confetti", "active": false, "children": [
            {"name": "Left", "components": [{"type": "ParticleSystem", "loop": false, "duration": 0.5,
                "startLifetime": 0.5}]}]}]}]})"))
        << ctx.engine().lastError();
    SceneObject& group = ctx.engine().Find("Board")->transform().Find("Confetti")->gameObject();
    auto* left = group.transform().Find("Left")->gameObject().GetComponent<ParticleSystem>();
    for (int shown = 0; shown < 3; ++shown) {
        SCOPED_TRACE(shown);
        group.SetActive(true);
        ctx.Step(15);  // half way through its emission
        EXPECT_TRUE(left->IsEmitting());
        // 15 steps are 0.25 s. The tolerance is a little more than one step (about 0.017 s), so
        // being one frame off still passes.
        EXPECT_NEAR(left->time(), 0.25f, 0.02f);
        // Only the middle round is interrupted; the others cover a plain showing, the last one
        // after an interrupted round.
        if (shown == 1) {
            group.SetActive(false);  // hidden while it plays: shown again, it starts over
            group.SetActive(true);
            ctx.Step();
            // One step after the restart. Had the time carried on, it would be near 0.27 s, far
            // outside this tolerance.
            EXPECT_NEAR(left->time(), 1.f / 60, 1e-3f);
        }
        // 90 steps are 1.5 s, more than the 0.5 s of emission plus 0.5 s of lifetime, even counted
        // from the restart.
        ctx.Step(90);
        EXPECT_FALSE(left->IsPlaying());
        // Without hiding it here, SetActive(true) in the next round would change nothing and the
        // finished system would not start again.
        group.SetActive(false);
    }
}

}  // namespace
