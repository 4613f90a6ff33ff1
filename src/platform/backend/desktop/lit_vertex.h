// The light and fog of a vertex, one source for the vertex shaders of the
// primitive meshes and of the models, so the two kinds of thing look alike
// under the same light and fog.
#pragma once

#include <string>

namespace eng::desktop {

// A vertex shader: `head` (the version line and the defines, FOG_MODE among
// them: 0 none, 1 linear, 2 exponential, 3 exponential squared), then the
// light and fog uniforms with `vec3 Lit(vec3 colour, vec3 normal)` and
// `float FogSeen(vec3 world)` (how much of a surface there shows through the
// fog, 0..1), then `body`.
std::string LitVertexShader(const std::string& head, const char* body);

}  // namespace eng::desktop
