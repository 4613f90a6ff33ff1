// The primitive meshes a MeshRenderer names, built once on the CPU and handed to
// the GPU by the renderer. Sizes follow the usual editor primitives, which the
// scenes are laid out for: a unit box, a sphere of diameter 1, a capsule and a
// cylinder of radius 0.5 and height 2 along y, and a 10 x 10 plane in x-z
// facing up.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/kinds/render.h"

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

// How finely a primitive is cut. Round things: `Coarse` for things that cover
// few pixels, `Tiny` for fewer still (a spectator across the court). The
// plane: a 16 x 16 grid, a 4 x 4 one for `Coarse` (where the fog hardly changes
// across it) and for `Tiny` a strip of 2 x 16 cells, 16 along z (a long,
// narrow piece of a plane cut round what covers it).
enum class MeshCut { Fine, Coarse, Tiny };
constexpr int kMeshCuts = 3;

MeshData BuildPrimitive(PrimitiveMesh kind, MeshCut cut = MeshCut::Fine);

}  // namespace eng::desktop
