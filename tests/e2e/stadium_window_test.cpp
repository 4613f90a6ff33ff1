// The stadium as the built binary draws it in a window under a virtual X
// server: the court shows its grain and a darker run-off round the lines, the
// sky deepens from the stands' top toward the top of the window, and the crowd
// in the stands wears its shirts and moves while it idles. A headless run of
// the same scene is the model of where things are on the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/backend/desktop/png_io.h"
#include "platform/backend/desktop/renderer.h"
#include "platform/backend/desktop/view_plan.h"
#include "platform/kinds/render.h"
#include "support/lessons.h"
#include "support/match_context.h"
#include "support/run_binary.h"

using testing_support::ChildEnv;
using testing_support::MatchContext;
using testing_support::OnPath;
using testing_support::Shell;
using testing_support::TempDir;

namespace {

using Image = eng::desktop::RgbaImage;

struct Box {
    int x0, y0, x1, y1;  // image pixels, top-left origin, half-open
};

// Where a world-space box lies in a w x h picture of the main camera (the
// bounding rectangle of its corners), as the window's camera sees it.
bool ScreenBox(int w, int h, eng::Vector3 lo, eng::Vector3 hi, Box& out) {
    eng::Camera* cam = eng::Camera::Main();
    if (!cam) return false;
    const float aspect = static_cast<float>(w) / static_cast<float>(h);
    const float f = 1.f / std::tan(eng::desktop::FieldOfViewFor(cam->fieldOfView, aspect) * eng::mathf::Deg2Rad / 2.f);
    const eng::Transform& t = cam->transform();
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (int k = 0; k < 8; ++k) {
        const eng::Vector3 p{k & 1 ? hi.x : lo.x, k & 2 ? hi.y : lo.y, k & 4 ? hi.z : lo.z};
        const eng::Vector3 v = eng::Quaternion::Inverse(t.rotation()) * (p - t.position());
        if (v.z <= 0.1f) return false;
        const float px = (v.x * f / aspect / v.z + 1.f) / 2.f * static_cast<float>(w);
        const float py = (1.f - (v.y * f / v.z + 1.f) / 2.f) * static_cast<float>(h);
        x0 = std::min(x0, px), x1 = std::max(x1, px), y0 = std::min(y0, py), y1 = std::max(y1, py);
    }
    out = {std::max(0, static_cast<int>(x0)), std::max(0, static_cast<int>(y0)), std::min(w, static_cast<int>(x1)),
           std::min(h, static_cast<int>(y1))};
    return out.x1 - out.x0 >= 8 && out.y1 - out.y0 >= 8;
}

float Luma(const std::uint8_t* p) { return 0.299f * p[0] + 0.587f * p[1] + 0.114f * p[2]; }

float MeanLuma(const Image& img, const Box& b) {
    double sum = 0;
    int n = 0;
    for (int y = b.y0; y < b.y1; ++y)
        for (int x = b.x0; x < b.x1; ++x, ++n) sum += Luma(img.At(x, y));
    return n ? static_cast<float>(sum / n) : 0.f;
}

// How much neighbouring pixels differ, on average: a flat or smoothly shaded
// surface is near 0, a grained one is not.
float Roughness(const Image& img, const Box& b) {
    double sum = 0;
    int n = 0;
    for (int y = b.y0; y < b.y1; ++y)
        for (int x = b.x0 + 1; x < b.x1; ++x, ++n) sum += std::abs(Luma(img.At(x, y)) - Luma(img.At(x - 1, y)));
    return n ? static_cast<float>(sum / n) : 0.f;
}

// A lit surface of colour c: every channel is c's times one common factor.
bool LitAs(const std::uint8_t* p, eng::Color c) {
    const float base[3] = {c.r * 255.f, c.g * 255.f, c.b * 255.f};
    float ratio[3];
    for (int i = 0; i < 3; ++i) {
        if (p[i] == 255 || base[i] < 8.f) return false;
        ratio[i] = static_cast<float>(p[i]) / base[i];
    }
    const float lo = std::min({ratio[0], ratio[1], ratio[2]}), hi = std::max({ratio[0], ratio[1], ratio[2]});
    const float mean = (ratio[0] + ratio[1] + ratio[2]) / 3.f;
    return mean > 0.3f && mean < 1.7f && hi - lo <= 0.15f * mean;
}

class StadiumPicture : public ::testing::Test {
protected:
    void SetUp() override {
        if (!OnPath("xvfb-run") || !OnPath("Xvfb") || !OnPath("xauth")) GTEST_SKIP() << "Xvfb is not installed";
        // Fixed frame times in the window, as headless has them: a hovering pointer presses nothing.
        script = dir.Write("still.jsonl", "{\"frame\": 1, \"move\": [1, 1]}\n");
    }
    Image Window(int w, int h, int frames, const std::string& name) {
        const std::string png = (dir.path() / name).string();
        // A player past the first match's lessons: the hints stand mid-court
        // over the net, where the pictures look at the court and the stands.
        EXPECT_TRUE(testing_support::PastTheLessons(dir.path() / ("data-" + name)));
        testing_support::RunResult r = Shell(
            testing_support::Xvfb(1280, 1024) + ChildEnv() + TENNIS_BINARY + " --window " + std::to_string(w) + "x" +
            std::to_string(h) + " --quiet --scene Match --seed 1 --frames " + std::to_string(frames) + " --input " +
            script + " --data-dir " + (dir.path() / ("data-" + name)).string() + " --screenshot " + png);
        EXPECT_EQ(r.code, 0) << r.out;
        Image img;
        std::string error;
        EXPECT_TRUE(eng::desktop::ReadPng(png, img, error)) << error;
        EXPECT_EQ(img.width, w);
        EXPECT_EQ(img.height, h);
        return img;
    }
    // The model's camera after `frames` frames in a w x h screen.
    void Model(MatchContext& m, int w, int h, int frames) {
        m.engine().SetScreenSize(w, h);
        for (int f = 0; f < frames; ++f) m.Step();
    }
    TempDir dir;
    std::string script;
};

}  // namespace

