// Dressing character models, and placing the two characters in a match.
#include <gtest/gtest.h>

#include "match/game_manager.h"
#include "match/opponent.h"
#include "match/player.h"
#include "progression/load_characters.h"
#include "progression/outfit.h"
#include "support/scene_context.h"

using namespace eng;
using namespace progression;
using testing_support::SceneContext;

namespace {

// A model: a body with four garment slots, a racket, two hats (the second turned
// to face +x), two hair pieces, glasses and a skirt.
std::string Model(bool player, bool dontUpdate) {
    // Each hat name is listed twice, as a renderer to recolour and as an object to switch on or
    // off, so one child serves both lists. The body starts with four Grey slots, which lets a test
    // tell a dressed model from an untouched one. Glasses and Skirt carry no renderer because the
    // tests check just whether they are active.
    return std::string(R"({"object": {"name": "Model", "components": [{"type": "ModifyOutfit",
        "character": "Body", "racket": "Racket", "hatRenderers": ["Hat 0", "Hat 1"], "hats": ["Hat 0", "Hat 1"],
        "hair": ["Hair 0", "Hair 1"], "glasses": "Glasses", "skirt": "Skirt", "player": )") +
           (player ? "true" : "false") + R"(, "dontUpdateOnAwake": )" + (dontUpdate ? "true" : "false") + R"(}],
        "children": [
          {"name": "Body", "components": [{"type": "MeshRenderer", "materials": [{"asset": "Grey"}, {"asset": "Grey"}, {"asset": "Grey"}, {"asset": "Grey"}]}]},
          {"name": "Racket", "components": [{"type": "MeshRenderer", "materials": [{"asset": "Grey"}]}]},
          {"name": "Hat 0", "position": [0, 1.8, 0], "components": [{"type": "MeshRenderer", "materials": [{"asset": "Grey"}]}]},
          {"name": "Hat 1", "position": [0, 1.8, 0], "rotation": [0, 90, 0], "components": [{"type": "MeshRenderer", "materials": [{"asset": "Grey"}]}]},
          {"name": "Hair 0", "components": [{"type": "MeshRenderer", "materials": [{"asset": "Grey"}]}]},
          {"name": "Hair 1", "components": [{"type": "MeshRenderer", "materials": [{"asset": "Grey"}]}]},
          {"name": "Glasses"}, {"name": "Skirt"}]}})";
}

// The arguments are the fields that vary between looks; the rest is the same for all of them. A
// hat type of -1 matches neither hat. The shirt names a material resource, and the tests read it
// back to tell which look is on.
std::string Look(int hat, int hairType, bool female, bool glasses, const char* shirt) {
    return std::string(R"({"asset": "Outfit", "fields": {"hatType": )") + std::to_string(hat) + R"(, "hairType": )" +
           std::to_string(hairType) + R"(, "female": )" + (female ? "true" : "false") + R"(, "glasses": )" +
           (glasses ? "true" : "false") + R"(, "shirt": ")" + shirt + R"(", "pants": "Blue", "skin": "Tan",
           "shoes": "Blue", "racket": "Red", "hair": "Tan", "hatMat": "Red"}})";
}

