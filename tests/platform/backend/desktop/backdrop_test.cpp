// A window drawn without clears gets its background where the floors leave it
// open: the open pieces and the floors together cover every pixel, and the
// pieces reach into a floor no further than the overlap asked for.
#include "platform/backend/desktop/backdrop.h"

#include <gtest/gtest.h>

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

using namespace eng::desktop;

namespace {

// How far `p` lies inside the convex polygon (negative: outside).
float Inside(const ScreenPolygon& poly, glm::vec2 p) {
    const float sign = TwiceArea(poly) < 0.f ? -1.f : 1.f;
    float depth = 1e30f;
    for (std::size_t i = 0; i < poly.size(); ++i) {
        const glm::vec2 a = poly[i], b = poly[(i + 1) % poly.size()];
        const glm::vec2 n = sign * glm::vec2(a.y - b.y, b.x - a.x) / glm::length(b - a);
        depth = std::min(depth, glm::dot(n, p - a));
    }
    return depth;
}

constexpr float kW = 160.f, kH = 90.f, kInset = 2.f;

// Every pixel centre: outside all covers, in exactly one piece; deeper inside a
// cover than the inset (and a little), in none; in between, in at most one.
void ExpectTiled(const std::vector<ScreenPolygon>& covers, const std::vector<ScreenPolygon>& pieces) {
    int open = 0;
    for (float y = 0.5f; y < kH; y += 1.f)
        for (float x = 0.5f; x < kW; x += 1.f) {
            const glm::vec2 p(x, y);
            float deepest = -1e30f;
            for (const ScreenPolygon& c : covers) deepest = std::max(deepest, Inside(c, p));
            int in = 0;
            for (const ScreenPolygon& piece : pieces)
                if (Inside(piece, p) > 1e-3f) ++in;
            if (deepest < -1e-3f) {
                ASSERT_EQ(in, 1) << "open pixel " << x << "," << y;
                ++open;
            } else if (deepest > kInset + 1e-2f) {
                ASSERT_EQ(in, 0) << "covered pixel " << x << "," << y;
            } else {
                ASSERT_LE(in, 1) << "pixel " << x << "," << y;
            }
        }
    float area = 0.f;
    for (const ScreenPolygon& piece : pieces) area += 0.5f * std::abs(TwiceArea(piece));
    EXPECT_GE(area, static_cast<float>(open) - 1.f);
}

}  // namespace

TEST(DesktopBackdrop, OpenPiecesAndFloorsCoverEveryPixelOnceWhicheverWayTheFloorWinds) {
    // A five-sided floor running off the window's left and bottom edges.
    const ScreenPolygon ccw{{-30.f, -20.f}, {120.f, -10.f}, {140.f, 50.f}, {70.f, 80.f}, {-10.f, 60.f}};
    const ScreenPolygon cw(ccw.rbegin(), ccw.rend());
    struct Case {
        const char* name;
        std::vector<ScreenPolygon> covers;
    };
    const Case cases[] = {
        {"anticlockwise", {ccw}},
        {"clockwise", {cw}},
        {"two overlapping", {ccw, {{100.f, 30.f}, {170.f, 30.f}, {170.f, 100.f}, {100.f, 100.f}}}},
        {"none", {}},
        {"degenerate", {{{10.f, 10.f}, {50.f, 10.f}, {90.f, 10.f}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ScreenPolygon> pieces;
        ASSERT_TRUE(WindowLeftOpen(kW, kH, c.covers, kInset, 64, pieces));
        for (const ScreenPolygon& piece : pieces) EXPECT_GE(piece.size(), 3u);
        ExpectTiled(c.covers, pieces);
    }
}

TEST(DesktopBackdrop, AFloorOverTheWholeWindowLeavesNothingAndTooManyPiecesAreRefused) {
    std::vector<ScreenPolygon> pieces;
    const ScreenPolygon all{{-10.f, -10.f}, {kW + 10.f, -10.f}, {kW + 10.f, kH + 10.f}, {-10.f, kH + 10.f}};
    ASSERT_TRUE(WindowLeftOpen(kW, kH, {all}, kInset, 64, pieces));
    EXPECT_TRUE(pieces.empty());
    // A floor in the middle leaves a piece on each side: more than one allowed.
    const ScreenPolygon middle{{40.f, 20.f}, {120.f, 20.f}, {120.f, 70.f}, {40.f, 70.f}};
    ASSERT_TRUE(WindowLeftOpen(kW, kH, {middle}, kInset, 64, pieces));
    EXPECT_EQ(pieces.size(), 4u);
    EXPECT_FALSE(WindowLeftOpen(kW, kH, {middle}, kInset, 3, pieces));
}

TEST(DesktopBackdrop, AFloorIsProjectedAsFarAsTheNearAndFarPlanesLetItShow) {
    const float w = 640.f, h = 360.f;
    const glm::mat4 proj = glm::perspective(glm::radians(60.f), w / h, 0.3f, 100.f);
    // Eye 2 up, looking along -z and a little down.
    const glm::mat4 view = glm::lookAt(glm::vec3(0.f, 2.f, 0.f), glm::vec3(0.f, 1.f, -6.f), glm::vec3(0.f, 1.f, 0.f));
    const glm::mat4 vp = proj * view;
    auto pixel = [&](glm::vec3 p) {
        const glm::vec4 c = vp * glm::vec4(p, 1.f);
        return glm::vec2((c.x / c.w + 1.f) * 0.5f * w, (c.y / c.w + 1.f) * 0.5f * h);
    };

    // Wholly ahead: the four corners, where the camera puts them.
    const FlatRect ahead{-1.f, 1.f, -12.f, -8.f, 0.f};
    const ScreenPolygon a = ProjectFlatRect(ahead, vp, w, h);
    ASSERT_EQ(a.size(), 4u);
    EXPECT_LT(glm::distance(a[0], pixel({-1.f, 0.f, -12.f})), 1e-2f);
    EXPECT_LT(glm::distance(a[2], pixel({1.f, 0.f, -8.f})), 1e-2f);

    // Under the eye and on past the far plane: cut at both, and what is left
    // still reaches the bottom of the window and the far plane's line.
    const FlatRect under{-500.f, 500.f, -500.f, 500.f, 0.f};
    const ScreenPolygon u = ProjectFlatRect(under, vp, w, h);
    ASSERT_GE(u.size(), 3u);
    for (const glm::vec2& p : u) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
    EXPECT_GT(Inside(u, {w * 0.5f, 1.f}), 0.f);
    EXPECT_LT(Inside(u, pixel({0.f, 0.f, -99.f})), 1.f);
    EXPECT_LT(Inside(u, {w * 0.5f, h - 1.f}), 0.f) << "the sky above the horizon";

    // Behind the eye, or wholly past the far plane: nothing shows.
    EXPECT_TRUE(ProjectFlatRect({-1.f, 1.f, 2.f, 6.f, 0.f}, vp, w, h).empty());
    EXPECT_TRUE(ProjectFlatRect({-1.f, 1.f, -300.f, -200.f, 0.f}, vp, w, h).empty());
}
