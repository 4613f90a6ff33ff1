// A plane laid on a larger one (the court on the ground) hides part of it from
// above; what is left is drawn as strips that meet the cover with no gap.
#include "platform/backend/desktop/flat_cover.h"

#include <gtest/gtest.h>

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

using namespace eng::desktop;

namespace {

float Area(const FlatRect& r) { return (r.x1 - r.x0) * (r.z1 - r.z0); }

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