// SetUp writes materials, looks and three models as resources; Spawn then makes models from them,
// and the tests compare what is worn by resource path and by which child objects are active.
class OutfitTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The first pair is spelled out to fix the element type; the braced pairs after it take
        // that type on.
        for (auto [name, colour] : {std::pair{"Grey", "#808080"}, {"Red", "#FF0000"}, {"Blue", "#0000FF"}, {"Tan", "#D2B48C"}})
            ctx.WriteResource(name, std::string(R"({"asset": "Material", "fields": {"color": ")") + colour + "\"}}");
        // Looks 1 and 3 share hat 1 and hair 0 and differ in the female flag and the shirt, so
        // going from one to the other shows what that flag alone does to the skirt and the hat's
        // place. Look 2 is female with the same hat as look 1.
        ctx.WriteResource("Outfit_0", Look(0, 1, false, true, "Red"));
        ctx.WriteResource("Outfit_1", Look(1, 0, true, false, "Blue"));
        ctx.WriteResource("Outfit_2", Look(1, 5, true, false, "Red"));
        ctx.WriteResource("Outfit_3", Look(1, 0, false, false, "Red"));
        // Number 3 exists under both prefixes with different shirts, Outfit_3 in red and Player_3
        // in blue, so a player model that read the opponents' looks would show at once.
        ctx.WriteResource("Player_3", Look(-1, 0, false, false, "Blue"));
        ctx.WriteResource("Player model", Model(true, false));
        ctx.WriteResource("Opponent model", Model(false, false));
        ctx.WriteResource("Still model", Model(false, true));
        ASSERT_TRUE(ctx.LoadScene("S", R"({"objects": []})"));
    }
    // Any preference that should steer the look has to be stored before this call, because a model
    // without dontUpdateOnAwake is already dressed when it returns. The result is null if no
    // object could be made.
    ModifyOutfit* Spawn(const char* model) {
        SceneObject* o = ctx.engine().Instantiate(ctx.engine().resources().GetTemplate(model), {}, {});
        return o ? o->GetComponent<ModifyOutfit>() : nullptr;
    }
    // Slot 1 of the body's four materials is the shirt. The path of the material resource is
    // compared, not its colour.
    static std::string Shirt(ModifyOutfit* m) { return m->character->sharedMaterials()[1]->resourcePath(); }
    SceneContext ctx;
};

}  // namespace

TEST_F(OutfitTest, LookIsChosenFromThePreferenceStore) {
    // With 3 stored under "Player", the player model loads "Player_3". Opponent models read
    // "Match" instead and load "Outfit_" plus that number.
    ctx.engine().prefs().SetInt("Player", 3);
    ModifyOutfit* p = Spawn("Player model");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->outfit->resourcePath(), "Player_3");
    EXPECT_EQ(Shirt(p), "Blue");
    // Hat type -1 equals neither index 0 nor index 1, so both hats go off.
    EXPECT_FALSE(p->hats[0]->activeSelf());
    EXPECT_FALSE(p->hats[1]->activeSelf());

    ModifyOutfit* o = Spawn("Opponent model");  // "Match" absent: look 0
    EXPECT_EQ(o->outfit->resourcePath(), "Outfit_0");
    EXPECT_EQ(Shirt(o), "Red");
    EXPECT_TRUE(o->glasses->activeSelf());
    EXPECT_FALSE(o->skirt->activeSelf());
    EXPECT_TRUE(o->hats[0]->activeSelf());
    // The hat's colour comes from the look's hatMat and lands on the renderer with the same index
    // as the hat that is switched on.
    EXPECT_EQ(o->hatRenderers[0]->sharedMaterial()->resourcePath(), "Red");
    EXPECT_FALSE(o->hair[0]->activeSelf());
    EXPECT_TRUE(o->hair[1]->activeSelf());
    EXPECT_EQ(o->racket->sharedMaterial()->resourcePath(), "Red");
}

