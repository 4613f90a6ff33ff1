// The match camera: follows its target from behind and above, tilts in once,
// shakes, zooms and switches to the score board for a while after each point.
#pragma once

#include "platform/core/engine.h"

namespace match {

class CameraMovement : public eng::Component {
    ENG_COMPONENT(CameraMovement)
public:
    float distance = 4.f;
    float height = 2.f;
    float smoothness = 0.3f;
    float rotationForce = 5.f;
    float zoomHeightMultiplier = 1.2f;
    // Added to the follow yaw. The follow faces the camera along -z (target x times
    // rotationForce, minus 180); a court laid out toward +z from the camera sets 180.
    float yawOffset = 0.f;
    float pitch = kIntroPitch;  // degrees down, reached by the tilt in
    eng::Ref<eng::Transform> camTarget;
    eng::Vector3 velocity;

    void Fields(eng::FieldVisitor& f) override;
    void OnLateTick() override;

    // The caller starts and owns the shake: StartRoutine(cam->Shake(0.2f, 1.2f)).
    eng::Routine Shake(float duration, float amount);
    void Zoom(bool zoomIn);
    void SwitchTargetTemp(eng::Ref<eng::Transform> newTarget, float duration, float smooth);
    eng::Routine Switch(eng::Ref<eng::Transform> newTarget, float duration, float smooth);

    static constexpr float kIntroPitch = 37.f;

private:
    // The switch under way, and what it took over: a new switch that comes while
    // one runs (a revive replays the point's end) gives back these, not the
    // running switch's own.
    eng::RoutineId switch_;
    bool switching_ = false;
    eng::Ref<eng::Transform> savedTarget_;
    float savedSmoothness_ = 0.f;

public:
    static constexpr float kIntroTiltSpeed = 40.f;  // degrees per second
};

}  // namespace match
