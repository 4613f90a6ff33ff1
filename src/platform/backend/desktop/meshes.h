// The primitive meshes a MeshRenderer names, built once on the CPU and handed to
// the GPU by the renderer. Sizes follow the usual editor primitives, which the
// scenes are laid out for: a unit box, a sphere of diameter 1, a capsule and a
// cylinder of radius 0.5 and height 2 along y, and a 10 x 10 plane in x-z
// facing up.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/render.h"

namespace eng::desktop {

struct MeshVertex {
    float px, py, pz;
    float nx, ny, nz;
    float u, v;
};

struct MeshData {
    std::vector<MeshVertex> vertices;
    std::vector<std::uint32_t> indices;  // triangles, counter-clockwise around the outward normal
};

// `coarse`: round things cut into fewer pieces, for things that cover few pixels;
// the plane as one quad, for where the fog does not change across it.
MeshData BuildPrimitive(PrimitiveMesh kind, bool coarse = false);

}  // namespace eng::desktop