TEST_F(OutfitTest, FemaleHatSitsForwardOnceAndReturnsToRest) {
    ModifyOutfit* m = Spawn("Opponent model");
    // The model stands at the origin, so the world positions read below are the hat's authored (0,
    // 1.8, 0) plus any shift. The spawn wears look 0, which leaves this hat off and at rest.
    Transform& hat = m->hats[1]->transform();
    m->Initialize(1);
    EXPECT_TRUE(m->skirt->activeSelf());
    EXPECT_TRUE(m->hats[1]->activeSelf());
    EXPECT_FALSE(m->hats[0]->activeSelf());
    // Hat 1 faces +x, so forward is +x.
    EXPECT_NEAR(hat.position().x, 0.06f, 1e-5f);
    EXPECT_NEAR(hat.position().y, 1.8f, 1e-5f);
    m->Initialize(2);  // a second female look: still 0.06 from rest, not 0.12
    EXPECT_NEAR(hat.position().x, 0.06f, 1e-5f);
    EXPECT_FALSE(m->hair[0]->activeSelf());  // hair type 5 is none of them
    EXPECT_FALSE(m->hair[1]->activeSelf());
    m->Initialize(3);  // the same hat, not female: back at rest
    EXPECT_FALSE(m->skirt->activeSelf());
    EXPECT_NEAR(hat.position().x, 0.f, 1e-5f);

    // The editor's refresh changes looks but never moves the hat.
    m->Initialize(1);
    // Assigning the look by hand and calling SetOutfit(true) goes round Initialize. Initialize(3)
    // brought this hat back to 0 earlier; here the same look takes the skirt off, yet the hat
    // stays at 0.06.
    m->outfit = ctx.engine().resources().Load<Outfit>("Outfit_3");
    m->SetOutfit(true);
    EXPECT_NEAR(hat.position().x, 0.06f, 1e-5f);
    EXPECT_FALSE(m->skirt->activeSelf());
}

TEST_F(OutfitTest, DontUpdateOnAwakeKeepsTheEditorLookAndMissingLooksChangeNothing) {
    // Had the model dressed itself on waking, this would have picked Outfit_1 with its blue shirt.
    // A null outfit and the Grey slot show that the store was not consulted.
    ctx.engine().prefs().SetInt("Match", 1);
    ModifyOutfit* m = Spawn("Still model");
    EXPECT_EQ(m->outfit, nullptr);
    EXPECT_EQ(Shirt(m), "Grey");
    EXPECT_TRUE(m->skirt->activeSelf());  // as authored
    m->Initialize(1);
    EXPECT_EQ(Shirt(m), "Blue");
    m->Initialize(99);  // no such look
    // After a failed load the outfit is null while the shirt and skirt of look 1 stay on, so a
    // null outfit does not mean an undressed model.
    EXPECT_EQ(m->outfit, nullptr);
    EXPECT_EQ(Shirt(m), "Blue");
    EXPECT_TRUE(m->skirt->activeSelf());
}

TEST_F(OutfitTest, PerModelLooksLeaveTheSharedMaterialsAlone) {
    ModifyOutfit* a = Spawn("Opponent model");
    ModifyOutfit* b = Spawn("Opponent model");
    // Both models come from one template and start in look 0. Redressing the first must change its
    // own material slots and leave the second in red.
    a->Initialize(1);
    EXPECT_EQ(Shirt(a), "Blue");
    EXPECT_EQ(Shirt(b), "Red");
    // Hex 80 is 128, so "#808080" gives 128/255 per channel with full alpha. The loaded Grey must
    // still hold that after two models have replaced it in their slots.
    EXPECT_EQ(ctx.engine().resources().Load<Material>("Grey")->color, (Color{128 / 255.f, 128 / 255.f, 128 / 255.f, 1.f}));
}

namespace {
// The scene is built from text for each test, with two switches: whether the set-up spawns just
// the player, and whether an opponent already stands there.
class LoadCharactersTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Both prefabs are bare components with no links filled in, so any link a test finds was
        // made while the scene was set up.
        ctx.WriteResource("Character prefabs/Player base prefab",
                          R"({"object": {"name": "Player", "components": [{"type": "Player"}]}})");
        ctx.WriteResource("Character prefabs/Opponent base prefab",
                          R"({"object": {"name": "Opponent", "components": [{"type": "Opponent"}]}})");
    }
    // The set-up component names its scene objects by string. Start and Far lie 7 units apart on
    // z, and Far is turned by 180 degrees, so position and rotation can be told apart from
    // defaults.
    std::string Scene(bool playerOnly, bool sceneOpponent) {
        return std::string(R"({"objects": [
            {"name": "Game manager", "components": [{"type": "GameManager"}]},
            {"name": "Camera", "components": [{"type": "CameraMovement", "enabled": false}]},
            {"name": "Start", "position": [0, 0, -3.5]}, {"name": "Far", "position": [0, 0, 3.5], "rotation": [0, 180, 0]},
            {"name": "Swipe", "components": [{"type": "Animator"}]},
            {"name": "Panel"},)") +
               (sceneOpponent ? R"({"name": "Resident", "components": [{"type": "Opponent"}]},)" : "") +
               R"({"name": "Set-up", "components": [{"type": "LoadCharacters", "playerPosition": "Start", "opponentPosition": "Far",
                 "swipeLabel": "Swipe", "gamePanel": "Panel", "cameraMovement": "Camera", "playerOnly": )" +
               (playerOnly ? "true" : "false") + "}]}]}";
    }
    SceneContext ctx;
};
}  // namespace

