#include "platform/backend/desktop/model_detail.h"

#include <algorithm>
#include <cstddef>

#include <meshoptimizer.h>

namespace eng::desktop {
namespace {

// Pieces of fewer triangles (an eye, a mouth) save too little to be worth a
// coarser shape: they are what a face is read by.
constexpr std::size_t kSmallestThinned = 100;
// The fewest a piece keeps, as a share of its triangles.
constexpr float kFewestShare = 0.2f;

}  // namespace

ModelExtent ExtentOf(const Model& model) {
    ModelExtent e;
    float lo[3] = {0.f, 0.f, 0.f}, hi[3] = {0.f, 0.f, 0.f};
    bool any = false;
    for (const ModelMesh& m : model.meshes()) {
        if (m.indices.empty()) continue;
        for (int k = 0; k < 3; ++k) {
            lo[k] = any ? std::min(lo[k], m.min[k]) : m.min[k];
            hi[k] = any ? std::max(hi[k], m.max[k]) : m.max[k];
        }
        any = true;
    }
    for (int k = 0; k < 3; ++k) {
        e.size = std::max(e.size, hi[k] - lo[k]);
        e.centre[k] = 0.5f * (lo[k] + hi[k]);
    }
    return e;
}

std::vector<std::uint32_t> LowerDetail(const ModelMesh& mesh, float modelSize, float pixelsTall) {
    const std::size_t count = mesh.indices.size() - mesh.indices.size() % 3;
    const std::vector<std::uint32_t> whole(mesh.indices.begin(),
                                           mesh.indices.begin() + static_cast<std::ptrdiff_t>(count));
    if (count / 3 < kSmallestThinned || mesh.vertices.empty() || !(modelSize > 0.f) || !(pixelsTall > 0.f))
        return whole;
    // A damaged file's index past its vertices: left whole rather than read past them.
    if (std::any_of(whole.begin(), whole.end(), [&](std::uint32_t i) { return i >= mesh.vertices.size(); }))
        return whole;
    const float* positions = &mesh.vertices.front().px;
    const std::size_t stride = sizeof(ModelVertex);
    const float scale = meshopt_simplifyScale(positions, mesh.vertices.size(), stride);
    if (!(scale > 0.f)) return whole;
    // A pixel of the model at the largest size it is drawn thinned, relative to the piece.
    const float error = modelSize / pixelsTall / scale;
    const std::size_t target =
        std::max<std::size_t>(3, static_cast<std::size_t>(kFewestShare * static_cast<float>(count / 3)) * 3);
    std::vector<std::uint32_t> out(count);
    const std::size_t kept = meshopt_simplify(out.data(), whole.data(), count, positions, mesh.vertices.size(), stride,
                                              target, error, 0, nullptr);
    if (kept == 0) return whole;
    out.resize(kept);
    return out;
}

}  // namespace eng::desktop
