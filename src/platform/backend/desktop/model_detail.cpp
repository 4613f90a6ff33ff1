#include "platform/backend/desktop/model_detail.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include <meshoptimizer.h>

namespace eng::desktop {
namespace {

// Pieces of fewer triangles (an eye, a mouth) save too little to be worth a
// coarser shape: they are what a face is read by.
constexpr std::size_t kSmallestThinned = 100;
// How far, in pixels at the largest size a detail is drawn at, its surface may
// stray from the whole piece's: more, and a piece worn over another (a cap over
// the hair) lets the one beneath show through in specks. The smallest detail
// (the crowd) may stray a whole pixel: specks of that size do not show there.
constexpr float kPixelsAstray = 0.5f;
constexpr float kPixelsAstraySmallest = 1.f;
// The fewest a piece keeps, as a share of its triangles.
constexpr float kFewestShare = 0.2f;
// A thinned part that keeps less than this share of its outward-facing area has
// lost its shape (a thin frame folded flat, a brim turned over): it stays whole.
constexpr float kLeastAreaKept = 0.8f;

// The area of a part's triangles that faces the way their corners' normals
// point, less the area that faces against them.
float AreaFacingOut(const ModelMesh& m, const std::vector<std::uint32_t>& indices) {
    float sum = 0.f;
    for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
        const ModelVertex &a = m.vertices[indices[t]], &b = m.vertices[indices[t + 1]], &c = m.vertices[indices[t + 2]];
        const float u[3] = {b.px - a.px, b.py - a.py, b.pz - a.pz}, v[3] = {c.px - a.px, c.py - a.py, c.pz - a.pz};
        const float n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        const float way = n[0] * (a.nx + b.nx + c.nx) + n[1] * (a.ny + b.ny + c.ny) + n[2] * (a.nz + b.nz + c.nz);
        const float area = 0.5f * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        sum += way >= 0.f ? area : -area;
    }
    return sum;
}

}  // namespace

std::size_t DetailFor(float modelSize, float distance, float focalPixels) {
    const float tall = modelSize * focalPixels;
    std::size_t level = 0;
    while (level < kLowerDetails && tall < kDetailBelowPixels[level] * distance) ++level;
    return level;
}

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

std::vector<std::vector<std::uint32_t>> LowerDetail(const std::vector<const ModelMesh*>& parts, float modelSize,
                                                    float pixelsTall) {
    std::vector<std::vector<std::uint32_t>> whole;
    // All parts' vertices in one list (a part's from its `first` on), so seams are
    // found by position and thinned alike on both sides.
    std::vector<float> positions;
    std::vector<std::uint32_t> indices, first;
    bool damaged = false;
    for (const ModelMesh* m : parts) {
        const std::size_t count = m->indices.size() - m->indices.size() % 3;
        whole.emplace_back(m->indices.begin(), m->indices.begin() + static_cast<std::ptrdiff_t>(count));
        const auto base = static_cast<std::uint32_t>(positions.size() / 3);
        first.push_back(base);
        for (const ModelVertex& v : m->vertices) positions.insert(positions.end(), {v.px, v.py, v.pz});
        for (std::uint32_t i : whole.back()) {
            // A damaged file's index past its vertices: left whole rather than read past them.
            damaged = damaged || i >= m->vertices.size();
            indices.push_back(base + i);
        }
    }
    if (damaged || indices.size() / 3 < kSmallestThinned || !(modelSize > 0.f) || !(pixelsTall > 0.f)) return whole;
    const std::size_t vertices = positions.size() / 3;
    const float scale = meshopt_simplifyScale(positions.data(), vertices, 3 * sizeof(float));
    if (!(scale > 0.f)) return whole;
    // A pixel of the model at the largest size it is drawn thinned, relative to the piece.
    const float astray = pixelsTall <= kDetailBelowPixels.back() ? kPixelsAstraySmallest : kPixelsAstray;
    const float error = astray * modelSize / pixelsTall / scale;
    const std::size_t target =
        std::max<std::size_t>(3, static_cast<std::size_t>(kFewestShare * static_cast<float>(indices.size() / 3)) * 3);
    std::vector<std::uint32_t> out(indices.size());
    out.resize(meshopt_simplify(out.data(), indices.data(), indices.size(), positions.data(), vertices,
                                3 * sizeof(float), target, error, 0, nullptr));
    if (out.empty()) return whole;
    // Each triangle back to its part: a corner only ever moves onto another
    // vertex of its own triangles, so all three lie in the same part.
    std::vector<std::vector<std::uint32_t>> thinned(parts.size());
    for (std::size_t t = 0; t + 2 < out.size(); t += 3) {
        const std::size_t p =
            static_cast<std::size_t>(std::upper_bound(first.begin(), first.end(), out[t]) - first.begin()) - 1;
        const std::uint32_t base = first[p], end = base + static_cast<std::uint32_t>(parts[p]->vertices.size());
        if (out[t + 1] < base || out[t + 1] >= end || out[t + 2] < base || out[t + 2] >= end) return whole;
        thinned[p].insert(thinned[p].end(), {out[t] - base, out[t + 1] - base, out[t + 2] - base});
    }
    for (std::size_t p = 0; p < parts.size(); ++p) {
        if (AreaFacingOut(*parts[p], thinned[p]) < kLeastAreaKept * AreaFacingOut(*parts[p], whole[p])) return whole;
        // In an order that reuses the vertices just shaded: thinning leaves the
        // triangles scattered, and each vertex shaded again is a skinning again.
        meshopt_optimizeVertexCache(thinned[p].data(), thinned[p].data(), thinned[p].size(), parts[p]->vertices.size());
    }
    return thinned;
}

std::vector<std::uint32_t> LowerDetail(const ModelMesh& mesh, float modelSize, float pixelsTall) {
    return LowerDetail(std::vector<const ModelMesh*>{&mesh}, modelSize, pixelsTall).front();
}

}  // namespace eng::desktop
