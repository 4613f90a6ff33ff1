// What the match draws, run as the built binary in a window under a virtual X
// server: a swipe to one side of the screen sends the ball to that side of the
// picture, a look's pants and shoes are seen on its character, a fire ball's
// crater shows on the court, and a stroke's flash, a bounce's mark and a won
// point's confetti show once they happen. A headless run of the same scene and input is the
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
#include "support/camera_view.h"
#include "support/lessons.h"
#include "support/match_context.h"
#include "support/picture.h"
#include "support/run_binary.h"

using testing_support::ChildEnv;
using testing_support::CountIn;
using testing_support::InPicture;
using testing_support::LitAs;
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
            ASSERT_TRUE(InPicture(s.w, s.h, {0.f, 0.f, -4.5f}, fx, fy));
            ASSERT_TRUE(InPicture(s.w, s.h, {0.f, 0.f, 0.f}, nx, ny));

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
    // A player past the first match's lessons: no hint covers the legs.
    ASSERT_TRUE(testing_support::PastTheLessons(dir.path()));
    {
        eng::PreferenceStore prefs;
        ASSERT_TRUE(prefs.Open((dir.path() / "prefs.db").string()));
        prefs.SetInt("Player", look);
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
            ASSERT_TRUE(InPicture(w, h, c + eng::Vector3{dx, dy, 0.f}, px, py));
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

// What a rally's effects put on the screen, each in a frame after its moment and
// not in the frame before: the flash where a serve's racket meets the ball, the
// mark where that ball lands, and the confetti after a won point.
TEST_F(MatchPicture, HitFlashBounceMarkAndConfettiShowOnceTheirMomentComes) {
    const int w = 540, h = 960;
    // Particles are drawn unlit and blended: a pixel near the colour's own.
    auto near = [](eng::Color c, int tolerance) {
        return [c, tolerance](const std::uint8_t* p) {
            const float want[3] = {c.r * 255.f, c.g * 255.f, c.b * 255.f};
            for (int i = 0; i < 3; ++i)
                if (std::fabs(static_cast<float>(p[i]) - want[i]) > static_cast<float>(tolerance)) return false;
            return true;
        };
    };
    auto ink = [&](const eng::desktop::RgbaImage& img, const std::function<bool(const std::uint8_t*)>& pred) {
        return CountIn(img, 0, 0, w, h, pred);
    };

    // A serve swiped straight: the model finds the frame the racket meets the ball and the frame it lands.
    const float x = w / 2.f, y = h * 0.3f;
    std::ostringstream lines;
    lines << R"({"frame": 30, "down": [)" << x << "," << y << "]}\n"
          << R"({"frame": 32, "move": [)" << x << "," << y + h * 0.06f << "]}\n"
          << R"({"frame": 34, "move": [)" << x << "," << y + h * 0.12f << "]}\n"
          << R"({"frame": 36, "up": [)" << x << "," << y + h * 0.12f << "]}\n";
    const std::string script = dir.Write("serve.jsonl", lines.str());
    int met = -1, landed = -1;
    {
        MatchContext model("Match");
        model.engine().SetScreenSize(w, h);
        eng::InputScript input;
        std::string error;
        ASSERT_TRUE(input.Load(script, error)) << error;
        model.driver().SetScript(input);
        eng::ParticleSystem* flash = model.engine().FindObjectOfType<match::Player>()->hitFlash.get();
        ASSERT_NE(flash, nullptr);
        for (int f = 1; f <= 300 && landed < 0; ++f) {
            model.Step();
            if (met < 0 && flash->IsPlaying()) met = f;
            if (Count(model, "Bounce mark") > 0) landed = f;
        }
    }
    ASSERT_GT(met, 0) << "the serve never met the ball";
    ASSERT_GT(landed, met + 3) << "the serve never landed";
    auto serveFrame = [&](int frames, const std::string& name) {
        return Window(w, h,
                      "--frames " + std::to_string(frames) + " --scene Match --seed 1 --input " + script +
                          " --data-dir " + (dir.path() / ("data-" + name)).string(),
                      name + ".png");
    };
    const auto before = serveFrame(met - 1, "serve-before");
    const auto flashed = serveFrame(met + 2, "serve-flash");
    // Half a second on the puff of dust has settled and the mark lies bare.
    const auto marked = serveFrame(landed + 30, "serve-landed");
    ASSERT_EQ(marked.width, w);

    const eng::Color flashColour{0xFF / 255.f, 0xF0 / 255.f, 0x98 / 255.f, 1.f};
    const int flashBefore = ink(before, near(flashColour, 40)), flashAfter = ink(flashed, near(flashColour, 40));
    EXPECT_GT(flashAfter - flashBefore, 800)
        << "flash pixels before the stroke " << flashBefore << ", after " << flashAfter;
    const eng::Color mark{0xC8 / 255.f, 0xB4 / 255.f, 0x82 / 255.f, 1.f};
    auto isMark = [&](const std::uint8_t* p) { return LitAs(p, mark, 0.12f); };
    const int markBefore = ink(before, isMark), markAfter = ink(marked, isMark);
    EXPECT_GT(markAfter - markBefore, 100)
        << "mark pixels before the landing " << markBefore << ", after " << markAfter;

    // Confetti: autoplay's first won point, replayed in the window as the camera turns to
    // the score board, then once the confetti has risen there.
    const std::string events = (dir.path() / "events.jsonl").string();
    ASSERT_EQ(Tennis("--headless --autoplay --quiet --scene Match --seed 1 --frames 3600 --points 3 --events " +
                     events + " --data-dir " + (dir.path() / "find").string())
                  .code,
              0);
    long long won = -1;
    {
        std::ifstream in(events);
        for (std::string line; won < 0 && std::getline(in, line);) {
            nlohmann::json e = nlohmann::json::parse(line, nullptr, false);
            if (e.value("type", "") == "point" && e.value("winner", "") == "player") won = e.value("frame", -1LL);
        }
    }
    ASSERT_GT(won, 0) << "autoplay won no point in its first minute";
    int confetti[2] = {0, 0};
    const eng::Color pink{0xFF / 255.f, 0x4D / 255.f, 0x6D / 255.f, 1.f}, blue{0x3F / 255.f, 0xB8 / 255.f, 1.f, 1.f};
    for (int i = 0; i < 2; ++i) {
        // 1.1 s on the camera is on its way to the board; 1.5 s on the first bursts are up.
        const long long last = won + (i == 0 ? 66 : 100);
        const std::string rec = (dir.path() / ("point" + std::to_string(i) + ".rec")).string();
        ASSERT_EQ(Tennis("--headless --autoplay --quiet --scene Match --seed 1 --points 3 --frames " +
                         std::to_string(last + 1) + " --record " + rec + " --data-dir " +
                         (dir.path() / ("rec" + std::to_string(i))).string())
                      .code,
                  0);
        const auto img =
            Window(w, h, "--replay " + rec, std::string("confetti-") + (i == 0 ? "before" : "after") + ".png");
        ASSERT_EQ(img.width, w);
        confetti[i] = ink(img, near(pink, 30)) + ink(img, near(blue, 30));
    }
    EXPECT_GT(confetti[1] - confetti[0], 5000) << "confetti pixels before " << confetti[0] << ", after " << confetti[1];
}
