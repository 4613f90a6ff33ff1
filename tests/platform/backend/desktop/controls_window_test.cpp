// The window played with a game pad and a keyboard, and the left-handed screen
// as the window draws it, under a virtual X server.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "persistence/save_store.h"
#include "platform/backend/desktop/png_io.h"
#include "platform/core/class_state.h"
#include "platform/kinds/ui.h"
#include "shell/play_options.h"
#include "support/match_context.h"
#include "support/run_binary.h"

using testing_support::MatchContext;
using testing_support::OnPath;
using testing_support::Shell;
using testing_support::Slurp;
using testing_support::TempDir;
using ChildRun = testing_support::RunResult;

namespace {

// A windowed child under its own virtual X server.
std::string Child() { return testing_support::Xvfb(1280, 1024) + testing_support::ChildEnv(); }

class ControlsWindow : public ::testing::Test {
protected:
    void SetUp() override {
        if (!OnPath("xvfb-run") || !OnPath("Xvfb") || !OnPath("xauth")) GTEST_SKIP() << "Xvfb is not installed";
    }
    TempDir dir;
};

}  // namespace

TEST_F(ControlsWindow, AVirtualGamePadAndKeysOnTheWindowsQueueServeAndReturn) {
    for (const char* device : {"pad", "keys"}) {
        SCOPED_TRACE(device);
        const std::string data = (dir.path() / device).string();
        const std::string events = data + "/events.jsonl";
        ASSERT_EQ(Shell("mkdir -p " + data).code, 0);
        ChildRun r = Shell(Child() + TENNIS_WINDOW_CONTROLS + " " + device + " " + TENNIS_ASSETS + " " + data + " " + events);
        ASSERT_EQ(r.code, 0) << r.out;
        EXPECT_NE(r.out.find("returned yes"), std::string::npos) << r.out;
        if (std::string(device) == "pad") {
            EXPECT_NE(r.out.find("game pad: Virtual Controller"), std::string::npos) << r.out;
        }
        const std::string stream = Slurp(events);
        const auto serve = stream.find(R"("type":"serve","match":1,"point":1,"server":"player")");
        ASSERT_NE(serve, std::string::npos) << stream;
        const auto opponent = stream.find(R"("who":"opponent","stroke":2,)", serve);
        ASSERT_NE(opponent, std::string::npos) << stream;
        EXPECT_NE(stream.find(R"("who":"player","stroke":3,)", opponent), std::string::npos) << stream;
    }
}

TEST_F(ControlsWindow, TheLeftHandedScreenIsDrawnMirroredWithTheBarsMarks) {
    // Set as a player does: the options button, two switches, close; headless, in the data folder.
    const std::string data = (dir.path() / "data").string();
    const std::string taps = dir.Write("taps.jsonl", R"({"screen": [1080, 1920]}
{"frame": 30, "down": [90, 1690]}
{"frame": 32, "up": [90, 1690]}
{"frame": 50, "down": [540, 1134]}
{"frame": 52, "up": [540, 1134]}
{"frame": 60, "down": [540, 1036]}
{"frame": 62, "up": [540, 1036]}
{"frame": 80, "down": [540, 495]}
{"frame": 82, "up": [540, 495]}
)");
    ChildRun set = Shell(std::string(TENNIS_BINARY) + " --headless --quiet --scene Match --frames 100 --input " + taps + " --data-dir " + data);
    ASSERT_EQ(set.code, 0) << set.out;
    const std::string png = (dir.path() / "left-handed.png").string();
    // A script, even an empty one, runs the window's frames on the fixed frame time, so the
    // bar stands where it does in any run however busy the machine is.
    const std::string still = dir.Write("still.jsonl", "");
    ChildRun shot = Shell(Child() + TENNIS_BINARY + " --scene Match --window 540x960 --frames 60 --quiet --screenshot " + png +
                          " --input " + still + " --data-dir " + data);
    ASSERT_EQ(shot.code, 0) << shot.out;
    eng::desktop::RgbaImage img;
    std::string error;
    ASSERT_TRUE(eng::desktop::ReadPng(png, img, error)) << error;
    ASSERT_EQ(img.width, 540);
    ASSERT_EQ(img.height, 960);

    // The model of the same screen, from the same stored options.
    eng::ResetAll();
    MatchContext model;
    persistence::ManagerSave::Init();
    persistence::ManagerSave::SetBool(shell::PlayOptions::kLeftHanded, true, true);
    persistence::ManagerSave::SetBool(shell::PlayOptions::kBarMarks, true, true);
    model.engine().SetScreenSize(540, 960);
    model.Step(3);
    auto imageRect = [&](const char* path) {
        eng::Rect r = model.engine().Find(path)->GetComponent<eng::UIRect>()->ScreenRect();
        return std::array<int, 4>{static_cast<int>(r.x), static_cast<int>(960 - r.yMax()), static_cast<int>(r.xMax()),
                                  static_cast<int>(960 - r.y)};
    };
    auto count = [&](std::array<int, 4> r, auto pred) {
        int n = 0;
        for (int y = std::max(0, r[1]); y < std::min(960, r[3]); ++y)
            for (int x = std::max(0, r[0]); x < std::min(540, r[2]); ++x) n += pred(img.At(x, y)) ? 1 : 0;
        return n;
    };
    auto yellow = [](const std::uint8_t* p) { return p[0] > 200 && p[1] > 170 && p[2] < 110; };
    auto white = [](const std::uint8_t* p) { return p[0] > 235 && p[1] > 235 && p[2] > 235; };
    const auto bar = imageRect("Canvas/Power bar");
    const auto pause = imageRect("Canvas/Pause button");
    eng::ResetAll();
    // The bar on the right, filling; nothing of it left where it stood.
    EXPECT_GT(bar[0], 270);
    EXPECT_GT(count(bar, yellow), 300);
    EXPECT_EQ(count({540 - bar[2], bar[1], 540 - bar[0], bar[3]}, yellow), 0);
    // The mark at the best zone's edge stands out of the bar on both sides (a
    // little further when the bar pops near the top, as it may by this frame).
    const int edgeY = bar[1] + static_cast<int>((bar[3] - bar[1]) * 0.05f);
    EXPECT_GT(count({bar[0] - 20, edgeY - 20, bar[0] - 2, edgeY + 20}, white), 10);
    EXPECT_GT(count({bar[2] + 2, edgeY - 20, bar[2] + 20, edgeY + 20}, white), 10);
    // The pause button at the top left.
    EXPECT_LT(pause[2], 270);
    auto light = [](const std::uint8_t* p) { return std::min({p[0], p[1], p[2]}) > 200; };
    EXPECT_GT(count(pause, light), (pause[2] - pause[0]) * (pause[3] - pause[1]) / 3);
}
