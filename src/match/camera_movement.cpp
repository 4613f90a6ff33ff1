/*
 * Moves the camera once per drawn frame: it tilts, damps its position toward a goal set off from
 * the target, then yaws by the target's x. The other methods steer that same step. Zoom rewrites
 * the height, the target switch lends other values to the target and smoothness fields and
 * restores them later, and the shake pushes the position directly.
 */
#include "match/camera_movement.h"

#include "platform/core/current.h"
#include "platform/base/random.h"

namespace match {
using namespace eng;

void CameraMovement::Fields(FieldVisitor& f) {
    f("distance", distance);
    f("height", height);
    f("smoothness", smoothness);
    f("rotationForce", rotationForce);
    f("zoomHeightMultiplier", zoomHeightMultiplier);
    f("yawOffset", yawOffset);
    f("pitch", pitch);
    f("camTarget", camTarget);
}

void CameraMovement::OnLateTick() {
    // Only the picture (and what turns to face it) reads where the camera is.
    if (!Engine::Current().drawn()) return;
    Transform* target = camTarget.get();
    if (!target) return;
    Transform& t = transform();
    float dt = Time::deltaTime();

    // Tilt in once on the first frames; never undone.
    Vector3 local = t.localEulerAngles();
    // The step isn't clamped, so the tilt may end up to one frame's step past the limit: from 36
    // with a limit of 37, a 0.05 s frame adds 2 degrees and stops at 38.
    if (local.x < pitch) t.SetLocalEulerAngles({local.x + kIntroTiltSpeed * dt, local.y, local.z});

    Vector3 tp = target->position();
    Vector3 goal{tp.x, tp.y + height, tp.z - distance};
    t.SetPosition(Vector3::SmoothDamp(t.position(), goal, velocity, smoothness, dt));

    Vector3 e = t.eulerAngles();
    // Pitch and roll are read back and kept, so the tilt survives. With target x 2, force 5 and no
    // offset the yaw is -170.
    t.SetRotation(Quaternion::Euler(e.x, tp.x * rotationForce - 180.f + yawOffset, e.z));
}

Routine CameraMovement::Shake(float duration, float amount) {
    // Owned by the caller, so the camera may go first.
    Ref<CameraMovement> self = this;
    float elapsed = 0.f;
    while (elapsed < duration) {
        CameraMovement* cam = self.get();
        if (!cam) co_return;
        float rx = Random::Range(-1.f, 1.f), ry = Random::Range(-1.f, 1.f), rz = Random::Range(-1.f, 1.f);
        // The offset adds to wherever the camera is now and isn't undone here; the damping in
        // OnLateTick draws it back.
        cam->transform().SetPosition(cam->transform().position() + Vector3{rx, ry, rz} * amount);
        elapsed += Time::deltaTime();
        co_await NextFrame();
    }
}

void CameraMovement::Zoom(bool zoomIn) { height = zoomIn ? height * zoomHeightMultiplier : height * (1.f / zoomHeightMultiplier); }

void CameraMovement::SwitchTargetTemp(Ref<Transform> newTarget, float duration, float smooth) {
    // Restore first, because Switch records whatever the fields hold when it starts.
    if (switching_) {
        StopRoutine(switch_);
        camTarget = savedTarget_;
        smoothness = savedSmoothness_;
        switching_ = false;
    }
    switch_ = StartRoutine(Switch(newTarget, duration, smooth));
}

Routine CameraMovement::Switch(Ref<Transform> newTarget, float duration, float smooth) {
    Ref<Transform> previous = camTarget;
    float previousSmooth = smoothness;
    savedTarget_ = previous;
    savedSmoothness_ = previousSmooth;
    switching_ = true;
    camTarget = newTarget;
    smoothness = smooth;
    co_await Seconds(duration);
    camTarget = previous;
    // The temporary smoothness also covers the way back. The flag stays set meanwhile, so a switch
    // arriving in this second still restores the saved smoothness.
    co_await Seconds(1.0);
    smoothness = previousSmooth;
    switching_ = false;
}

}  // namespace match
