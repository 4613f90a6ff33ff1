// The local network's banner in the window, under a virtual X server: a strip
// across the bottom in its background colour with the house creative in the middle.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "platform/backend/desktop/png_io.h"
#include "platform/base/prefs.h"
#include "support/run_binary.h"
#include "support/scene_context.h"

using testing_support::RunResult;
using testing_support::OnPath;
using testing_support::Tennis;
using testing_support::TempDir;

namespace {

bool Near(const std::uint8_t* p, int r, int g, int b) {
    return std::abs(p[0] - r) <= 6 && std::abs(p[1] - g) <= 6 && std::abs(p[2] - b) <= 6;
}

TEST(AdvertWindow, TheBannerIsAStripAtTheBottomInItsBackgroundColour) {
    if (!OnPath("xvfb-run") || !OnPath("Xvfb") || !OnPath("xauth")) GTEST_SKIP() << "Xvfb is not installed";
    // Restricted from the first start: the grey background of the restricted banner.
    struct Case {
        const char* vellum;
        int grey;
    };
    for (Case c : {Case{"", 255}, Case{"ZorvReset::1771060000||ZorvTimer::20", 128}}) {
        SCOPED_TRACE(c.grey);
        TempDir dir;
        {
            eng::PreferenceStore prefs;
            ASSERT_TRUE(prefs.Open((dir.path() / "prefs.db").string()));
            if (*c.vellum) prefs.SetString("Vellum", c.vellum);
            // A returning player who allowed adverts: the boot starts them once consent is applied.
            prefs.SetInt("Consent collected", 1);
            prefs.SetInt("Consent fHczTMzX8", 1);
        }
        std::string shot = (dir.path() / "banner.png").string();
        // Mesa and SDL keep some memory to the end on purpose; the child skips leak checks.
        const char* asan = std::getenv("ASAN_OPTIONS");
        std::string env = "ASAN_OPTIONS='" + std::string(asan && *asan ? std::string(asan) + ":" : "") +
                          "detect_leaks=0' ALSOFT_DRIVERS=none ";
        std::string cmd = "env " + env + "xvfb-run -a -s '-screen 0 1280x1024x24' " + std::string(TENNIS_BINARY) +
                          " --window 540x960 --frames 360 --region DE --now 2026-02-14T10:00:00Z --data-dir " +
                          dir.path().string() + " --screenshot " + shot + " 2>&1";
        FILE* p = popen(cmd.c_str(), "r");
        ASSERT_NE(p, nullptr);
        std::string out;
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        ASSERT_EQ(pclose(p), 0) << out;
        eng::desktop::RgbaImage img;
        std::string error;
        ASSERT_TRUE(eng::desktop::ReadPng(shot, img, error)) << error;
        ASSERT_EQ(img.width, 540);
        // 50 units high at 360 across: 75 pixels. The edges beside the creative show the background.
        const int strip = 75;
        for (int y : {img.height - 3, img.height - strip + 2})
            for (int x : {2, img.width - 3}) EXPECT_TRUE(Near(img.At(x, y), c.grey, c.grey, c.grey)) << x << "," << y;
        // The creative in the middle is the court's blue (#2F6FB5); above the strip is the game.
        EXPECT_TRUE(Near(img.At(img.width / 2 - 60, img.height - strip / 2 + 20), 0x2F, 0x6F, 0xB5));
        EXPECT_FALSE(Near(img.At(2, img.height - strip - 4), c.grey, c.grey, c.grey));
    }
}

}  // namespace
