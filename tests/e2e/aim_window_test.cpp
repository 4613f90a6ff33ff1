// Aiming from the keyboard in the window, run as the built binary under a virtual
// X server with real key events: an arrow aims by how long it is held.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/base/json_depth.h"
#include "support/run_binary.h"
#include "support/scene_context.h"

using testing_support::ChildEnv;
using testing_support::OnPath;
using testing_support::Shell;
using testing_support::Slurp;
using testing_support::TempDir;

namespace {

constexpr int kWidth = 720, kHeight = 1280;

// The x of the player's serve in a window match where Left is held for `hold`
// seconds before Space swings (and let go after it); NAN when there was none.
float ServeAimAfterHoldingLeft(const TempDir& dir, const std::string& name, double hold, std::string& log) {
    const std::string events = (dir.path() / (name + ".jsonl")).string();
    auto waitFor = [&](const std::string& pattern, int tenths) {
        return "for i in $(seq " + std::to_string(tenths) + "); do grep -q '" + pattern + "' " + events +
               " 2>/dev/null && break; sleep 0.1; done\n";
    };
    const std::string script = "#!/bin/sh\n" + ChildEnv() + TENNIS_BINARY +
                               " --scene Match --window 720x1280 --seconds 60 --quiet --events " + events +
                               " --data-dir " + (dir.path() / name).string() +
                               " &\n"
                               "pid=$!\n"
                               "wid=$(xdotool search --sync --onlyvisible --name '^Tennis$' | head -n 1)\n" +
                               waitFor("\"name\":\"Match\"", 100) +
                               "sleep 1.5\n"
                               "xdotool windowfocus --sync \"$wid\"\n"
                               "xdotool keydown Left\n"
                               "sleep " +
                               std::to_string(hold) +
                               "\n"
                               "xdotool key space\n" +
                               waitFor("\"type\":\"stroke\"", 50) +
                               "xdotool keyup Left\n"
                               "kill -TERM $pid\n"
                               "wait $pid\n"
                               "echo \"exit $?\"\n";
    const std::string file = dir.Write(name + ".sh", script);
    testing_support::RunResult r =
        Shell("cd " + dir.path().string() + " && " + testing_support::Xvfb(kWidth, kHeight) + "sh " + file);
    log = r.out;
    const std::string stream = Slurp(events);
    const std::string tag = R"("type":"stroke","match":1,"point":1,"who":"player","stroke":1,"x":)";
    const auto at = stream.find(tag);
    if (r.code != 0 || at == std::string::npos) {
        log += stream;
        return NAN;
    }
    return std::stof(stream.substr(at + tag.size()));
}

}  // namespace

TEST(AimWindow, HoldingAnArrowBrieflyAimsLessWideThanHoldingItLong) {
    if (!OnPath("xvfb-run") || !OnPath("Xvfb") || !OnPath("xauth")) GTEST_SKIP() << "Xvfb is not installed";
    if (!OnPath("xdotool")) GTEST_SKIP() << "xdotool is not installed";
    TempDir dir;
    std::string briefLog, longLog;
    const float brief = ServeAimAfterHoldingLeft(dir, "brief", 0.05, briefLog);
    const float held = ServeAimAfterHoldingLeft(dir, "long", 1.2, longLog);
    ASSERT_FALSE(std::isnan(brief)) << briefLog;
    ASSERT_FALSE(std::isnan(held)) << longLog;
    // Left aims to the same side both times (screen left is +x on the far court).
    EXPECT_GT(brief, 0.1f) << "a tap of an arrow still aims off the centre line";
    EXPECT_GT(held, 0.f);
    // Held long, the widest aim there is; held briefly, well inside it.
    const auto prefab = nlohmann::json::parse(
        Slurp(std::string(TENNIS_ASSETS) + "/resources/Character prefabs/Player base prefab.json"), nullptr, false);
    ASSERT_TRUE(prefab.is_object());
    const float moveRange = prefab["object"]["components"][0].value("moveRange", 0.f);
    EXPECT_NEAR(held, moveRange, 0.05f);
    EXPECT_LT(brief, 0.6f * held);
}
