#include "platform/backend/desktop/view_plan.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

namespace eng::desktop {
namespace {

// Round things that cover fewer pixels across than this are drawn from their
// coarse cut (8 segments): a spectator's hundreds of triangles would each be a
// few pixels, and a software rasteriser pays for every triangle in every tile it
// touches. Under this size the coarse outline strays from a true circle by at
// most three pixels.
constexpr float kCoarseBelowPixels = 80.f;
// And under this, from the tiny cut (6 segments, 4 rings), whose outline strays
// no further (under 44 pixels a hexagon is within three pixels of the circle)
// and whose light changes in coarser steps.
constexpr float kTinyBelowPixels = 44.f;
constexpr float kTinySpheresBelowPixels = 12.f;
// A plain plane is cut round what covers it only for holes of at least this
// many square metres, and into no more than this many pieces.
constexpr float kSmallestHole = 1.f;
constexpr std::size_t kMostPieces = 16;

// How much of a surface this far from the camera shows through the fog,
// 0..1, as the mesh shader works it out.
float FogFactor(const RenderSettingsData& rs, float distance) {
    if (!rs.fog) return 1.f;
    switch (rs.fogMode) {
        case FogMode::Linear:
            return std::clamp((rs.fogEndDistance - distance) / std::max(rs.fogEndDistance - rs.fogStartDistance, 1e-4f),
                              0.f, 1.f);
        case FogMode::Exponential: return std::exp(-rs.fogDensity * distance);
        case FogMode::ExponentialSquared: return std::exp(-rs.fogDensity * rs.fogDensity * distance * distance);
    }
    return 1.f;
}

// Whether a plane of this rough radius, at this distance from the camera,
// is drawn from the coarse grid: where the fog changes by less than a tenth
// over all of it (the court), the coarse grid's vertices follow it to within
// a colour step; a large ground keeps the fine grid.
bool CoarseFogWillDo(const RenderSettingsData& rs, float distance, float radius) {
    return std::abs(FogFactor(rs, std::max(0.f, distance - radius)) - FogFactor(rs, distance + radius)) <= 0.1f;
}

}  // namespace

static_assert(static_cast<int>(PrimitiveMesh::Plane) == kMeshKinds - 1, "the last primitive");
static_assert(kMeshCuts == 3, "AllMeshKeys names every cut");

std::array<MeshKey, kMeshKeys> AllMeshKeys() {
    std::array<MeshKey, kMeshKeys> keys;
    std::size_t i = 0;
    for (MeshCut cut : {MeshCut::Fine, MeshCut::Coarse, MeshCut::Tiny})
        for (int kind = 0; kind < kMeshKinds; ++kind) keys[i++] = {static_cast<PrimitiveMesh>(kind), cut};
    return keys;
}

glm::vec3 ToGlm(Vector3 v) { return {v.x, v.y, v.z}; }

glm::mat3 RotationMatrix(Quaternion q) {
    return glm::mat3(ToGlm(q * Vector3::Right()), ToGlm(q * Vector3::Up()), ToGlm(q * Vector3::Forward()));
}

void PlaceItem(DrawItem& it, const glm::mat4& m) {
    // Half the diagonal of each primitive's bounding box, in its own units.
    const float extent[kMeshKinds] = {0.87f, 0.5f, 1.12f, 1.12f, 7.08f};
    it.size = extent[static_cast<int>(it.mesh.kind)] * LargestScale(m);
    std::copy_n(glm::value_ptr(m), 16, it.inst.model);
    glm::mat3 n = glm::transpose(glm::inverse(glm::mat3(m)));
    // A zero scale has no inverse; such a thing is flat anyway.
    const float* nv = glm::value_ptr(n);
    if (!std::all_of(nv, nv + 9, [](float f) { return std::isfinite(f); })) n = glm::mat3(1.f);
    std::copy_n(glm::value_ptr(n), 9, it.inst.normal);
}

float FieldOfViewFor(float verticalDegrees, float aspect) {
    constexpr float kPortrait = 9.f / 16.f;
    if (!(aspect > 0.f) || aspect >= kPortrait) return verticalDegrees;
    const float half = std::atan(std::tan(glm::radians(verticalDegrees) * 0.5f) * kPortrait / aspect);
    return std::min(glm::degrees(2.f * half), 170.f);
}

View ViewFrom(const Eye& eye, float aspect, float heightPixels) {
    glm::mat4 camWorld(RotationMatrix(eye.rotation));
    const Vector3 p = eye.position;
    camWorld[3] = glm::vec4(p.x, p.y, p.z, 1.f);
    // The engine looks down +z; GL's eye space looks down -z.
    glm::mat4 view = glm::scale(glm::mat4(1.f), glm::vec3(1.f, 1.f, -1.f)) * glm::inverse(camWorld);
    const float fovY = FieldOfViewFor(eye.fieldOfView, aspect);
    glm::mat4 proj = glm::perspective(glm::radians(fovY), aspect, eye.nearClip, eye.farClip);
    View v{proj * view,
           ToGlm(p),
           glm::vec3(camWorld[0]),
           glm::vec3(camWorld[1]),
           {},
           glm::vec3(eye.background.r, eye.background.g, eye.background.b),
           0.5f * heightPixels / std::tan(glm::radians(fovY) * 0.5f),
           glm::vec2(aspect * heightPixels, heightPixels)};
    // The sides from the rows of the combined matrix.
    const glm::mat4 rows = glm::transpose(v.viewProj);
    const glm::vec4 sides[6] = {rows[3] + rows[0], rows[3] - rows[0], rows[3] + rows[1],
                                rows[3] - rows[1], rows[3] + rows[2], rows[3] - rows[2]};
    for (int i = 0; i < 6; ++i) {
        float len = glm::length(glm::vec3(sides[i]));
        v.planes[i] = len > 0.f ? sides[i] / len : glm::vec4(0.f, 0.f, 0.f, 1.f);
    }
    return v;
}

View ViewOf(const Camera& cam, float aspect, float heightPixels) {
    const Transform& t = cam.transform();
    return ViewFrom(
        {t.position(), t.rotation(), cam.fieldOfView, cam.nearClipPlane, cam.farClipPlane, cam.backgroundColor}, aspect,
        heightPixels);
}

float LargestScale(const glm::mat4& m) {
    return std::max({glm::length(glm::vec3(m[0])), glm::length(glm::vec3(m[1])), glm::length(glm::vec3(m[2]))});
}

bool SphereOutside(const glm::vec4 (&planes)[6], const glm::vec3& centre, float radius) {
    for (const glm::vec4& plane : planes)
        if (glm::dot(glm::vec3(plane), centre) + plane.w < -radius) return true;
    return false;
}

bool OutsideView(const View& v, const DrawItem& d) {
    return SphereOutside(v.planes, glm::vec3(d.inst.model[12], d.inst.model[13], d.inst.model[14]), d.size);
}

bool BeforeTheFog(const DrawItem& d, const glm::vec3& eye, const RenderSettingsData& rs) {
    if (!rs.fog) return true;
    if (rs.fogMode != FogMode::Linear) return false;
    // Half the primitive's box in its own units: the box, the plane (10 x 10,
    // flat), then the round ones (a unit across; the capsule and cylinder 2 tall).
    glm::vec3 half(0.5f);
    if (d.mesh.kind == PrimitiveMesh::Plane) half = {5.f, 0.f, 5.f};
    if (d.mesh.kind == PrimitiveMesh::Capsule || d.mesh.kind == PrimitiveMesh::Cylinder) half.y = 1.f;
    const glm::mat4 m = glm::make_mat4(d.inst.model);
    const float reach = rs.fogStartDistance * rs.fogStartDistance;
    for (float x : {-half.x, half.x})
        for (float y : {-half.y, half.y})
            for (float z : {-half.z, half.z}) {
                const glm::vec3 corner = glm::vec3(m * glm::vec4(x, y, z, 1.f)) - eye;
                if (!(glm::dot(corner, corner) < reach)) return false;
            }
    return true;
}

MeshKey CutFor(MeshKey mesh, float size, float distance, float focalPixels, const RenderSettingsData& rs) {
    const PrimitiveMesh kind = mesh.kind;
    if (mesh.cut != MeshCut::Fine) return mesh;
    const bool round =
        kind == PrimitiveMesh::Sphere || kind == PrimitiveMesh::Capsule || kind == PrimitiveMesh::Cylinder;
    // Spheres keep the coarse cut down to a smaller size: heads, hair
    // and hats are stacked spheres, whose fewer rings would let one show
    // through another (the opponent's face, at 16 pixels, lost its look).
    const float tinyBelow = kind == PrimitiveMesh::Sphere ? kTinySpheresBelowPixels : kTinyBelowPixels;
    const bool tiny = 2.f * size * focalPixels < tinyBelow * distance;
    if (round && 2.f * size * focalPixels < kCoarseBelowPixels * distance)
        mesh.cut = tiny ? MeshCut::Tiny : MeshCut::Coarse;
    // A plane is a grid only so that the fog can change across it.
    if (kind == PrimitiveMesh::Plane && CoarseFogWillDo(rs, distance, size)) mesh.cut = MeshCut::Coarse;
    return mesh;
}

// The items this camera may see, with each plain plane (no texture, opaque,
// lying flat) cut down to what can show: inside the distance past which the
// fog hides everything in the background's own colour, round the planes laid
// on it and the boxes standing on it that are in view (the ground under the
// court, under the stands and behind them), and without the pieces that lie
// wholly outside the view.
const std::vector<DrawItem>& ViewPlan::CutPlanes(const std::vector<DrawItem>& items, const View& v,
                                                 const RenderSettingsData& rs) {
    const MeshKey plane{PrimitiveMesh::Plane, MeshCut::Fine};
    auto flat = [&](const DrawItem& d, FlatRect& r) {
        return d.mesh == plane && !d.transparent && FlatRectOf(glm::make_mat4(d.inst.model), r);
    };
    floors_.clear();
    // Most scenes have no plane.
    if (std::none_of(items.begin(), items.end(), [&](const DrawItem& d) { return d.mesh == plane && d.texture == 0; }))
        return items;
    // Linear fog is whole at its end distance; when that is the colour the
    // camera clears to, a surface past it (in any direction along the
    // ground) shows nothing.
    const bool fogIsBackground =
        rs.fog && rs.fogMode == FogMode::Linear && rs.fogEndDistance > 0.f &&
        glm::all(glm::lessThan(glm::abs(v.background - glm::vec3(rs.fogColor.r, rs.fogColor.g, rs.fogColor.b)),
                               glm::vec3(0.5f / 255.f)));
    // What may cut into a plane: other planes and upright boxes, opaque and in view.
    covers_.clear();
    for (const DrawItem& o : items) {
        if (o.transparent || OutsideView(v, o)) continue;
        Cover c{&o, o.mesh == plane, {}, {}};
        if (c.plane ? flat(o, c.rect)
                    : o.mesh == MeshKey{PrimitiveMesh::Box, MeshCut::Fine} &&
                          UprightBoxOf(glm::make_mat4(o.inst.model), c.box))
            covers_.push_back(c);
    }
    cut_.clear();
    for (const DrawItem& d : items) {
        FlatRect whole;
        const bool isFlat = flat(d, whole);
        // Only a plane without a texture: cut pieces would stretch one.
        if (d.texture != 0 || !isFlat) {
            if (isFlat && v.position.y > whole.y) floors_.push_back(whole);
            cut_.push_back(d);
            continue;
        }
        FlatRect r = whole;
        if (fogIsBackground && !ClipToSquare(r, v.position.x, v.position.z, rs.fogEndDistance)) continue;
        // Drawn whole but for what covers its holes, so on the screen it
        // hides all it spans (from above: from below it faces away).
        if (v.position.y > r.y) floors_.push_back(r);
        pieces_.assign(1, r);
        for (const Cover& c : covers_) {
            Hole hole;
            if (c.item == &d || !(c.plane ? HoleUnderPlane(whole, c.rect, v.position.y, hole)
                                          : HoleBehindBox(c.box, whole.y, v.position, hole)))
                continue;
            // A small hole saves fewer pixels than its strips cost triangles.
            const FlatRect inner = hole.Inner();
            const float w = inner.x1 - inner.x0, l = inner.z1 - inner.z0;
            if (w <= 0.f || l <= 0.f || w * l < kSmallestHole) continue;
            next_.clear();
            for (const FlatRect& p : pieces_) {
                Strips strips;
                if (CutHole(p, hole, strips))
                    next_.insert(next_.end(), strips.rect, strips.rect + strips.count);
                else
                    next_.push_back(p);
            }
            if (next_.size() > kMostPieces) break;
            pieces_.swap(next_);
        }
        const bool changed = pieces_.size() != 1 || pieces_[0].x0 != whole.x0 || pieces_[0].x1 != whole.x1 ||
                             pieces_[0].z0 != whole.z0 || pieces_[0].z1 != whole.z1;
        for (const FlatRect& p : pieces_) {
            if (RectOutside(p, v.planes)) continue;
            DrawItem& piece = cut_.emplace_back(d);
            if (!changed) continue;
            PlaceItem(piece, PlaneModelOver(p));
            // A long, narrow piece the fog changes along needs cells only
            // along its length.
            const float w = p.x1 - p.x0, l = p.z1 - p.z0;
            const glm::vec3 centre(0.5f * (p.x0 + p.x1), p.y, 0.5f * (p.z0 + p.z1));
            if (std::max(w, l) >= kStripFrom * std::min(w, l) &&
                !CoarseFogWillDo(rs, glm::length(centre - v.position), piece.size)) {
                PlaceItem(piece, StripModelOver(p));
                piece.mesh.cut = MeshCut::Tiny;
            }
        }
    }
    return cut_;
}

// Opaque things go front to back, so the depth test spares the pixels they
// hide (every shaded pixel costs a software rasteriser), in as few draws as
// share a mesh and a texture; then transparent things back to front.
void ViewPlan::Make(const std::vector<DrawItem>& items, const View& v, const RenderSettingsData& rs) {
    visible_.clear();
    for (const DrawItem& d : CutPlanes(items, v, rs)) {
        // Outside the view volume: nothing of it reaches the screen.
        if (OutsideView(v, d)) continue;
        glm::vec3 c(d.inst.model[12], d.inst.model[13], d.inst.model[14]);
        DrawItem& it = visible_.emplace_back(d);
        float distance = glm::length(c - v.position);
        it.mesh = CutFor(d.mesh, d.size, distance, v.focalPixels, rs);
        // Opaque: by the far side, so a floor under everything comes after it.
        it.depth = d.transparent ? distance : distance + d.size;
        const float* glow = d.inst.emission;
        it.unfogged = !d.transparent && d.texture != 0 && glow[0] == 0.f && glow[1] == 0.f && glow[2] == 0.f &&
                      BeforeTheFog(d, v.position, rs);
    }
    auto firstTransparent =
        std::stable_partition(visible_.begin(), visible_.end(), [](const DrawItem& d) { return !d.transparent; });
    // Each group of opaque things that share a draw goes by its average depth.
    groups_.clear();
    for (auto it = visible_.begin(); it != firstTransparent; ++it) {
        auto g = std::find_if(groups_.begin(), groups_.end(), [&](const Group& x) {
            return x.mesh == it->mesh && x.texture == it->texture && x.unfogged == it->unfogged;
        });
        if (g == groups_.end()) g = groups_.insert(groups_.end(), Group{it->mesh, it->texture, it->unfogged});
        g->sum += it->depth;
        ++g->count;
        it->group = static_cast<int>(g - groups_.begin());
    }
    for (auto it = visible_.begin(); it != firstTransparent; ++it) {
        const Group& g = groups_[static_cast<std::size_t>(it->group)];
        it->groupDepth = g.sum / static_cast<float>(g.count);
    }
    std::stable_sort(visible_.begin(), firstTransparent, [](const DrawItem& a, const DrawItem& b) {
        if (a.groupDepth != b.groupDepth) return a.groupDepth < b.groupDepth;
        if (a.group != b.group) return a.group < b.group;
        return a.depth < b.depth;
    });
    std::stable_sort(firstTransparent, visible_.end(),
                     [](const DrawItem& a, const DrawItem& b) { return a.depth > b.depth; });
}

}  // namespace eng::desktop
