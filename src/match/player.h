// The player's character. The links other match components use are declared here;
// movement, the power bar, the range check and the strokes live in player.cpp.
#pragma once

#include "platform/animator.h"
#include "platform/engine.h"
#include "platform/ui.h"

namespace match {

class Ball;
class CameraMovement;

class Player : public eng::Component {
    ENG_COMPONENT(Player)
public:
    // Links set by the match controller and the character set-up.
    eng::Ref<eng::Transform> ball;  // the ball in play, may be none
    bool showBar = false;
    eng::Vector3 target;  // zero: no target
    eng::Ref<eng::Animator> rangeCircle;  // bool "Show": the ball is hittable
    eng::Ref<eng::Transform> opponent, lookAt;
    eng::Ref<eng::Animator> comboLabel, swipeLabel, shootTip, startPanel;
    eng::Ref<eng::Label> comboNumberLabel;
    eng::Ref<eng::SceneObject> gamePanel, scoreTexts, matchLabel;
    eng::Ref<CameraMovement> cameraMovement;

    void Fields(eng::FieldVisitor& f) override;

    // Where to run; the zero vector means nowhere.
    void SetTarget(eng::Vector3 pos) { target = pos; }
    // The serve power bar is wanted.
    void SetBar(bool active) { showBar = active; }
    // Makes that ball a fire ball.
    void ComboDone(Ball* ballScript);
};

}  // namespace match
