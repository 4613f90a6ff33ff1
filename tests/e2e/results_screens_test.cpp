// The results scene and the shop in a window under a virtual X server: the ladder
// portraits come out of the slots' cameras, and the shop shows its mannequin.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>

#include "platform/backend/desktop/png_io.h"
#include "platform/kinds/ui.h"
#include "support/run_binary.h"
#include "support/scene_context.h"
#include "support/taps.h"

using namespace testing_support;

namespace {

constexpr int kWidth = 540, kHeight = 960;

int Shell(const std::string& cmd, std::string& out) {
    FILE* p = popen((cmd + " 2>&1").c_str(), "r");
    if (!p) return -1;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    int status = pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Mesa and SDL keep memory to the end on purpose; only the child skips leak checks.
std::string Window(const std::string& args, const std::string& png, const std::string& data, std::string& out) {
    const char* asan = std::getenv("ASAN_OPTIONS");
    std::string opts = asan && *asan ? std::string(asan) + ":detect_leaks=0" : "detect_leaks=0";
    std::string cmd = "xvfb-run -a -s '-screen 0 1280x720x24' env ASAN_OPTIONS='" + opts + "' ALSOFT_DRIVERS=none " +
                      TENNIS_BINARY + " --window " + std::to_string(kWidth) + "x" + std::to_string(kHeight) + " " +
                      args + " --screenshot " + png + " --data-dir " + data;
    return Shell(cmd, out) == 0 ? png : "";
}

// Distinct colours (to 4 bits a channel) inside a rectangle given in UI pixels (origin bottom-left).
int Colours(const eng::desktop::RgbaImage& img, const eng::Rect& r) {
    std::set<int> seen;
    const int x0 = static_cast<int>(r.x) + 2, x1 = static_cast<int>(r.xMax()) - 2;
    const int y0 = kHeight - static_cast<int>(r.yMax()) + 2, y1 = kHeight - static_cast<int>(r.y) - 2;
    for (int y = std::max(0, y0); y < std::min(img.height, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(img.width, x1); ++x) {
            const std::uint8_t* p = img.At(x, y);
            seen.insert((p[0] >> 4) << 8 | (p[1] >> 4) << 4 | (p[2] >> 4));
        }
    return static_cast<int>(seen.size());
}

class ResultsWindow : public ::testing::Test {
protected:
    void SetUp() override {
        if (!OnPath("xvfb-run") || !OnPath("Xvfb") || !OnPath("xauth")) GTEST_SKIP() << "Xvfb is not installed";
    }
    // The shipped scene's rectangles for this window size, with the ladder open.
    eng::Rect RectOf(const std::string& scene, const std::string& path, bool openLadder) {
        SceneContext ctx;
        ctx.engine().SetAssetRoot(TENNIS_ASSETS);
        EXPECT_TRUE(ctx.engine().LoadBuildList());
        ctx.engine().SetScreenSize(kWidth, kHeight);
        EXPECT_TRUE(ctx.engine().LoadSceneNow(scene));
        ctx.Step();
        if (openLadder) TapAt(ctx, kWidth / 2.f, kHeight / 2.f);
        eng::SceneObject* o = ctx.engine().Find(path);
        EXPECT_NE(o, nullptr) << path;
        return o ? o->GetComponent<eng::UIRect>()->ScreenRect() : eng::Rect{};
    }
    TempDir dir;
};

}  // namespace

TEST_F(ResultsWindow, LadderAfterAWinShowsTheSlotsPortraits) {
    std::string out;
    // Opened on its own the scene counts as a win; the full bar opens the ladder and the reveal follows.
    std::string png = Window("--scene 'Dance scene' --frames 420 --seed 3", (dir.path() / "ladder.png").string(),
                             (dir.path() / "data").string(), out);
    ASSERT_FALSE(png.empty()) << out;
    eng::desktop::RgbaImage img;
    std::string error;
    ASSERT_TRUE(eng::desktop::ReadPng(png, img, error)) << error;
    ASSERT_EQ(img.width, kWidth);
    const std::string ladder = "Canvas/Tournament info/Ladder/";
    for (int k = 0; k < 8; ++k) {
        SCOPED_TRACE(k);
        EXPECT_GE(Colours(img, RectOf("Dance scene", ladder + "First round " + std::to_string(k) + "/Picture", true)), 4);
    }
    // The semi-final rung, revealed by code from the same textures.
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_GE(Colours(img, RectOf("Dance scene", ladder + "Semi-final " + std::to_string(i) + "/Picture", true)), 4);
    }
    // Not revealed yet after a first-round win: a plain square.
    EXPECT_LE(Colours(img, RectOf("Dance scene", ladder + "Final 0/Picture", true)), 2);
}

TEST_F(ResultsWindow, ShopShowsTheMannequinAndItsName) {
    std::string out;
    std::string png = Window("--scene 'Player shop' --frames 40", (dir.path() / "shop.png").string(),
                             (dir.path() / "data").string(), out);
    ASSERT_FALSE(png.empty()) << out;
    eng::desktop::RgbaImage img;
    std::string error;
    ASSERT_TRUE(eng::desktop::ReadPng(png, img, error)) << error;
    EXPECT_GE(Colours(img, RectOf("Player shop", "Canvas/Name", false)), 3);
    EXPECT_GE(Colours(img, RectOf("Player shop", "Canvas/Select button", false)), 2);
    // The mannequin stands in the middle of the picture: lit body colours, not just the backdrop.
    eng::Rect middle{kWidth * 0.4f, kHeight * 0.35f, kWidth * 0.2f, kHeight * 0.25f};
    EXPECT_GE(Colours(img, middle), 8);
}
