// Puts the player and the opponent into a match scene and wires them to the
// match flow, the camera and the match UI.
#pragma once

#include "match/camera_movement.h"
#include "match/encouraging_text.h"
#include "match/player.h"
#include "platform/kinds/animator.h"
#include "platform/core/engine.h"
#include "platform/kinds/ui.h"

namespace progression {

class LoadCharacters : public eng::Component {
    ENG_COMPONENT(LoadCharacters)
public:
    static constexpr const char* kPlayerPrefab = "Character prefabs/Player base prefab";
    static constexpr const char* kOpponentPrefab = "Character prefabs/Opponent base prefab";

    eng::Ref<eng::Transform> playerPosition, opponentPosition;
    eng::Ref<eng::Animator> comboLabel;
    eng::Ref<eng::Label> comboNumberLabel;
    eng::Ref<eng::Animator> swipeLabel, shootTip, startPanel;
    eng::Ref<eng::SceneObject> gamePanel, scoreTexts, matchLabel;
    eng::Ref<match::CameraMovement> cameraMovement;
    // The power bar, the praise text and the diamond pop live in the scene's screen
    // UI, so the set-up hands them over too when they are given.
    eng::Ref<eng::Animator> indicator;
    eng::Ref<eng::Image> indicatorFill;
    eng::Ref<match::EncouragingText> encouragingTexts;
    eng::Ref<eng::Animator> diamondEffect;
    bool playerOnly = false;
    eng::Template playerPrefab, opponentPrefab;  // loaded on creation

    void Fields(eng::FieldVisitor& f) override;
    void OnCreate() override;
    void AssignPlayerReferences(match::Player& player);
};

}  // namespace progression
