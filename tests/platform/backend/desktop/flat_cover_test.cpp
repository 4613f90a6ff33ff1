// A plane laid on a larger one (the court on the ground) hides part of it from
// above; what is left is drawn as strips that meet the cover with no gap.
#include "platform/backend/desktop/flat_cover.h"

#include <gtest/gtest.h>

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

using namespace eng::desktop;

namespace {

float Area(const FlatRect& r) { return (r.x1 - r.x0) * (r.z1 - r.z0); }

// The strips left of `below` round a plane laid on it.
bool UncoveredStrips(const FlatRect& below, const FlatRect& cover, float eyeY, Strips& out) {
    out.count = 0;
    Hole hole;
    return HoleUnderPlane(below, cover, eyeY, hole) && CutHole(below, hole, out);
}

// Whether a point of `below` is in one of the strips.
bool InStrips(const Strips& s, float x, float z) {
    for (int i = 0; i < s.count; ++i)
        if (x >= s.rect[i].x0 && x <= s.rect[i].x1 && z >= s.rect[i].z0 && z <= s.rect[i].z1) return true;
    return false;
}

}  // namespace

TEST(DesktopFlatCover, OnlyUnturnedPlanesScaledByPositiveAmountsAreFlat) {
    FlatRect r{};
    glm::mat4 ground = glm::scale(glm::translate(glm::mat4(1.f), {1.f, 0.f, -2.f}), {30.f, 1.f, 2.f});
    ASSERT_TRUE(FlatRectOf(ground, r));
    EXPECT_FLOAT_EQ(r.x0, 1.f - 150.f);
    EXPECT_FLOAT_EQ(r.x1, 1.f + 150.f);
    EXPECT_FLOAT_EQ(r.z0, -2.f - 10.f);
    EXPECT_FLOAT_EQ(r.z1, -2.f + 10.f);
    EXPECT_FLOAT_EQ(r.y, 0.f);
    // The strip matrix draws the same rectangle back.
    FlatRect back{};
    ASSERT_TRUE(FlatRectOf(PlaneModelOver(r), back));
    EXPECT_FLOAT_EQ(back.x0, r.x0);
    EXPECT_FLOAT_EQ(back.z1, r.z1);
    EXPECT_FALSE(FlatRectOf(glm::rotate(glm::mat4(1.f), 0.3f, {0.f, 1.f, 0.f}), r));  // turned
    EXPECT_FALSE(FlatRectOf(glm::rotate(glm::mat4(1.f), 0.3f, {1.f, 0.f, 0.f}), r));  // tilted
    EXPECT_FALSE(FlatRectOf(glm::scale(glm::mat4(1.f), {1.f, -1.f, 1.f}), r));       // upside down
    EXPECT_FALSE(FlatRectOf(glm::scale(glm::mat4(1.f), {0.f, 1.f, 1.f}), r));        // no width
}

TEST(DesktopFlatCover, TheStripsAndTheCoverLeaveNoGapAndDrawLessOfTheGround) {
    const FlatRect ground{-150.f, 150.f, -150.f, 150.f, 0.f};
    const FlatRect court{-5.f, 5.f, -5.f, 5.f, 0.004f};
    Strips s;
    ASSERT_TRUE(UncoveredStrips(ground, court, 4.f, s));
    ASSERT_EQ(s.count, 4);
    float area = 0.f;
    for (int i = 0; i < s.count; ++i) {
        area += Area(s.rect[i]);
        EXPECT_EQ(s.rect[i].y, 0.f);
    }
    // Less than the whole ground, more than the ground less the court: the
    // hole stays inside the court's edges.
    EXPECT_LT(area, Area(ground) - 90.f);
    EXPECT_GT(area, Area(ground) - 100.f);
    // Every point of the ground is under the court or in a strip.
    for (float x = -151.f; x <= 151.f; x += 0.25f)
        for (float z : {-150.f, -7.f, -5.f, -4.95f, 0.f, 4.95f, 5.f, 9.f, 150.f}) {
            const bool onGround = x >= ground.x0 && x <= ground.x1;
            const bool underCourt = x >= court.x0 && x <= court.x1 && z >= court.z0 && z <= court.z1;
            if (onGround && !underCourt) {
                EXPECT_TRUE(InStrips(s, x, z)) << x << ", " << z;
            }
            if (onGround && underCourt && (std::abs(x) > 4.8f || std::abs(z) > 4.8f)) {
                EXPECT_TRUE(InStrips(s, x, z)) << "near the court's edge " << x << ", " << z;
            }
            if (std::abs(x) < 4.5f && std::abs(z) < 4.5f) {
                EXPECT_FALSE(InStrips(s, x, z)) << x << ", " << z;
            }
        }
    // A cover over one edge of the ground: three strips.
    ASSERT_TRUE(UncoveredStrips(ground, FlatRect{140.f, 200.f, -5.f, 5.f, 0.01f}, 4.f, s));
    EXPECT_EQ(s.count, 3);
}

