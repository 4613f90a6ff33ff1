// The first match's hints in the picture: drawn on a fresh install where the
// match scene's UI model puts them, and gone from the same spots once the player
// has served and returned twice (played by the simulated player beforehand).
#include <gtest/gtest.h>

#include <string>

#include "platform/backend/desktop/png_io.h"
#include "platform/kinds/ui.h"
#include "support/match_context.h"
#include "support/run_binary.h"

using testing_support::ChildEnv;
using testing_support::MatchContext;
using testing_support::OnPath;
using testing_support::RunResult;
using testing_support::Shell;
using testing_support::Slurp;
using testing_support::TempDir;
using testing_support::Tennis;

namespace {

constexpr int kWidth = 540, kHeight = 960;

// Near-white pixels (the hint's letters) inside an image rectangle.
int WhiteIn(const eng::desktop::RgbaImage& img, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(img.height, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(img.width, x1); ++x) {
            const std::uint8_t* p = img.At(x, y);
            n += p[0] > 225 && p[1] > 225 && p[2] > 225;
        }
    return n;
}

// Pixels as dark as the hint's plate over the court: far darker than the lit
// court, the net's band or any line.
int DarkIn(const eng::desktop::RgbaImage& img, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(img.height, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(img.width, x1); ++x) {
            const std::uint8_t* p = img.At(x, y);
            n += p[0] + p[1] + p[2] < 200;
        }
    return n;
}

// Two installs: a fresh one, and one the simulated player has served and
// returned on enough to have learnt.
class HintsWindow : public ::testing::Test {
protected:
    void SetUp() override {
        if (!OnPath("xvfb-run") || !OnPath("Xvfb") || !OnPath("xauth")) GTEST_SKIP() << "Xvfb is not installed";
        RunResult played = Tennis("--headless --autoplay --quiet --skill 0.9 --seed 4 --points 8 --data-dir " + taught +
                                  " --events " + (dir.path() / "played.jsonl").string());
        ASSERT_EQ(played.code, 0) << played.out.substr(0, 2000);
        const std::string stream = Slurp((dir.path() / "played.jsonl").string());
        ASSERT_NE(stream.find(R"("key":"Hint serves","int":2)"), std::string::npos);
        ASSERT_NE(stream.find(R"("key":"Hint returns","int":2)"), std::string::npos);
    }

    // The match's frame `frames` in a 540x960 window from the data folder
    // `data`, fed `script` (a script, even an empty one, gives the window the
    // model's fixed frame times).
    eng::desktop::RgbaImage Shot(const std::string& name, const std::string& data, int frames,
                                 const std::string& script) {
        const std::string png = (dir.path() / (name + ".png")).string();
        RunResult run =
            Shell("cd " + dir.path().string() + " && " + testing_support::Xvfb(720, 1280) + ChildEnv() + TENNIS_BINARY +
                  " --scene Match --window 540x960 --seed 1 --quiet --frames " + std::to_string(frames) + " --input " +
                  script + " --screenshot " + png + " --data-dir " + data);
        EXPECT_EQ(run.code, 0) << run.out;
        eng::desktop::RgbaImage img;
        std::string problem;
        EXPECT_TRUE(eng::desktop::ReadPng(png, img, problem)) << problem;
        EXPECT_EQ(img.width, kWidth);
        return img;
    }

    // In the hint's rectangle: letters on a dark plate on the fresh install; on
    // the taught one the court, the net and their lines, which are neither.
    static void ExpectTheHintOnlyWhenFresh(const eng::desktop::RgbaImage& fresh, const eng::desktop::RgbaImage& later,
                                           int x0, int y0, int x1, int y1) {
        const int letters = WhiteIn(fresh, x0, y0, x1, y1);
        const int area = (x1 - x0) * (y1 - y0);
        const int plate = DarkIn(fresh, x0, y0, x1, y1), bare = DarkIn(later, x0, y0, x1, y1);
        EXPECT_GT(letters, 1500) << letters << " letter pixels";
        EXPECT_GT(plate, area * 6 / 10) << plate << " plate pixels of " << area;
        EXPECT_LT(bare, area / 10) << bare << " dark pixels of " << area << " once taught";
    }

    TempDir dir;
    const std::string taught = (dir.path() / "taught").string();
};

}  // namespace

TEST_F(HintsWindow, TheServeHintIsDrawnOnAFreshInstallAndNotOnceServedAndReturnedTwice) {
    const std::string none = dir.Write("none.jsonl", "");
    eng::desktop::RgbaImage fresh = Shot("fresh", (dir.path() / "fresh").string(), 60, none);
    eng::desktop::RgbaImage later = Shot("later", taught, 60, none);
    ASSERT_EQ(fresh.width, kWidth);
    ASSERT_EQ(later.width, kWidth);

    // Where the UI model lays the hint out in a window of that size.
    MatchContext model;
    model.engine().SetScreenSize(kWidth, kHeight);
    model.Step();
    eng::SceneObject* hint = model.engine().Find("Canvas/Teaching hints/Serve hint");
    ASSERT_NE(hint, nullptr);
    EXPECT_TRUE(hint->activeInHierarchy());
    const eng::Rect r = hint->GetComponent<eng::UIRect>()->ScreenRect();
    const int x0 = static_cast<int>(r.x), x1 = static_cast<int>(r.xMax());
    const int y0 = static_cast<int>(kHeight - r.yMax()), y1 = static_cast<int>(kHeight - r.y);
    ExpectTheHintOnlyWhenFresh(fresh, later, x0, y0, x1, y1);
}

// The return hint in the picture as the first return comes: a serve straight up
// the court from a script, the same frames in the UI model and in the window.
TEST_F(HintsWindow, TheReturnHintIsDrawnAsTheFirstReturnComesAndNotOnceTaught) {
    const std::string script = dir.Write("serve.jsonl", R"({"frame": 30, "down": [270, 288]}
{"frame": 32, "move": [270, 346]}
{"frame": 34, "move": [270, 404]}
{"frame": 36, "up": [270, 404]}
)");

    // The model finds the frame: well into the ball's way back, the hint up.
    MatchContext model;
    model.engine().SetScreenSize(kWidth, kHeight);
    eng::InputScript input;
    std::string error;
    ASSERT_TRUE(input.Load(script, error)) << error;
    model.driver().SetScript(input);
    eng::SceneObject* hint = nullptr;
    int frames = 0, upFor = 0;
    for (; frames < 600 && upFor < 20; ++frames) {
        model.Step();
        hint = model.engine().Find("Canvas/Teaching hints/Return hint");
        upFor = hint && hint->activeInHierarchy() ? upFor + 1 : 0;
    }
    ASSERT_EQ(upFor, 20) << "the opponent's return never brought the hint up in the model";
    const eng::Rect r = hint->GetComponent<eng::UIRect>()->ScreenRect();
    const int x0 = static_cast<int>(r.x), x1 = static_cast<int>(r.xMax());
    const int y0 = static_cast<int>(kHeight - r.yMax()), y1 = static_cast<int>(kHeight - r.y);

    eng::desktop::RgbaImage fresh = Shot("fresh", (dir.path() / "fresh").string(), frames, script);
    eng::desktop::RgbaImage later = Shot("later", taught, frames, script);
    ASSERT_EQ(fresh.width, kWidth);
    ASSERT_EQ(later.width, kWidth);
    ExpectTheHintOnlyWhenFresh(fresh, later, x0, y0, x1, y1);
}