TEST_F(LoadCharactersTest, SpawnsAndWiresBothCharacters) {
    // The test steps no frames of its own after this, so spawning and wiring must be complete once
    // the scene is loaded.
    ASSERT_TRUE(ctx.LoadScene("M", Scene(false, false)));
    auto* gm = ctx.engine().FindObjectOfType<match::GameManager>();
    match::Player* p = gm->player.get();
    match::Opponent* o = gm->opponent.get();
    ASSERT_NE(p, nullptr);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(p->transform().position(), (Vector3{0, 0, -3.5f}));
    EXPECT_NEAR(o->transform().eulerAngles().y, 180.f, 1e-3f);
    // The links are compared by address: both opponent and lookAt must point at the very transform
    // of the spawned opponent, and the two checks below ask the same in the other direction.
    EXPECT_EQ(p->opponent.get(), &o->transform());
    EXPECT_EQ(p->lookAt.get(), &o->transform());
    EXPECT_EQ(o->player.get(), &p->transform());
    EXPECT_EQ(o->lookAt.get(), &p->transform());
    auto* cam = ctx.engine().FindObjectOfType<match::CameraMovement>(true);
    EXPECT_EQ(cam->camTarget.get(), &p->transform());
    EXPECT_EQ(p->cameraMovement.get(), cam);
    EXPECT_TRUE(p->swipeLabel);
    EXPECT_EQ(p->gamePanel->name(), "Panel");
    // The scene was built without a resident, so a count of one means a single spawn.
    EXPECT_EQ(ctx.engine().FindObjectsOfType<match::Opponent>().size(), 1u);
}

TEST_F(LoadCharactersTest, PlayerOnlyUsesTheScenesOpponent) {
    ASSERT_TRUE(ctx.LoadScene("M", Scene(true, true)));
    auto players = ctx.engine().FindObjectsOfType<match::Player>();
    auto opponents = ctx.engine().FindObjectsOfType<match::Opponent>();
    ASSERT_EQ(players.size(), 1u);
    // The opponent prefab is still on disk in this test, so a second opponent would appear here if
    // playerOnly were ignored.
    ASSERT_EQ(opponents.size(), 1u);
    EXPECT_EQ(opponents[0]->gameObject().name(), "Resident");
    // The spawned player and the resident are linked both ways, just as two spawned characters
    // are.
    EXPECT_EQ(players[0]->opponent.get(), &opponents[0]->transform());
    EXPECT_EQ(opponents[0]->player.get(), &players[0]->transform());
    auto* gm = ctx.engine().FindObjectOfType<match::GameManager>();
    EXPECT_FALSE(gm->opponent);  // keeps its editor value
}

TEST_F(LoadCharactersTest, MissingTemplateWarnsAndSpawnsNothing) {
    // Just the opponent's template is taken away, and it has to go before the scene loads. The
    // player's template is still there, yet no player may appear: with one of the pair missing,
    // neither is spawned.
    std::filesystem::remove(ctx.dir().path() / "assets/resources/Character prefabs/Opponent base prefab.json");
    ASSERT_TRUE(ctx.LoadScene("M", Scene(false, false)));
    EXPECT_TRUE(ctx.log().Contains(LogLevel::Warning, "No player/opponent prefab in resources"));
    EXPECT_TRUE(ctx.engine().FindObjectsOfType<match::Player>().empty());
}