TEST(DesktopFlatCover, NothingIsCutWhenTheCoverDoesNotHideIt) {
    const FlatRect ground{-150.f, 150.f, -150.f, 150.f, 0.f};
    struct Case {
        const char* why;
        FlatRect cover;
        float eyeY;
    };
    const Case cases[] = {
        {"below the ground", {-5.f, 5.f, -5.f, 5.f, -0.004f}, 4.f},
        {"too high to be laid on it", {-5.f, 5.f, -5.f, 5.f, 0.5f}, 4.f},
        {"the camera under the cover", {-5.f, 5.f, -5.f, 5.f, 0.004f}, 0.002f},
        {"off the ground", {200.f, 210.f, -5.f, 5.f, 0.004f}, 4.f},
        {"too small to keep a hole inside its edges", {0.f, 0.05f, 0.f, 0.05f, 0.004f}, 4.f},
    };
    for (const Case& c : cases) {
        Strips s;
        EXPECT_FALSE(UncoveredStrips(ground, c.cover, c.eyeY, s)) << c.why;
        EXPECT_EQ(s.count, 0) << c.why;
    }
}

TEST(DesktopFlatCover, PiecesAreCutToTheFogSquareAndDroppedWhollyOutsideTheView) {
    struct Clip {
        FlatRect r;
        bool left;
        FlatRect expect;
    };
    const Clip clips[] = {
        {{-150.f, 150.f, -150.f, 150.f, 0.f}, true, {-45.f, 45.f, -52.2f, 37.8f, 0.f}},  // the ground round the camera
        {{-5.f, 5.f, -5.f, 5.f, 0.f}, true, {-5.f, 5.f, -5.f, 5.f, 0.f}},              // well inside: as it was
        {{50.f, 60.f, -5.f, 5.f, 0.f}, false, {}},                                      // all past the fog
    };
    for (const Clip& c : clips) {
        FlatRect r = c.r;
        ASSERT_EQ(ClipToSquare(r, 0.f, -7.2f, 45.f), c.left);
        if (!c.left) continue;
        EXPECT_FLOAT_EQ(r.x0, c.expect.x0);
        EXPECT_FLOAT_EQ(r.x1, c.expect.x1);
        EXPECT_FLOAT_EQ(r.z0, c.expect.z0);
        EXPECT_FLOAT_EQ(r.z1, c.expect.z1);
    }
    // One side that keeps x >= 0; the others keep everything.
    const glm::vec4 keep(0.f, 0.f, 0.f, 1.f);
    const glm::vec4 sides[6] = {{1.f, 0.f, 0.f, 0.f}, keep, keep, keep, keep, keep};
    EXPECT_TRUE(RectOutside({-3.f, -1.f, -5.f, 5.f, 0.f}, sides));
    EXPECT_FALSE(RectOutside({-3.f, 0.5f, -5.f, 5.f, 0.f}, sides));  // one corner in is enough
    EXPECT_FALSE(RectOutside({1.f, 3.f, -5.f, 5.f, 0.f}, sides));
}

// Whether the segment from the eye to a point of the ground passes through the box.
bool Blocked(const glm::vec3& eye, const glm::vec3& p, const UprightBox& b) {
    for (int i = 1; i < 400; ++i) {
        const glm::vec3 q = eye + (p - eye) * (static_cast<float>(i) / 400.f);
        if (q.x > b.foot.x0 && q.x < b.foot.x1 && q.z > b.foot.z0 && q.z < b.foot.z1 && q.y > b.bottom && q.y < b.top)
            return true;
    }
    return false;
}

