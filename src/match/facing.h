// Objects that turn to look: billboards facing the camera, and the referee watching the ball.
#pragma once

#include "platform/core/engine.h"

namespace match {

class FaceCamera : public eng::Component {
    ENG_COMPONENT(FaceCamera)
public:
    void OnTick() override;
};

class RotateReferee : public eng::Component {
    ENG_COMPONENT(RotateReferee)
public:
    void OnTick() override { LookAtBall(); }
    void LookAtBall();
};

}  // namespace match
