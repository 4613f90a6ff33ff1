// Models in a real window under a virtual X server: the hand-made figure of
// tests/fixtures dressed through its material slots, drawn by the skinning path.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "match/game_manager.h"
#include "match/player.h"
#include "platform/backend/desktop/png_io.h"
#include "platform/kinds/render.h"
#include "support/lessons.h"
#include "support/match_context.h"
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
    auto glow = [](const char* c) {
        return std::string(R"({"color": "#000000", "emission": true, "emissionColor": ")") + c + "\"}";
    };
    dir.Write("assets/scenes/Probe.json", R"({"objects": [
        {"name": "Main Camera", "tag": "MainCamera", "position": [0, 1, -3.2],
         "components": [{"type": "Camera", "backgroundColor": "#000000"}]},
        {"name": "Figure", "rotation": [0, 180, 0], "components": [{"type": "ModelClips", "model": "models/figure.glb"}],
         "children": [
           {"name": "Body", "components": [{"type": "ModelRenderer", "model": "models/figure.glb",
             "meshes": ["Shirt", "Pants", "Skin", "Shoes"], "materials": [)" +
                                              glow("#FF0000") + "," + glow("#0000FF") + "," + glow("#FFFF00") + "," +
                                              glow("#00FF00") + R"(]}]},
           {"name": "Lost", "components": [{"type": "ModelRenderer", "model": "models/missing.glb"}]}]}]})");
    const std::string png = (dir.path() / "figure.png").string();
    auto r = Shell(testing_support::Xvfb(kWidth, kHeight) + testing_support::ChildEnv() + TENNIS_BINARY + " --window " +
                   std::to_string(kWidth) + "x" + std::to_string(kHeight) + " --frames 3 --screenshot " + png +
                   " --assets " + (dir.path() / "assets").string() + " --data-dir " + (dir.path() / "data").string());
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

// The shipped match: the player, dressed in "Player_0" (white shirt and shoes,
// navy pants, light skin), drawn from the character model before the serve.
TEST(ModelWindow, ThePlayerInTheMatchShowsItsOutfitSlotByBodyPartWithItsHeadOnTop) {
    if (!OnPath("xvfb-run") || !OnPath("Xvfb") || !OnPath("xauth")) GTEST_SKIP() << "Xvfb is not installed";
    TempDir dir;
    constexpr int w = 540, h = 960, frames = 45;
    const std::string png = (dir.path() / "match.png").string();
    // An empty input script: frames of the fixed frame time, as the model below runs.
    const std::string still = dir.Write("still.jsonl", "");
    // A player past the first match's lessons: no hint stands over the column looked at.
    ASSERT_TRUE(testing_support::PastTheLessons(dir.path() / "data"));
    auto r = Shell(testing_support::Xvfb(w, h) + testing_support::ChildEnv() + TENNIS_BINARY +
                   " --scene Match --window 540x960 --frames " + std::to_string(frames) + " --seed 1 --input " + still +
                   " --screenshot " + png + " --data-dir " + (dir.path() / "data").string());
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(r.out.find("not loaded"), std::string::npos) << r.out;
    eng::desktop::RgbaImage img;
    std::string error;
    ASSERT_TRUE(eng::desktop::ReadPng(png, img, error)) << error;

    // Where the player stands, from the same scene run headless frame for frame.
    testing_support::MatchContext model("Match");
    model.engine().SetScreenSize(w, h);
    model.Step(frames);
    match::Player* player = model.engine().FindObjectOfType<match::Player>();
    ASSERT_NE(player, nullptr);
    eng::Camera* cam = eng::Camera::Main();
    ASSERT_NE(cam, nullptr);
    const eng::Transform& ct = cam->transform();
    const float f = 1.f / std::tan(cam->fieldOfView * eng::mathf::Deg2Rad / 2.f), aspect = static_cast<float>(w) / h;
    auto project = [&](float height, int& px, int& py) {
        eng::Vector3 v = eng::Quaternion::Inverse(ct.rotation()) *
                         (player->transform().position() + eng::Vector3{0, height, 0} - ct.position());
        px = static_cast<int>((v.x * f / aspect / v.z + 1.f) / 2.f * w);
        py = static_cast<int>((1.f - (v.y * f / v.z + 1.f) / 2.f) * h);
    };
    // A lit colour: the channels in the material's proportions (white: all bright and alike).
    auto litAs = [](const std::uint8_t* p, float red, float green, float blue) {
        if (red > 0.9f && green > 0.9f && blue > 0.9f)
            return std::min({p[0], p[1], p[2]}) > 150 &&
                   std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}) < 30;
        const float ratio[3] = {p[0] / (255.f * red), p[1] / (255.f * green), p[2] / (255.f * blue)};
        const float lo = std::min({ratio[0], ratio[1], ratio[2]}), hi = std::max({ratio[0], ratio[1], ratio[2]});
        const float mean = (ratio[0] + ratio[1] + ratio[2]) / 3.f;
        return mean > 0.3f && mean < 1.7f && hi - lo <= 0.25f * mean;
    };
    // The player's column on the screen, from its feet up.
    int px, feet;
    project(0.f, px, feet);
    const int x0 = std::max(0, px - 80), x1 = std::min(w - 1, px + 80), y1 = std::min(h - 1, feet + 40);
    const float skin[3] = {0xF1 / 255.f, 0xC9 / 255.f, 0xA5 / 255.f},
                white[3] = {0xF4 / 255.f, 0xF4 / 255.f, 0xF4 / 255.f},
                navy[3] = {0x1B / 255.f, 0x2A / 255.f, 0x49 / 255.f};
    auto extent = [&](const float* c, int top, int bottom) {
        Extent e;
        for (int y = std::max(0, top); y <= std::min(y1, bottom); ++y)
            for (int x = x0; x <= x1; ++x)
                if (litAs(img.At(x, y), c[0], c[1], c[2])) {
                    ++e.count;
                    e.x0 = std::min(e.x0, x), e.x1 = std::max(e.x1, x);
                    e.y0 = std::min(e.y0, y), e.y1 = std::max(e.y1, y);
                }
        return e;
    };
    // Pants in their navy; the shirt's white above them, the shoes' white below; the
    // head's skin above the shirt.
    const Extent pants = extent(navy, 0, y1);
    ASSERT_GT(pants.count, 300) << "pants";
    // The shirt: the rows of white straight above the pants' middle, up to the first
    // row without it (the court's lines further up are not the shirt).
    int shirtTop = (pants.y0 + pants.y1) / 2;
    for (int y = shirtTop; y > 0; --y) {
        int n = 0;
        for (int x = x0; x <= x1; ++x) n += litAs(img.At(x, y), white[0], white[1], white[2]);
        if (n < 3 && y < pants.y0) break;
        shirtTop = y;
    }
    const Extent shirt = extent(white, shirtTop, (pants.y0 + pants.y1) / 2);
    const Extent shoes = extent(white, pants.y1 + 1, y1);
    EXPECT_GT(shirt.count, 300) << "shirt";
    EXPECT_GT(shoes.count, 40) << "shoes";
    EXPECT_LT(shirt.y1, pants.y1);
    EXPECT_GT(shoes.y0, pants.y1);
    EXPECT_GE(shoes.y1, feet - 30);  // the shoes are where the feet are
    const Extent head = extent(skin, shirt.y0 - 200, shirt.y0 - 1);
    EXPECT_GT(head.count, 500) << "head";
    EXPECT_LT(head.y0 + 30, shirt.y0) << "the head's top " << head.y0 << ", the shoulders' " << shirt.y0;
    EXPECT_NEAR(0.5f * static_cast<float>(head.x0 + head.x1), static_cast<float>(px), 40.f);
}