TEST(DesktopFlatCover, ABoxStandingOnTheGroundHidesItsFootAndTheGroundBehindIt) {
    UprightBox box{};
    // The far stand of the match: 14 x 1.6 x 3, on the ground.
    ASSERT_TRUE(UprightBoxOf(glm::scale(glm::translate(glm::mat4(1.f), {0.f, 0.8f, 9.f}), {14.f, 1.6f, 3.f}), box));
    EXPECT_FLOAT_EQ(box.foot.x0, -7.f);
    EXPECT_FLOAT_EQ(box.foot.z1, 10.5f);
    EXPECT_FLOAT_EQ(box.bottom, 0.f);
    EXPECT_FLOAT_EQ(box.top, 1.6f);
    EXPECT_FALSE(UprightBoxOf(glm::rotate(glm::mat4(1.f), 0.2f, {0.f, 1.f, 0.f}), box));

    struct Case {
        const char* what;
        glm::mat4 model;
        glm::vec3 eye;
    };
    const Case cases[] = {
        {"the far stand from the match camera", glm::scale(glm::translate(glm::mat4(1.f), {0.f, 0.8f, 9.f}), {14.f, 1.6f, 3.f}),
         {0.f, 4.f, -7.2f}},
        {"a side stand beside the camera", glm::scale(glm::translate(glm::mat4(1.f), {5.2f, 0.3f, 0.f}), {1.2f, 0.6f, 16.f}),
         {0.f, 4.f, -7.2f}},
        {"a box seen from off to one side", glm::scale(glm::translate(glm::mat4(1.f), {3.f, 0.5f, 6.f}), {2.f, 1.f, 2.f}),
         {-4.f, 2.5f, -3.f}},
        {"a box taller than the eye", glm::scale(glm::translate(glm::mat4(1.f), {0.f, 3.f, 6.f}), {2.f, 6.f, 2.f}),
         {0.f, 2.f, -3.f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(UprightBoxOf(c.model, box));
        Hole hole;
        ASSERT_TRUE(HoleBehindBox(box, 0.f, c.eye, hole));
        const FlatRect& r = hole.rect;
        EXPECT_LE(r.x0, box.foot.x0 + 1e-4f);  // the whole foot at least
        EXPECT_GE(r.x1, box.foot.x1 - 1e-4f);
        // Every point of the hole (less its insets) is out of the eye's sight.
        const FlatRect in = hole.Inner();
        for (int i = 0; i <= 20; ++i)
            for (int j = 0; j <= 20; ++j) {
                const float x = in.x0 + (in.x1 - in.x0) * static_cast<float>(i) / 20.f;
                const float z = in.z0 + (in.z1 - in.z0) * static_cast<float>(j) / 20.f;
                const bool underFoot = x > box.foot.x0 && x < box.foot.x1 && z > box.foot.z0 && z < box.foot.z1;
                if (!underFoot) {
                    EXPECT_TRUE(Blocked(c.eye, {x, 0.f, z}, box)) << x << ", " << z;
                }
            }
    }
    // A side stand's cut reaches its inner face, where the box stands on the
    // ground, within the foot's own inset; the edge its shadow ends at keeps the
    // wider one.
    ASSERT_TRUE(UprightBoxOf(cases[1].model, box));
    Hole side;
    ASSERT_TRUE(HoleBehindBox(box, 0.f, cases[1].eye, side));
    ASSERT_GT(side.rect.x1, box.foot.x1 + 0.5f);
    EXPECT_NEAR(side.Inner().x0, box.foot.x0 + kFootInset, 1e-4f);
    EXPECT_NEAR(side.Inner().x1, side.rect.x1 - side.inset, 1e-4f);
    EXPECT_GT(side.inset, 2.f * kFootInset);

    // The far stand hides the ground behind it well past its back.
    ASSERT_TRUE(UprightBoxOf(cases[0].model, box));
    Hole far;
    ASSERT_TRUE(HoleBehindBox(box, 0.f, cases[0].eye, far));
    EXPECT_GT(far.rect.z1, 20.f);

    // Nothing when the box floats above the plane, or the eye is inside it.
    UprightBox floating{{-1.f, 1.f, -1.f, 1.f, 0.f}, 0.5f, 1.f};
    Hole none;
    EXPECT_FALSE(HoleBehindBox(floating, 0.f, {0.f, 4.f, -5.f}, none));
    UprightBox room{{-5.f, 5.f, -5.f, 5.f, 0.f}, 0.f, 3.f};
    EXPECT_FALSE(HoleBehindBox(room, 0.f, {0.f, 1.5f, 0.f}, none));
}

TEST(DesktopFlatCover, AStripLiesAlongTheLongerSideFaceUp) {
    for (const FlatRect& r : {FlatRect{0.f, 2.f, -10.f, 30.f, 0.f}, FlatRect{-30.f, 10.f, 4.f, 5.f, 0.5f}}) {
        const glm::mat4 m = StripModelOver(r);
        EXPECT_GT(glm::determinant(glm::mat3(m)), 0.f);         // turned, never mirrored
        EXPECT_GT((m * glm::vec4(0.f, 1.f, 0.f, 0.f)).y, 0.f);  // still facing up
        // The local corners land on the rectangle's corners, and the local z
        // (the strip's 16 cells) runs along the longer side.
        float lo[2] = {1e9f, 1e9f}, hi[2] = {-1e9f, -1e9f};
        for (float x : {-5.f, 5.f})
            for (float z : {-5.f, 5.f}) {
                const glm::vec4 w = m * glm::vec4(x, 0.f, z, 1.f);
                EXPECT_FLOAT_EQ(w.y, r.y);
                lo[0] = std::min(lo[0], w.x), hi[0] = std::max(hi[0], w.x);
                lo[1] = std::min(lo[1], w.z), hi[1] = std::max(hi[1], w.z);
            }
        EXPECT_NEAR(lo[0], r.x0, 1e-4f);
        EXPECT_NEAR(hi[0], r.x1, 1e-4f);
        EXPECT_NEAR(lo[1], r.z0, 1e-4f);
        EXPECT_NEAR(hi[1], r.z1, 1e-4f);
        const glm::vec3 along = glm::vec3(m * glm::vec4(0.f, 0.f, 10.f, 0.f));
        EXPECT_NEAR(glm::length(along), std::max(r.x1 - r.x0, r.z1 - r.z0), 1e-3f);
    }
}
