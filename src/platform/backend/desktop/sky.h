// The sky behind a scene: the window's background drawn as a dome, from the
// camera's background colour at the horizon (where the fog, in that same
// colour, hides the far ground) to the sky's colour overhead.
#pragma once

#include <string>

#include <glm/glm.hpp>

#include "platform/backend/desktop/gl.h"

namespace eng::desktop {

class SkyDome {
public:
    SkyDome() = default;
    ~SkyDome();
    SkyDome(const SkyDome&) = delete;
    SkyDome& operator=(const SkyDome&) = delete;

    // Makes the dome's program current for the background's triangles (corners
    // in normalised device coordinates, on the far plane as the flat background
    // has them), seen through `viewProj` from `eye`. `horizonY`: the height (a
    // unit direction's y) where the dome has the horizon's colour, below zero
    // where the fog hides the ground short of the true horizon.
    // The program is built on first use; false (said once) when it does not build.
    bool Use(const glm::mat4& viewProj, const glm::vec3& eye, const glm::vec3& horizon, const glm::vec3& zenith,
             float horizonY);

private:
    GLuint program_ = 0;
    bool bad_ = false;
};

}  // namespace eng::desktop
