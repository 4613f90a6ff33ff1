// What the match draws, run as the built binary in a window under a virtual X
// server: a swipe to one side of the screen sends the ball to that side of the
// picture, a look's pants and shoes are seen on its character, and a fire ball's
// crater shows on the court. A headless run of the same scene and input is the
// model of where things are.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/backend/desktop/png_io.h"
#include "platform/base/prefs.h"
#include "platform/kinds/render.h"
#include "progression/outfit.h"
#include "support/match_context.h"
#include "support/run_binary.h"

using testing_support::ChildEnv;
using testing_support::MatchContext;
using testing_support::OnPath;
using testing_support::Shell;
using testing_support::TempDir;
using testing_support::Tennis;

namespace {

// Saved pictures go here too when MATCH_SHOTS names a folder, to look at.
void Keep(const std::string& png, const std::string& name) {
    if (const char* to = std::getenv("MATCH_SHOTS"); to && *to)
        Shell("cp '" + png + "' '" + std::string(to) + "/" + name + "'");
}

// A lit surface of colour c: every channel is c's times one common factor
// (give or take `spread` of it). Fully lit channels that clipped say nothing.
bool LitAs(const std::uint8_t* p, eng::Color c, float spread) {
    float ratio[3];
    const float base[3] = {c.r * 255.f, c.g * 255.f, c.b * 255.f};
    for (int i = 0; i < 3; ++i) {
        if (p[i] == 255 || base[i] < 8.f) return false;
        ratio[i] = static_cast<float>(p[i]) / base[i];
    }
    float lo = std::min({ratio[0], ratio[1], ratio[2]}), hi = std::max({ratio[0], ratio[1], ratio[2]});
    float mean = (ratio[0] + ratio[1] + ratio[2]) / 3.f;
    return mean > 0.3f && mean < 1.7f && (hi - lo) <= spread * mean;
}

int CountIn(const eng::desktop::RgbaImage& img, int x0, int y0, int x1, int y1,
            const std::function<bool(const std::uint8_t*)>& pred) {
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(img.height, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(img.width, x1); ++x)
            if (pred(img.At(x, y))) ++n;
    return n;
}

// Image coordinates (top-left origin) of a world point seen by the main camera.
bool Project(int w, int h, eng::Vector3 world, float& px, float& py) {
    eng::Camera* cam = eng::Camera::Main();
    if (!cam) return false;
    const eng::Transform& t = cam->transform();
    eng::Vector3 v = eng::Quaternion::Inverse(t.rotation()) * (world - t.position());
    if (v.z <= 0.f) return false;
    const float f = 1.f / std::tan(cam->fieldOfView * eng::mathf::Deg2Rad / 2.f);
    const float aspect = static_cast<float>(w) / static_cast<float>(h);
    px = (v.x * f / aspect / v.z + 1.f) / 2.f * static_cast<float>(w);
    py = (1.f - (v.y * f / v.z + 1.f) / 2.f) * static_cast<float>(h);
    return true;
}

int Count(MatchContext& m, const std::string& name) {
    int n = 0;
    for (auto* r : m.engine().FindObjectsOfType<eng::MeshRenderer>()) n += r->gameObject().name() == name;
    return n;
}

class MatchPicture : public ::testing::Test {
protected:
    void SetUp() override {
        if (!OnPath("xvfb-run") || !OnPath("Xvfb") || !OnPath("xauth")) GTEST_SKIP() << "Xvfb is not installed";
    }
    // Runs the window and reads back its last frame.
    eng::desktop::RgbaImage Window(int w, int h, const std::string& args, const std::string& name) {
        const std::string png = (dir.path() / name).string();
        const std::string size = std::to_string(w) + "x" + std::to_string(h);
        testing_support::RunResult r = Shell(testing_support::Xvfb(1280, 960) + ChildEnv() + TENNIS_BINARY +
                                             " --window " + size + " --quiet " + args + " --screenshot " + png);
        EXPECT_EQ(r.code, 0) << r.out;
        eng::desktop::RgbaImage img;
        std::string error;
        EXPECT_TRUE(eng::desktop::ReadPng(png, img, error)) << error;
        EXPECT_EQ(img.width, w);
        EXPECT_EQ(img.height, h);
        Keep(png, name);
        return img;
    }
    TempDir dir;
};

}  // namespace

