/*
 * Builds the characters of a match scene from prefabs and connects them to objects the scene
 * already holds. Creation loads both templates, spawns the player, then the opponent unless
 * playerOnly is set, and links the two to each other, to the game manager and to the camera. The
 * player comes first because every later link needs its transform. The scene's UI references are
 * copied onto the new player last.
 */
#include "progression/load_characters.h"

#include "match/game_manager.h"
#include "match/opponent.h"
#include "platform/base/log.h"
#include "platform/core/resources.h"

namespace progression {
using namespace eng;
using match::GameManager;
using match::Opponent;
using match::Player;

void LoadCharacters::Fields(FieldVisitor& f) {
    f("playerPosition", playerPosition);
    f("opponentPosition", opponentPosition);
    f("comboLabel", comboLabel);
    f("comboNumberLabel", comboNumberLabel);
    f("swipeLabel", swipeLabel);
    f("shootTip", shootTip);
    f("startPanel", startPanel);
    f("gamePanel", gamePanel);
    f("scoreTexts", scoreTexts);
    f("matchLabel", matchLabel);
    f("cameraMovement", cameraMovement);
    f("indicator", indicator);
    f("indicatorFill", indicatorFill);
    f("encouragingTexts", encouragingTexts);
    f("diamondEffect", diamondEffect);
    f("playerOnly", playerOnly);
}

namespace {
// A missing placement point is no error: the copy then lands at the origin, unrotated.
SceneObject* SpawnAt(const Template& t, const Ref<Transform>& at) {
    Transform* p = at.get();
    return Instantiate(t, p ? p->position() : Vector3::Zero(), p ? p->rotation() : Quaternion::Identity());
}
}  // namespace

void LoadCharacters::OnCreate() {
    Resources& res = Engine::Current().resources();
    playerPrefab = Template{kPlayerPrefab, res.Exists(kPlayerPrefab) ? res.LoadTemplate(kPlayerPrefab) : nullptr};
    opponentPrefab = Template{kOpponentPrefab, res.Exists(kOpponentPrefab) ? res.LoadTemplate(kOpponentPrefab) : nullptr};
    // Both templates are required, even with playerOnly set, so one missing prefab leaves the
    // scene without either character.
    if (!playerPrefab || !opponentPrefab) {
        Log::Warning("No player/opponent prefab in resources");
        return;
    }

    SceneObject* playerCopy = SpawnAt(playerPrefab, playerPosition);
    Player* player = playerCopy ? playerCopy->GetComponent<Player>() : nullptr;
    if (!player) return;
    GameManager* gm = FindObjectOfType<GameManager>();
    if (gm) gm->player = player;

    if (!playerOnly) {
        SceneObject* opponentCopy = SpawnAt(opponentPrefab, opponentPosition);
        if (Opponent* o = opponentCopy ? opponentCopy->GetComponent<Opponent>() : nullptr) {
            if (gm) gm->opponent = o;
            o->player = &player->transform();
            o->lookAt = &player->transform();
            player->opponent = &o->transform();
        }
    }
    // Runs in both modes, since lookAt is set nowhere else here. With playerOnly no opponent was
    // spawned above, so one already in the scene gets the links that the spawning branch would
    // have made.
    if (Opponent* o = FindObjectOfType<Opponent>()) {
        player->lookAt = &o->transform();
        if (playerOnly) {
            player->opponent = &o->transform();
            o->lookAt = &player->transform();
            o->player = &player->transform();
        }
    }
    if (auto* cam = cameraMovement.get()) cam->camTarget = &player->transform();
    AssignPlayerReferences(*player);
}

void LoadCharacters::AssignPlayerReferences(Player& player) {
    player.comboLabel = comboLabel;
    player.comboNumberLabel = comboNumberLabel;
    player.swipeLabel = swipeLabel;
    player.shootTip = shootTip;
    player.startPanel = startPanel;
    player.gamePanel = gamePanel;
    player.scoreTexts = scoreTexts;
    player.matchLabel = matchLabel;
    player.cameraMovement = cameraMovement;
    // From here on an empty reference leaves the player's own value in place, whereas the
    // assignments above overwrite it even with an empty one.
    if (indicator) player.indicator = indicator;
    if (indicatorFill) player.indicatorFill = indicatorFill;
    if (encouragingTexts) player.encouragingTexts = encouragingTexts;
    if (diamondEffect) player.diamondEffect = diamondEffect;
}

}  // namespace progression
