#include "platform/backend/desktop/sky.h"

#include <glm/gtc/type_ptr.hpp>

#include "platform/backend/desktop/gl_program.h"
#include "platform/base/log.h"

namespace eng::desktop {
namespace {

// The way each corner looks, worked out per vertex: on the far plane it runs
// straight across the window, so interpolating it is exact and each pixel only
// normalises it and mixes two colours.
const char* kSkyVS = R"(#version 330 core
layout(location = 0) in vec2 aPos;
uniform mat4 uInverseViewProj;
uniform vec3 uEye;
out vec3 vRay;
void main() {
    vec4 far = uInverseViewProj * vec4(aPos, 1.0, 1.0);
    vRay = far.xyz / far.w - uEye;
    gl_Position = vec4(aPos, 0.999999, 1.0);
}
)";

// A pale band just over the horizon, deepening to the zenith's colour a
// quarter of the way up.
const char* kSkyFS = R"(#version 330 core
in vec3 vRay;
uniform vec3 uHorizon;
uniform vec3 uZenith;
uniform float uHorizonY;
out vec4 fragColor;
void main() {
    float up = clamp((normalize(vRay).y - uHorizonY) / 0.42, 0.0, 1.0);
    fragColor = vec4(mix(uHorizon, uZenith, sqrt(up)), 1.0);
}
)";

}  // namespace

SkyDome::~SkyDome() { glDeleteProgram(program_); }

bool SkyDome::Use(const glm::mat4& viewProj, const glm::vec3& eye, const glm::vec3& horizon, const glm::vec3& zenith,
                  float horizonY) {
    if (!program_ && !bad_) {
        std::string error;
        program_ = BuildProgram(kSkyVS, kSkyFS, error);
        bad_ = program_ == 0;
        if (bad_) Log::Error("sky shader not built, the flat background is drawn instead: " + error);
    }
    if (!program_) return false;
    glUseProgram(program_);
    const glm::mat4 inverse = glm::inverse(viewProj);
    glUniformMatrix4fv(glGetUniformLocation(program_, "uInverseViewProj"), 1, GL_FALSE, glm::value_ptr(inverse));
    glUniform3fv(glGetUniformLocation(program_, "uEye"), 1, glm::value_ptr(eye));
    glUniform3fv(glGetUniformLocation(program_, "uHorizon"), 1, glm::value_ptr(horizon));
    glUniform3fv(glGetUniformLocation(program_, "uZenith"), 1, glm::value_ptr(zenith));
    glUniform1f(glGetUniformLocation(program_, "uHorizonY"), horizonY);
    return true;
}

}  // namespace eng::desktop