// The court is no flat colour: its playing area shows a grain, and the run-off
// outside the lines is darker than the playing area.
TEST_F(StadiumPicture, TheCourtShowsItsGrainAndADarkerRunOff) {
    constexpr int kW = 1280, kH = 720, kFrames = 200;
    MatchContext m("Match");
    Model(m, kW, kH, kFrames);
    // One quarter of the court on each side of the net, clear of the lines and
    // the players; the one further up the picture is clear of the hints too.
    Box near{}, far{}, nearOut{}, farOut{};
    ASSERT_TRUE(ScreenBox(kW, kH, {-1.5f, 0.f, 1.2f}, {-0.6f, 0.f, 2.8f}, near));
    ASSERT_TRUE(ScreenBox(kW, kH, {-1.5f, 0.f, -2.8f}, {-0.6f, 0.f, -1.2f}, far));
    ASSERT_TRUE(ScreenBox(kW, kH, {-3.4f, 0.f, 1.2f}, {-2.4f, 0.f, 2.8f}, nearOut));
    ASSERT_TRUE(ScreenBox(kW, kH, {-3.4f, 0.f, -2.8f}, {-2.4f, 0.f, -1.2f}, farOut));
    const bool farUp = far.y0 < near.y0;
    const Box court = farUp ? far : near, runOff = farUp ? farOut : nearOut;

    const Image img = Window(kW, kH, kFrames, "court.png");
    ASSERT_EQ(img.width, kW);
    EXPECT_GT(Roughness(img, court), 0.8f) << "the court's playing area is flat";
    const float in = MeanLuma(img, court), out = MeanLuma(img, runOff);
    EXPECT_LT(out, 0.9f * in) << "run-off " << out << ", playing area " << in;
    EXPECT_GT(out, 0.4f * in) << "run-off " << out << ", playing area " << in;
}

// Above the stands the sky is no flat background: it deepens toward the top.
TEST_F(StadiumPicture, TheSkyDeepensAboveTheStands) {
    // A narrow window shows the most sky over the stands.
    constexpr int kW = 400, kH = 1000;
    const Image img = Window(kW, kH, 200, "sky.png");
    ASSERT_EQ(img.width, kW);
    // A column clear of the buttons and the score board, from the top down to the stands.
    const int x = kW * 19 / 100;
    auto skyLike = [](const std::uint8_t* p) { return p[2] > p[0] + 40 && p[2] >= p[1]; };
    int last = -1;
    for (int y = 0; y < kH / 2 && skyLike(img.At(x, y)); ++y) last = y;
    ASSERT_GE(last, 40) << "no sky at the top of the window";
    const std::uint8_t* top = img.At(x, 1);
    const std::uint8_t* low = img.At(x, last);
    EXPECT_GE(low[0], top[0] + 20) << "the sky is as deep near the stands as at the top";
    // The background colour itself is only where the sky meets the stands, not at the top.
    const eng::Color background{0x87 / 255.f, 0xB5 / 255.f, 0xE0 / 255.f, 1.f};
    EXPECT_GE(std::abs(top[0] - background.r * 255.f) + std::abs(top[1] - background.g * 255.f), 40.f);
}

// The stands hold the crowd: its shirts are seen over the tiers, and between two
// frames of an idle crowd (no point played) the spectators have moved.
TEST_F(StadiumPicture, TheCrowdWearsItsShirtsAndMovesWhileItIdles) {
    constexpr int kW = 1280, kH = 720, kFirst = 200, kSecond = 236;
    MatchContext m("Match");
    Model(m, kW, kH, kFirst);
    Box stands{};
    ASSERT_TRUE(ScreenBox(kW, kH, {-6.5f, 1.4f, -10.2f}, {-2.f, 3.7f, -7.6f}, stands));
    const eng::Vector3 camera = eng::Camera::Main()->transform().position();
    Model(m, kW, kH, kSecond - kFirst);
    ASSERT_LT((eng::Camera::Main()->transform().position() - camera).Magnitude(), 1e-4f)
        << "the camera moved between the two pictures";

    std::vector<eng::Color> shirts;
    for (const char* name : {"Red", "Sky", "Green", "Yellow", "Purple", "Orange", "Teal"})
        if (auto* mat = m.engine().resources().Load<eng::Material>(std::string("Materials/Cloth/") + name))
            shirts.push_back(mat->color);
    ASSERT_EQ(shirts.size(), 7u);

    const Image a = Window(kW, kH, kFirst, "crowd-a.png");
    const Image b = Window(kW, kH, kSecond, "crowd-b.png");
    ASSERT_EQ(a.width, kW);
    ASSERT_EQ(b.width, kW);
    int shirt = 0, moved = 0;
    for (int y = stands.y0; y < stands.y1; ++y)
        for (int x = stands.x0; x < stands.x1; ++x) {
            const std::uint8_t* p = a.At(x, y);
            if (std::any_of(shirts.begin(), shirts.end(), [&](const eng::Color& c) { return LitAs(p, c); })) ++shirt;
            const std::uint8_t* q = b.At(x, y);
            if (std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 60) ++moved;
        }
    const int area = (stands.x1 - stands.x0) * (stands.y1 - stands.y0);
    EXPECT_GE(shirt, area / 100) << "shirt pixels " << shirt << " of " << area;
    EXPECT_GE(moved, area / 200) << "pixels that changed " << moved << " of " << area;
}
