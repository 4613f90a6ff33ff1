// A model's lower detail: each piece's triangles thinned out at load time, for
// characters drawn small. Only the index lists change, so every vertex left
// keeps its skin weights and the same skeleton moves both details.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/kinds/model.h"

namespace eng::desktop {

// Below this many pixels tall on the screen a model is drawn from its lower
// detail: a software rasteriser pays for every triangle in every block of
// pixels it touches, and at this size most of a full-detail character's
// triangles cover a pixel or less.
constexpr float kFullDetailFromPixels = 170.f;

// How tall a model stands (its pieces' rest bounds, the largest side) and the
// middle of those bounds, in the model's own units.
struct ModelExtent {
    float size = 0.f;
    float centre[3] = {0.f, 0.f, 0.f};
};
ModelExtent ExtentOf(const Model& model);

// The piece's triangles as drawn at `pixelsTall` pixels for a model `modelSize`
// tall: as few as keep the outline within about a pixel of the full piece (no
// fewer than a fifth of them). Small pieces come back whole. Every index is one
// of `mesh.indices`' own vertices, wound as they were.
std::vector<std::uint32_t> LowerDetail(const ModelMesh& mesh, float modelSize,
                                       float pixelsTall = kFullDetailFromPixels);

}  // namespace eng::desktop