// A serve swiped toward the screen's right lands in the right half of the
// picture, one swiped left in the left half, portrait and landscape.
TEST_F(MatchPicture, ASwipeToOneSideSendsTheBallToThatSideOfThePicture) {
    struct Size {
        int w, h;
    };
    for (Size s : {Size{540, 960}, Size{1280, 720}})
        for (int side : {1, -1}) {
            const std::string what = std::to_string(s.w) + "x" + std::to_string(s.h) + (side > 0 ? "-right" : "-left");
            SCOPED_TRACE(what);
            const float x = s.w / 2.f, y = s.h * 0.3f;
            std::ostringstream lines;
            lines << R"({"frame": 30, "down": [)" << x << "," << y << "]}\n"
                  << R"({"frame": 32, "move": [)" << x + side * s.w * 0.1f << "," << y + s.h * 0.06f << "]}\n"
                  << R"({"frame": 34, "move": [)" << x + side * s.w * 0.25f << "," << y + s.h * 0.12f << "]}\n"
                  << R"({"frame": 36, "up": [)" << x + side * s.w * 0.25f << "," << y + s.h * 0.12f << "]}\n";
            const std::string script = dir.Write(what + ".jsonl", lines.str());

            // The model: the frame the ball first lands, and where the court's far half lies in the picture.
            MatchContext model("Match");
            model.engine().SetScreenSize(s.w, s.h);
            eng::InputScript input;
            std::string error;
            ASSERT_TRUE(input.Load(script, error)) << error;
            model.driver().SetScript(input);
            int landed = -1;
            for (int f = 1; f <= 300 && landed < 0; ++f) {
                model.Step();
                if (Count(model, "Bounce mark") > 0) landed = f;
            }
            ASSERT_GT(landed, 0) << "the serve never landed";
            float fx, fy, nx, ny;
            ASSERT_TRUE(Project(s.w, s.h, {0.f, 0.f, -4.5f}, fx, fy));
            ASSERT_TRUE(Project(s.w, s.h, {0.f, 0.f, 0.f}, nx, ny));

            eng::desktop::RgbaImage img =
                Window(s.w, s.h,
                       "--frames " + std::to_string(landed + 2) + " --scene Match --seed 1 --input " + script +
                           " --data-dir " + (dir.path() / ("data-" + what)).string(),
                       "aim-" + what + ".png");
            ASSERT_EQ(img.width, s.w);
            const eng::Color ball{0xD8 / 255.f, 0xF0 / 255.f, 0x3C / 255.f, 1.f};
            auto isBall = [&](const std::uint8_t* p) { return LitAs(p, ball, 0.2f); };
            const int top = static_cast<int>(fy) - 40, bottom = static_cast<int>(ny) + 10;
            const int left = CountIn(img, 0, top, s.w / 2, bottom, isBall);
            const int right = CountIn(img, s.w / 2, top, s.w, bottom, isBall);
            const int near = side > 0 ? right : left, far = side > 0 ? left : right;
            EXPECT_GE(near, 6) << "ball pixels on the swiped side: " << near << ", on the other: " << far;
            EXPECT_LE(far, near / 4) << "ball pixels on the swiped side: " << near << ", on the other: " << far;
        }
}

