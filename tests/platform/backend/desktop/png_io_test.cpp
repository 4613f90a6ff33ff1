// Screenshots and textures as PNG files.
#include "platform/backend/desktop/png_io.h"

#include <gtest/gtest.h>

#include "support/scene_context.h"

using eng::desktop::ReadPng;
using eng::desktop::RgbaImage;
using eng::desktop::WritePng;
using testing_support::TempDir;

// Writes a tiny image to a temporary file and compares every byte after reading it back.
TEST(DesktopPng, WrittenPixelsReadBackTopRowFirst) {
    TempDir dir;
    RgbaImage img;
    img.width = 3;
    img.height = 2;
    // Red rises by 40 and green falls by 1 from pixel to pixel, so swapped rows, columns or
    // channels would break the comparison below.
    for (int i = 0; i < 6; ++i) img.pixels.insert(img.pixels.end(), {std::uint8_t(i * 40), std::uint8_t(255 - i), 7, 255});
    img.pixels[3] = 128;  // alpha survives too
    std::string file = (dir.path() / "a.png").string(), error;
    ASSERT_TRUE(WritePng(file, img, error)) << error;
    RgbaImage back;
    ASSERT_TRUE(ReadPng(file, back, error)) << error;
    EXPECT_EQ(back.width, 3);
    EXPECT_EQ(back.height, 2);
    EXPECT_EQ(back.pixels, img.pixels);
    EXPECT_EQ(back.At(0, 1)[0], 3 * 40);  // second row starts with the fourth pixel
}

// Covers a missing file, a file of plain text and a PNG cut short, then two writes that must be
// refused.
TEST(DesktopPng, BadFilesGiveOneReasonAndLeaveTheImage) {
    TempDir dir;
    std::string error;
    RgbaImage img;
    img.width = 1;
    img.height = 1;
    img.pixels = {1, 2, 3, 4};
    struct Case {
        std::string file, says;
    };
    std::string good = (dir.path() / "good.png").string();
    ASSERT_TRUE(WritePng(good, img, error)) << error;
    // Half of a real PNG still begins like one, so this case gets past the check that rejects the
    // text file.
    std::string bytes;
    {
        std::ifstream in(good, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    const Case cases[] = {
        {(dir.path() / "missing.png").string(), "cannot read"},
        {dir.Write("text.png", "not a picture at all"), "not a PNG file"},
        {dir.Write("cut.png", bytes.substr(0, bytes.size() / 2)), "cut.png: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        RgbaImage out;
        // A marker value: a failed read must leave it at 9 instead of storing a partial result.
        out.width = 9;
        error.clear();
        EXPECT_FALSE(ReadPng(c.file, out, error));
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos);
        EXPECT_EQ(out.width, 9);
    }
    // The parent directory was never created, and the write is expected to fail, not to create it.
    EXPECT_FALSE(WritePng((dir.path() / "no-dir" / "x.png").string(), img, error));
    EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
    // An image without width, height or pixels must be refused as well.
    RgbaImage empty;
    EXPECT_FALSE(WritePng((dir.path() / "e.png").string(), empty, error));
}
