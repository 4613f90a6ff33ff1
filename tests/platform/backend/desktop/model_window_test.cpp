// Models in a real window under a virtual X server: the hand-made figure of
// tests/fixtures dressed through its material slots, drawn by the skinning path.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/backend/desktop/png_io.h"
#include "support/run_binary.h"
#include "support/scene_context.h"

using testing_support::OnPath;
using testing_support::Shell;
using testing_support::TempDir;

namespace {

constexpr int kWidth = 640, kHeight = 720;

struct Extent {
    int count = 0, x0 = INT_MAX, y0 = INT_MAX, x1 = -1, y1 = -1;  // image rows run down
};

Extent Find(const eng::desktop::RgbaImage& img, int r, int g, int b) {
    Extent e;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            const std::uint8_t* p = img.At(x, y);
            if (std::abs(p[0] - r) > 24 || std::abs(p[1] - g) > 24 || std::abs(p[2] - b) > 24) continue;
            ++e.count;
            e.x0 = std::min(e.x0, x), e.x1 = std::max(e.x1, x);
            e.y0 = std::min(e.y0, y), e.y1 = std::max(e.y1, y);
        }
    return e;
}

}  // namespace

TEST(ModelWindow, DressedFigureStandsHeadOverShouldersInItsOutfitsColours) {
    if (!OnPath("xvfb-run") || !OnPath("Xvfb") || !OnPath("xauth")) GTEST_SKIP() << "Xvfb is not installed";
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "assets/models");
    std::filesystem::copy_file(std::string(TENNIS_ASSETS) + "/../tests/fixtures/models/tiny_character.glb",
                               dir.path() / "assets/models/figure.glb");
    dir.Write("assets/scenes/build.json", R"({"scenes": ["Probe"]})");
    // Glowing slot colours, so the pixels are the outfit's colours exactly. The
    // figure turns to face the camera; a renderer naming a missing file draws nothing.
    auto glow = [](const char* c) { return std::string(R"({"color": "#000000", "emission": true, "emissionColor": ")") + c + "\"}"; };
    dir.Write("assets/scenes/Probe.json", R"({"objects": [
        {"name": "Main Camera", "tag": "MainCamera", "position": [0, 1, -3.2],
         "components": [{"type": "Camera", "backgroundColor": "#000000"}]},
        {"name": "Figure", "rotation": [0, 180, 0], "components": [{"type": "ModelClips", "model": "models/figure.glb"}],
         "children": [
           {"name": "Body", "components": [{"type": "ModelRenderer", "model": "models/figure.glb",
             "meshes": ["Shirt", "Pants", "Skin", "Shoes"], "materials": [)" +
                             glow("#FF0000") + "," + glow("#0000FF") + "," + glow("#FFFF00") + "," + glow("#00FF00") + R"(]}]},
           {"name": "Lost", "components": [{"type": "ModelRenderer", "model": "models/missing.glb"}]}]}]})");
    const std::string png = (dir.path() / "figure.png").string();
    auto r = Shell(testing_support::Xvfb(kWidth, kHeight) + testing_support::ChildEnv() + TENNIS_BINARY + " --window " +
                   std::to_string(kWidth) + "x" + std::to_string(kHeight) + " --frames 3 --screenshot " + png + " --assets " +
                   (dir.path() / "assets").string() + " --data-dir " + (dir.path() / "data").string());
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("model \"models/missing.glb\" not loaded"), std::string::npos) << r.out;
    eng::desktop::RgbaImage img;
    std::string error;
    ASSERT_TRUE(eng::desktop::ReadPng(png, img, error)) << error;

    const Extent shirt = Find(img, 255, 0, 0), pants = Find(img, 0, 0, 255), skin = Find(img, 255, 255, 0),
                 shoes = Find(img, 0, 255, 0);
    for (const auto& [what, e] : {std::pair{"shirt", shirt}, {"pants", pants}, {"skin", skin}, {"shoes", shoes}})
        EXPECT_GT(e.count, 400) << what;
    // Top to bottom: the head (skin) above the shirt's shoulders, then pants, then shoes.
    EXPECT_LT(skin.y0 + 40, shirt.y0);
    EXPECT_LT(shirt.y0, pants.y0);
    EXPECT_LE(shirt.y1, pants.y0 + 2);
    EXPECT_LT(pants.y1, shoes.y1);
    // The head's pixels lie above the body's outline, over its middle.
    int headAbove = 0;
    for (int y = 0; y < shirt.y0; ++y)
        for (int x = shirt.x0; x <= shirt.x1; ++x) {
            const std::uint8_t* p = img.At(x, y);
            if (p[0] > 230 && p[1] > 230 && p[2] < 25) ++headAbove;
        }
    EXPECT_GT(headAbove, 2000);
    EXPECT_NEAR(0.5f * static_cast<float>(skin.x0 + skin.x1), 0.5f * static_cast<float>(shirt.x0 + shirt.x1), 30.f);
}
