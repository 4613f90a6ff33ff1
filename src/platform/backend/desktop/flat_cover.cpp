#include "platform/backend/desktop/flat_cover.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace eng::desktop {
namespace {

constexpr float kHalf = 5.f;  // the plane primitive spans -5..5 in x and z

bool Near(float a, float b, float scale) { return std::abs(a - b) <= 1e-5f * std::max(1.f, scale); }

}  // namespace

bool FlatRectOf(const glm::mat4& model, FlatRect& out) {
    const glm::vec3 x(model[0]), y(model[1]), z(model[2]);
    const float scale = std::max({std::abs(x.x), std::abs(y.y), std::abs(z.z)});
    // Only the diagonal may be set (no turn or tilt), and only by positive
    // amounts (a mirror turns the top face away), and no projection.
    if (!(x.x > 0.f && y.y > 0.f && z.z > 0.f)) return false;
    for (float off : {x.y, x.z, y.x, y.z, z.x, z.y})
        if (!Near(off, 0.f, scale)) return false;
    if (model[0][3] != 0.f || model[1][3] != 0.f || model[2][3] != 0.f || model[3][3] != 1.f) return false;
    const glm::vec3 c(model[3]);
    out = {c.x - kHalf * x.x, c.x + kHalf * x.x, c.z - kHalf * z.z, c.z + kHalf * z.z, c.y};
    return std::isfinite(out.x0) && std::isfinite(out.x1) && std::isfinite(out.z0) && std::isfinite(out.z1) &&
           std::isfinite(out.y);
}

bool UncoveredStrips(const FlatRect& below, const FlatRect& cover, float eyeY, Strips& out) {
    out.count = 0;
    const float lift = cover.y - below.y;
    if (!(lift > 0.f && lift <= kLaidOnWithin) || !(eyeY > cover.y)) return false;
    // Seen from above at a slant, the cover's edge shows a little off the
    // edge of the hole beneath it; the hole stays this far inside.
    const float inset = std::max(0.02f, 20.f * lift);
    FlatRect hole{std::max(below.x0, cover.x0 + inset), std::min(below.x1, cover.x1 - inset),
                  std::max(below.z0, cover.z0 + inset), std::min(below.z1, cover.z1 - inset), below.y};
    if (!(hole.x0 < hole.x1 && hole.z0 < hole.z1)) return false;
    auto add = [&](float x0, float x1, float z0, float z1) {
        if (x0 < x1 && z0 < z1) out.rect[out.count++] = {x0, x1, z0, z1, below.y};
    };
    // Full-depth strips on the left and right, and the near and far pieces
    // between them.
    add(below.x0, hole.x0, below.z0, below.z1);
    add(hole.x1, below.x1, below.z0, below.z1);
    add(hole.x0, hole.x1, below.z0, hole.z0);
    add(hole.x0, hole.x1, hole.z1, below.z1);
    return true;
}

bool ClipToSquare(FlatRect& r, float cx, float cz, float half) {
    r.x0 = std::max(r.x0, cx - half);
    r.x1 = std::min(r.x1, cx + half);
    r.z0 = std::max(r.z0, cz - half);
    r.z1 = std::min(r.z1, cz + half);
    return r.x0 < r.x1 && r.z0 < r.z1;
}

bool RectOutside(const FlatRect& r, const glm::vec4 (&sides)[6]) {
    const glm::vec3 corners[4] = {{r.x0, r.y, r.z0}, {r.x1, r.y, r.z0}, {r.x0, r.y, r.z1}, {r.x1, r.y, r.z1}};
    for (const glm::vec4& side : sides)
        if (std::all_of(std::begin(corners), std::end(corners),
                        [&](const glm::vec3& c) { return glm::dot(glm::vec3(side), c) + side.w < 0.f; }))
            return true;
    return false;
}

glm::mat4 PlaneModelOver(const FlatRect& r) {
    glm::mat4 m(1.f);
    m[0][0] = (r.x1 - r.x0) / (2.f * kHalf);
    m[2][2] = (r.z1 - r.z0) / (2.f * kHalf);
    m[3] = glm::vec4(0.5f * (r.x0 + r.x1), r.y, 0.5f * (r.z0 + r.z1), 1.f);
    return m;
}

}  // namespace eng::desktop
