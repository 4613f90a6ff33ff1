// Where the main camera shows a world point: on the view's -1..1 square, or in
// a picture of the window (top-left origin). Shared so that every test places
// things on the screen the same way.
#pragma once

#include <cmath>

#include "platform/kinds/render.h"

namespace testing_support {

// The point's place on the main camera's view, -1..1 across and up, in a
// window of `aspect` (width over height); false behind the camera or without one.
inline bool OnView(eng::Vector3 world, float aspect, float& x, float& y) {
    eng::Camera* cam = eng::Camera::Main();
    if (!cam) return false;
    const eng::Transform& t = cam->transform();
    const eng::Vector3 v = eng::Quaternion::Inverse(t.rotation()) * (world - t.position());
    if (v.z <= 0.f) return false;
    const float f = 1.f / std::tan(cam->fieldOfView * eng::mathf::Deg2Rad / 2.f);
    x = v.x * f / aspect / v.z;
    y = v.y * f / v.z;
    return true;
}

// Its pixel in a `w` x `h` picture of the window, top-left origin.
inline bool InPicture(int w, int h, eng::Vector3 world, float& px, float& py) {
    float x = 0.f, y = 0.f;
    if (!OnView(world, static_cast<float>(w) / static_cast<float>(h), x, y)) return false;
    px = (x + 1.f) / 2.f * static_cast<float>(w);
    py = (1.f - (y + 1.f) / 2.f) * static_cast<float>(h);
    return true;
}

}  // namespace testing_support
