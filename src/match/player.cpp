#include "match/player.h"

#include "match/ball.h"
#include "match/camera_movement.h"

namespace match {
using namespace eng;

void Player::Fields(FieldVisitor& f) {
    f("rangeCircle", rangeCircle);
    f("opponent", opponent);
    f("lookAt", lookAt);
    f("comboLabel", comboLabel);
    f("swipeLabel", swipeLabel);
    f("shootTip", shootTip);
    f("startPanel", startPanel);
    f("comboNumberLabel", comboNumberLabel);
    f("gamePanel", gamePanel);
    f("scoreTexts", scoreTexts);
    f("matchLabel", matchLabel);
    f("cameraMovement", cameraMovement);
}

void Player::ComboDone(Ball* ballScript) {
    if (ballScript) ballScript->Flames();
}

}  // namespace match