// Every material slot reaches the picture: the player's body wears its look's
// shirt, pants and shoes (slot 0 alone would paint it all in the shirt's colour).
TEST_F(MatchPicture, ALooksPantsAndShoesAreSeenOnItsCharacter) {
    const int w = 540, h = 960, look = 7;
    {
        eng::PreferenceStore prefs;
        ASSERT_TRUE(prefs.Open((dir.path() / "prefs.db").string()));
        prefs.SetInt("Player", look);
        // A player past the first match's lessons: no hint covers the legs.
        prefs.SetInt("Hint serves", 2);
        prefs.SetInt("Hint returns", 2);
    }
    eng::desktop::RgbaImage img = Window(w, h, "--frames 20 --scene Match --seed 1 --data-dir " + dir.path().string(),
                                         "look-" + std::to_string(look) + ".png");
    ASSERT_EQ(img.width, w);

    MatchContext model("Match");
    model.engine().SetScreenSize(w, h);
    model.Step(20);
    auto* outfit = model.engine().resources().Load<progression::Outfit>(progression::OutfitPath(true, look));
    ASSERT_NE(outfit, nullptr);
    ASSERT_TRUE(outfit->pants && outfit->shoes && outfit->shirt);
    auto* body = model.engine().Find("Player/Body");
    ASSERT_NE(body, nullptr);
    // The body's box on the screen, from its feet to its head.
    float l = 1e9f, t = 1e9f, r = -1e9f, b = -1e9f;
    const eng::Vector3 c = body->transform().position();
    for (float dx : {-0.25f, 0.25f})
        for (float dy : {-0.9f, 0.9f}) {
            float px, py;
            ASSERT_TRUE(Project(w, h, c + eng::Vector3{dx, dy, 0.f}, px, py));
            l = std::min(l, px), r = std::max(r, px), t = std::min(t, py), b = std::max(b, py);
        }
    for (const auto& slot : {std::pair{"shirt", outfit->shirt}, {"pants", outfit->pants}, {"shoes", outfit->shoes}}) {
        const char* name = slot.first;
        const auto* m = slot.second;  // a plain name: a lambda cannot take a structured binding under clang 14
        int ink = CountIn(img, static_cast<int>(l), static_cast<int>(t), static_cast<int>(r), static_cast<int>(b),
                          [&](const std::uint8_t* p) { return LitAs(p, m->color, 0.12f); });
        EXPECT_GT(ink, 60) << name << " pixels on the player: " << ink;
    }
}

// A fire ball that lands leaves its crater on the court, in sight: the frame
// after the landing holds the crater's colour where the frame before has none.
TEST_F(MatchPicture, AFireBallsCraterShowsOnTheCourtOnceItLands) {
    // Autoplay finds a fire ball; its recording, replayed in the window, shows it.
    // The window replays at the real frame rate, so look for a seed whose first
    // fire ball lands within its first minute of play.
    const long long kLatest = 60 * 60;
    long long frame = -1;
    int seed = 0;
    for (int s = 1; s <= 12 && frame < 0; ++s) {
        const std::string events = (dir.path() / ("events" + std::to_string(s) + ".jsonl")).string();
        testing_support::RunResult r =
            Tennis("--headless --autoplay --quiet --scene Match --seed " + std::to_string(s) + " --frames " +
                   std::to_string(kLatest) + " --points 30 --events " + events + " --data-dir " +
                   (dir.path() / ("find" + std::to_string(s))).string());
        ASSERT_EQ(r.code, 0) << r.out;
        std::ifstream in(events);
        for (std::string line; frame < 0 && std::getline(in, line);) {
            nlohmann::json e = nlohmann::json::parse(line, nullptr, false);
            if (e.value("type", "") == "point" && e.value("end", "") == "fire ball") frame = e.value("frame", -1LL);
        }
        seed = s;
    }
    ASSERT_GT(frame, 0) << "no fire ball in the first minute of twelve seeds";
    const int w = 540, h = 960;
    int ink[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        const long long last = i == 0 ? frame - 2 : frame + 3;
        const std::string rec = (dir.path() / ("fire" + std::to_string(i) + ".rec")).string();
        ASSERT_EQ(Tennis("--headless --autoplay --quiet --scene Match --seed " + std::to_string(seed) +
                         " --points 30 --frames " + std::to_string(last + 1) + " --record " + rec + " --data-dir " +
                         (dir.path() / ("rec" + std::to_string(i))).string())
                      .code,
                  0);
        eng::desktop::RgbaImage img =
            Window(w, h, "--replay " + rec, std::string("crater-") + (i == 0 ? "before" : "after") + ".png");
        ASSERT_EQ(img.width, w);
        const eng::Color crater{0x2A / 255.f, 0x20 / 255.f, 0x18 / 255.f, 1.f};
        ink[i] = CountIn(img, 0, 0, w, h, [&](const std::uint8_t* p) { return LitAs(p, crater, 0.12f); });
    }
    EXPECT_GT(ink[1] - ink[0], 150) << "crater pixels before the landing " << ink[0] << ", after " << ink[1];
}
