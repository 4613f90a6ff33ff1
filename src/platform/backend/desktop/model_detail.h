// A model's lower details: each piece's triangles thinned out at load time, for
// characters drawn small. Only the index lists change, so every vertex left
// keeps its skin weights and the same skeleton moves every detail.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/kinds/model.h"

namespace eng::desktop {

// Below each of these many pixels tall on the screen a model is drawn from the
// next lower detail, thinned to within a pixel or less at that size: a software
// rasteriser pays for every triangle in every block of pixels it touches, and
// a small character's full detail is mostly triangles of a pixel or less (the
// umpire, the opponent at the far end, then the crowd).
constexpr std::array<float, 3> kDetailBelowPixels = {170.f, 110.f, 60.f};
constexpr std::size_t kLowerDetails = kDetailBelowPixels.size();

// Which detail a model `modelSize` tall is drawn from at `distance` through a
// camera of `focalPixels`: 0 the whole model, k the k-th lower one.
std::size_t DetailFor(float modelSize, float distance, float focalPixels);

// How tall a model stands (its pieces' rest bounds, the largest side) and the
// middle of those bounds, in the model's own units.
struct ModelExtent {
    float size = 0.f;
    float centre[3] = {0.f, 0.f, 0.f};
};
ModelExtent ExtentOf(const Model& model);

// The triangles of `parts` (the primitives of one piece, a material each, which
// meet along seams) as drawn at `pixelsTall` pixels for a model `modelSize`
// tall: as few as keep the surface within half a pixel of the whole piece's (a
// pixel at the smallest detail; no fewer than a fifth of them), thinned together
// so no gap opens where the parts meet. One list per part, each of that part's
// own vertices, wound as they were. Pieces of few triangles, and pieces that
// would lose their shape, come back whole.
std::vector<std::vector<std::uint32_t>> LowerDetail(const std::vector<const ModelMesh*>& parts, float modelSize,
                                                    float pixelsTall);
// One part alone, at the largest size a lower detail is drawn at.
std::vector<std::uint32_t> LowerDetail(const ModelMesh& mesh, float modelSize,
                                       float pixelsTall = kDetailBelowPixels[0]);

}  // namespace eng::desktop
