#include "platform/backend/desktop/backdrop.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace eng::desktop {
namespace {

// Keeps the part of `in` where `side(p) >= 0`, side being linear along edges.
template <typename P, typename Side>
void ClipPolygon(const std::vector<P>& in, Side side, std::vector<P>& out) {
    out.clear();
    const std::size_t n = in.size();
    for (std::size_t i = 0; i < n; ++i) {
        const P& a = in[i];
        const P& b = in[(i + 1) % n];
        const float sa = side(a), sb = side(b);
        if (sa >= 0.f) out.push_back(a);
        if ((sa >= 0.f) != (sb >= 0.f)) out.push_back(a + (b - a) * (sa / (sa - sb)));
    }
}

// Pieces smaller than this (twice the area, square pixels) cover no pixel centre
// worth a triangle.
constexpr float kTinyPiece = 1e-3f;

}  // namespace

float TwiceArea(const ScreenPolygon& p) {
    float a = 0.f;
    for (std::size_t i = 0; i < p.size(); ++i) {
        const glm::vec2& u = p[i];
        const glm::vec2& w = p[(i + 1) % p.size()];
        a += u.x * w.y - w.x * u.y;
    }
    return a;
}

ScreenPolygon ProjectFlatRect(const FlatRect& r, const glm::mat4& viewProj, float width, float height) {
    std::vector<glm::vec4> clip{viewProj * glm::vec4(r.x0, r.y, r.z0, 1.f), viewProj * glm::vec4(r.x1, r.y, r.z0, 1.f),
                                viewProj * glm::vec4(r.x1, r.y, r.z1, 1.f), viewProj * glm::vec4(r.x0, r.y, r.z1, 1.f)};
    std::vector<glm::vec4> tmp;
    ClipPolygon(clip, [](const glm::vec4& c) { return c.z + c.w; }, tmp);  // the near plane
    ClipPolygon(tmp, [](const glm::vec4& c) { return c.w - c.z; }, clip);  // the far plane
    ScreenPolygon out;
    for (const glm::vec4& c : clip) {
        // Past the near plane w is at least the near distance; a degenerate
        // projection gives nothing rather than points at infinity.
        if (!(c.w > 0.f)) return {};
        out.emplace_back((c.x / c.w + 1.f) * 0.5f * width, (c.y / c.w + 1.f) * 0.5f * height);
    }
    if (out.size() < 3) return {};
    return out;
}

bool WindowLeftOpen(float width, float height, const std::vector<ScreenPolygon>& covers, float inset,
                    std::size_t most, std::vector<ScreenPolygon>& out) {
    out.assign(1, ScreenPolygon{{0.f, 0.f}, {width, 0.f}, {width, height}, {0.f, height}});
    std::vector<ScreenPolygon> next;
    ScreenPolygon rest, part, tmp;
    for (const ScreenPolygon& cover : covers) {
        const float area = TwiceArea(cover);
        if (cover.size() < 3 || !(std::abs(area) > kTinyPiece)) continue;
        // Each side of the cover as a line with its normal pointing inside,
        // moved `inset` further in.
        struct Side {
            glm::vec2 n;
            float c;
        };
        std::vector<Side> sides;
        for (std::size_t i = 0; i < cover.size(); ++i) {
            const glm::vec2 a = cover[i], b = cover[(i + 1) % cover.size()];
            glm::vec2 n(a.y - b.y, b.x - a.x);  // left of a->b
            if (area < 0.f) n = -n;
            const float len = glm::length(n);
            if (!(len > 0.f)) continue;
            n /= len;
            sides.push_back({n, glm::dot(n, a) + inset});
        }
        next.clear();
        for (const ScreenPolygon& piece : out) {
            // Peel off, side by side, what lies outside the cover; what is left
            // lies inside it and is dropped.
            rest = piece;
            for (const Side& s : sides) {
                ClipPolygon(rest, [&](const glm::vec2& p) { return s.c - glm::dot(s.n, p); }, part);
                if (part.size() >= 3 && std::abs(TwiceArea(part)) > kTinyPiece) next.push_back(part);
                ClipPolygon(rest, [&](const glm::vec2& p) { return glm::dot(s.n, p) - s.c; }, tmp);
                std::swap(rest, tmp);
                if (rest.size() < 3) break;
            }
            if (next.size() > most) return false;
        }
        out.swap(next);
    }
    return true;
}

}  // namespace eng::desktop
