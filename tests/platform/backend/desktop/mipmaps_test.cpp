// A texture's smaller levels, made without the driver.
#include "platform/backend/desktop/mipmaps.h"

#include <gtest/gtest.h>

using eng::desktop::HalfSize;
using eng::desktop::RgbaImage;

namespace {

// An image whose texel (x, y) has red x*10+y, green 255-red, blue 9 and alpha 200.
RgbaImage Grid(int w, int h) {
    RgbaImage img{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w * h) * 4)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = &img.pixels[static_cast<std::size_t>(y * w + x) * 4];
            p[0] = static_cast<std::uint8_t>(x * 10 + y);
            p[1] = static_cast<std::uint8_t>(255 - p[0]);
            p[2] = 9;
            p[3] = 200;
        }
    return img;
}

}  // namespace

TEST(DesktopMipmaps, EachTexelIsTheRoundedMeanOfTheBlockItCovers) {
    const RgbaImage half = HalfSize(Grid(4, 2));
    ASSERT_EQ(half.width, 2);
    ASSERT_EQ(half.height, 1);
    ASSERT_EQ(half.pixels.size(), 2u * 4u);
    // Left block: red 0, 10, 1, 11 -> 5.5 rounds to 6; right: 20, 30, 21, 31 -> 25.5 -> 26.
    EXPECT_EQ(half.At(0, 0)[0], 6);
    EXPECT_EQ(half.At(1, 0)[0], 26);
    EXPECT_EQ(half.At(0, 0)[1], 250);  // 255 - 5.5 = 249.5 rounds up
    EXPECT_EQ(half.At(1, 0)[2], 9);
    EXPECT_EQ(half.At(1, 0)[3], 200);
}

TEST(DesktopMipmaps, ChainsEndAtOneTexelWhateverTheShape) {
    struct Case {
        int w, h;
        std::vector<std::pair<int, int>> sizes;  // every level below the first
    };
    const Case cases[] = {
        {8, 8, {{4, 4}, {2, 2}, {1, 1}}},
        {5, 3, {{2, 1}, {1, 1}}},
        {1, 4, {{1, 2}, {1, 1}}},
        {1, 1, {{1, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        RgbaImage level = Grid(c.w, c.h);
        for (auto [w, h] : c.sizes) {
            level = HalfSize(level);
            EXPECT_EQ(level.width, w);
            EXPECT_EQ(level.height, h);
            EXPECT_EQ(level.pixels.size(), static_cast<std::size_t>(w * h * 4));
        }
    }
    // A one-texel-wide side is taken twice: the column 1 x 2 -> 1 x 1 is the mean of its two.
    const RgbaImage one = HalfSize(Grid(1, 2));
    EXPECT_EQ(one.At(0, 0)[0], 1);  // red 0 and 1 -> 0.5 rounds to 1
    EXPECT_TRUE(HalfSize(RgbaImage{}).pixels.empty());
}
