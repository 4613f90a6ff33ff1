#include "platform/backend/desktop/flat_cover.h"

#include <glm/gtc/matrix_transform.hpp>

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

FlatRect Hole::Inner() const {
    auto in = [&](int edge) { return foot[edge] ? kFootInset : inset; };
    return {rect.x0 + in(0), rect.x1 - in(1), rect.z0 + in(2), rect.z1 - in(3), rect.y};
}

bool CutHole(const FlatRect& below, const Hole& cut, Strips& out) {
    out.count = 0;
    const FlatRect h = cut.Inner();
    const FlatRect hole{std::max(below.x0, h.x0), std::min(below.x1, h.x1), std::max(below.z0, h.z0),
                        std::min(below.z1, h.z1), below.y};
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

bool HoleUnderPlane(const FlatRect& below, const FlatRect& cover, float eyeY, Hole& out) {
    const float lift = cover.y - below.y;
    if (!(lift > 0.f && lift <= kLaidOnWithin) || !(eyeY > cover.y)) return false;
    out = {cover, std::max(0.02f, 20.f * lift)};
    return true;
}

bool UprightBoxOf(const glm::mat4& model, UprightBox& out) {
    FlatRect r;
    // The unit box spans -0.5..0.5, a tenth of the plane primitive's span.
    if (!FlatRectOf(glm::scale(model, glm::vec3(0.1f, 1.f, 0.1f)), r)) return false;
    const float halfHeight = 0.5f * model[1][1];
    out = {r, r.y - halfHeight, r.y + halfHeight};
    return std::isfinite(out.bottom) && std::isfinite(out.top);
}

bool HoleBehindBox(const UprightBox& box, float planeY, const glm::vec3& eye, Hole& out) {
    const FlatRect& f = box.foot;
    FlatRect& hidden = out.rect;
    // The foot meets the plane along the box's own edges; the top's shadow
    // ends where the eye's line grazes the top, which a slant spreads out.
    out.inset = kFootInset;
    for (bool& edge : out.foot) edge = false;
    // Standing on the plane (a hair above still leaves no gap to see through).
    if (!(box.bottom <= planeY + 1e-3f && box.top > planeY)) return false;
    const bool overFoot = eye.x > f.x0 && eye.x < f.x1 && eye.z > f.z0 && eye.z < f.z1;
    if (overFoot && eye.y < box.top) return false;  // inside it
    hidden = {f.x0, f.x1, f.z0, f.z1, planeY};
    const float height = box.top - planeY, eyeHeight = eye.y - planeY;
    if (overFoot || !(eyeHeight > height)) return true;
    // The top's shadow on the plane: the top scaled about the eye's foot by
    // this much. With the footprint it spans a convex part of the box's whole
    // shadow, so along each axis where the two overlap, the rectangle over
    // both ranges on the other axis is hidden too.
    const float s = eyeHeight / (eyeHeight - height);
    const FlatRect top{eye.x + (f.x0 - eye.x) * s, eye.x + (f.x1 - eye.x) * s, eye.z + (f.z0 - eye.z) * s,
                       eye.z + (f.z1 - eye.z) * s, planeY};
    const float ox0 = std::max(f.x0, top.x0), ox1 = std::min(f.x1, top.x1);
    const float oz0 = std::max(f.z0, top.z0), oz1 = std::min(f.z1, top.z1);
    const FlatRect alongZ{ox0, ox1, std::min(f.z0, top.z0), std::max(f.z1, top.z1), planeY};
    const FlatRect alongX{std::min(f.x0, top.x0), std::max(f.x1, top.x1), oz0, oz1, planeY};
    auto area = [](const FlatRect& r) { return r.x0 < r.x1 && r.z0 < r.z1 ? (r.x1 - r.x0) * (r.z1 - r.z0) : 0.f; };
    const float a = area(alongZ), b = area(alongX), foot = area(hidden);
    if (a >= b && a > foot)
        hidden = alongZ;
    else if (b > a && b > foot)
        hidden = alongX;
    if (hidden.x1 - hidden.x0 > f.x1 - f.x0 || hidden.z1 - hidden.z0 > f.z1 - f.z0) {
        out.inset = 0.05f + 0.01f * std::max(hidden.x1 - hidden.x0, hidden.z1 - hidden.z0);
        // Where the hidden part ends at the foot (the side stands' inner faces),
        // the box itself stands on that edge: no slant moves it.
        out.foot[0] = hidden.x0 == f.x0;
        out.foot[1] = hidden.x1 == f.x1;
        out.foot[2] = hidden.z0 == f.z0;
        out.foot[3] = hidden.z1 == f.z1;
    }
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

glm::mat4 StripModelOver(const FlatRect& r) {
    const float w = r.x1 - r.x0, l = r.z1 - r.z0;
    if (l >= w) return PlaneModelOver(r);
    // Local z along world x, local x along world -z: a turn, not a mirror,
    // so the face still looks up.
    glm::mat4 m(0.f);
    m[0] = glm::vec4(0.f, 0.f, -l / (2.f * kHalf), 0.f);
    m[1] = glm::vec4(0.f, 1.f, 0.f, 0.f);
    m[2] = glm::vec4(w / (2.f * kHalf), 0.f, 0.f, 0.f);
    m[3] = glm::vec4(0.5f * (r.x0 + r.x1), r.y, 0.5f * (r.z0 + r.z1), 1.f);
    return m;
}

}  // namespace eng::desktop
