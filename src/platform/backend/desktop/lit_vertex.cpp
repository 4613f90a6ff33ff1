#include "platform/backend/desktop/lit_vertex.h"

namespace eng::desktop {
namespace {

// Worked out per vertex: on a software rasteriser every instruction of the
// pixel stage is paid about a million times a frame.
const char* kLitVertex = R"(
uniform vec3 uLightDir;    // the way the light travels
uniform vec3 uLightColor;  // colour times intensity
uniform vec3 uAmbient;
uniform vec3 uCamPos;
uniform vec3 uFogParams;   // start, end, density
uniform vec3 uFogColor;
vec3 Lit(vec3 colour, vec3 n) {
    float diffuse = max(dot(n, -uLightDir), 0.0);
    return colour * (uAmbient + diffuse * uLightColor);
}
float FogSeen(vec3 world) {
    vec3 eye = world - uCamPos;
#if FOG_MODE == 1
    return clamp((uFogParams.y - length(eye)) / max(uFogParams.y - uFogParams.x, 1e-4), 0.0, 1.0);
#elif FOG_MODE == 2
    return exp(-uFogParams.z * length(eye));
#elif FOG_MODE == 3
    return exp(-uFogParams.z * uFogParams.z * dot(eye, eye));
#else
    return 1.0;
#endif
}
)";

}  // namespace

std::string LitVertexShader(const std::string& head, const char* body) { return head + kLitVertex + body; }

}  // namespace eng::desktop
