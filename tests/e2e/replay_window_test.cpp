// A match played in the window (under Xvfb, driven by xdotool) is kept in the
// data folder and replays, headless and in the window, to the same event stream.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/backend/desktop/desktop.h"
#include "platform/base/prefs.h"
#include "support/run_binary.h"
#include "support/scene_context.h"

using testing_support::Slurp;
using testing_support::TempDir;
using testing_support::ChildEnv;
using testing_support::OnPath;
using testing_support::Shell;
using ShellRun = testing_support::RunResult;
namespace fs = std::filesystem;

namespace {

const std::string kXvfb = "xvfb-run -a -s '-screen 0 1280x720x24' ";

// The game's events: the window's own word about the sound card, written as it
// opens and before the run starts, is the front end's and not the game's.
std::string GameEvents(const std::string& stream) {
    std::stringstream ss(stream);
    std::string out;
    for (std::string l; std::getline(ss, l);)
        if (l.find("\"text\":\"no sound device") == std::string::npos) out += l + "\n";
    return out;
}

std::vector<fs::path> Recordings(const fs::path& dir) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec))
        if (e.path().extension() == ".replay") out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
}

// The pieces of a play script, a shell script that drives the window with xdotool.
// A line that waits up to `tenths` of a second for `pattern` in the file `events`.
std::string WaitFor(const std::string& events, const std::string& pattern, int tenths) {
    return "for i in $(seq " + std::to_string(tenths) + "); do grep -q '" + pattern + "' " + events +
           " 2>/dev/null && break; sleep 0.1; done\n";
}
// Its head: the game started in the background with `args`, its window found.
std::string StartGame(const std::string& args) {
    return "#!/bin/sh\n" + ChildEnv() + TENNIS_BINARY + " " + args +
           " &\n"
           "pid=$!\n"
           "wid=$(xdotool search --sync --onlyvisible --name '^Tennis$' | head -n 1)\n";
}
// Its tail: the game asked to quit as a closed window would, its exit printed.
const char* const kStopGame = "kill -TERM $pid\nwait $pid\necho \"exit $?\"\n";

// Runs a play script under Xvfb; the game must have exited 0.
void Play(TempDir& dir, const std::string& script) {
    ShellRun r = Shell("cd " + dir.path().string() + " && " + kXvfb + "sh " + dir.Write("play.sh", script));
    ASSERT_EQ(r.code, 0) << r.out;
    ASSERT_NE(r.out.find("exit 0"), std::string::npos) << r.out;
}

}  // namespace

TEST(WindowRecording, AMatchPlayedInTheWindowIsKeptAndReplaysToTheSameEventStream) {
    if (!eng::HasDesktopDriver()) GTEST_SKIP() << "a build without the window";
    if (!OnPath("xvfb-run") || !OnPath("Xvfb") || !OnPath("xauth") || !OnPath("xdotool"))
        GTEST_SKIP() << "Xvfb or xdotool is not installed";
    TempDir dir;
    const fs::path data = dir.path() / "data", replays = data / "replays";
    // Older recordings already there: the window keeps the last ten.
    fs::create_directories(replays);
    for (int i = 0; i < 12; ++i) dir.Write("data/replays/2000-01-" + std::to_string(10 + i) + "T00-00-00Z-1.replay", "old\n");
    const std::string events = (dir.path() / "window.jsonl").string();
    auto waitFor = [&](const std::string& pattern, int tenths) { return WaitFor(events, pattern, tenths); };
    // A swipe up from the lower middle serves; P pauses and Escape resumes.
    std::string script = StartGame("--window 1280x720 --seconds 60 --quiet --scene Match --events " + events +
                                   " --data-dir " + data.string()) +
                         waitFor("\"name\":\"Match\"", 100) +
                         "sleep 1.5\n"
                         "xdotool mousemove --window \"$wid\" 640 620\n"
                         "xdotool mousedown 1\n"
                         "for y in 560 500 440 380; do sleep 0.03; xdotool mousemove --window \"$wid\" 640 $y; done\n"
                         "sleep 0.05\n"
                         "xdotool mouseup 1\n" +
                         waitFor("\"type\":\"point\"", 200) +
                         "xdotool windowfocus --sync \"$wid\"\n"
                         "xdotool key p\n"
                         "sleep 0.5\n"
                         "xdotool key Escape\n"
                         "sleep 0.5\n" +
                         kStopGame;
    Play(dir, script);
    if (HasFatalFailure()) return;
    const std::string played = Slurp(events);
    ASSERT_NE(played.find("\"type\":\"point\""), std::string::npos) << played;
    ASSERT_NE(played.find("\"type\":\"timescale\""), std::string::npos) << "the pause key did nothing:\n" << played;

    // The run is kept beside the ten newest of the old ones.
    std::vector<fs::path> kept = Recordings(replays);
    ASSERT_EQ(kept.size(), 10u);
    const fs::path recording = kept.back();
    EXPECT_EQ(recording.filename().string().rfind("2000-", 0), std::string::npos) << recording;
    EXPECT_EQ(kept.front().filename().string(), "2000-01-13T00-00-00Z-1.replay");
    const std::string rec = Slurp(recording.string());
    // P presses the pause control: it is kept as that play control.
    EXPECT_NE(rec.find("[\"control\",2,"), std::string::npos) << "P is in the recording";
    EXPECT_NE(rec.find("[\"down\","), std::string::npos);

    // Headless, as fast as it goes: the same events.
    const std::string headless = (dir.path() / "headless.jsonl").string();
    ShellRun r = Shell(ChildEnv() + TENNIS_BINARY + " --headless --quiet --replay " + recording.string() +
                       " --events " + headless);
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(GameEvents(played), GameEvents(Slurp(headless)));

    // In the window, at the pace it was played: the same events again, and no sooner than the game time they took.
    double recorded = 0.0;
    std::stringstream lines(rec);
    float dt0 = 0.f;
    long long frames = 0, last = 0;
    for (std::string l; std::getline(lines, l);) {
        nlohmann::json j = nlohmann::json::parse(l);
        if (j.contains("recording")) dt0 = j["dt"].get<float>();
        if (j.contains("f")) {
            const long long f = j["f"].get<long long>();
            recorded += static_cast<double>(f - last - 1) * dt0 + (j.contains("dt") ? j["dt"].get<double>() : dt0);
            last = f;
        }
        if (j.contains("end")) frames = j["end"].get<long long>();
    }
    recorded += static_cast<double>(frames - last) * dt0;
    const std::string windowed = (dir.path() / "windowed.jsonl").string();
    const auto start = std::chrono::steady_clock::now();
    r = Shell(kXvfb + ChildEnv() + TENNIS_BINARY + " --quiet --replay " + recording.string() + " --events " + windowed);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(GameEvents(played), GameEvents(Slurp(windowed)));
    EXPECT_GE(took, recorded * 0.95);
    // A replay keeps no recording of its own.
    EXPECT_EQ(Recordings(replays).size(), 10u);

    // A window run in which no match was played keeps nothing.
    r = Shell(kXvfb + ChildEnv() + TENNIS_BINARY + " --window 640x360 --frames 3 --quiet --scene Match --data-dir " +
              data.string());
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(Recordings(replays), kept);
}

// An advert shown in the window and closed by a click on its close control (the
// local network's top-right corner) is in the recording: the headless replay
// closes it on the same frame, hashes alike and writes the same events.
TEST(WindowRecording, AnAdvertClosedByItsControlInTheWindowReplaysHeadlessAlike) {
    if (!eng::HasDesktopDriver()) GTEST_SKIP() << "a build without the window";
    if (!OnPath("xvfb-run") || !OnPath("Xvfb") || !OnPath("xauth") || !OnPath("xdotool"))
        GTEST_SKIP() << "Xvfb or xdotool is not installed";
    TempDir dir;
    const fs::path data = dir.path() / "data";
    fs::create_directories(data);
    {
        // A returning player who allowed adverts: the boot starts the ad network.
        eng::PreferenceStore prefs;
        ASSERT_TRUE(prefs.Open((data / "prefs.db").string()));
        prefs.SetInt("Consent collected", 1);
        prefs.SetInt("Consent fHczTMzX8", 1);
    }
    // Adverts stay up until their close control is pressed.
    const std::string settings = dir.Write("settings.json", "{\"localAdCloseSeconds\": 0}\n");
    const std::string events = (dir.path() / "window.jsonl").string(), rec = (dir.path() / "run.replay").string();
    auto waitFor = [&](const std::string& pattern, int tenths) { return WaitFor(events, pattern, tenths); };
    // Swipes up from the lower middle (serves that the opponent returns past the
    // player) until the match offers its second chance; then clicks down the
    // middle, where its two buttons are, until one of them brings an advert
    // (the rewarded one, or the end of the match's interstitial); then a click
    // on the advert's close control.
    const std::string offer = "SECOND LIFE SCREEN", shown = "\"event\":\"displayed\"";
    auto click = [](const std::string& x, const std::string& y) {
        return "xdotool mousemove --window \"$wid\" " + x + " " + y +
               "\nxdotool mousedown 1\nsleep 0.2\nxdotool mouseup 1\n";
    };
    std::string script = StartGame("--window 1280x720 --seconds 120 --quiet --settings " + settings + " --record " +
                                   rec + " --events " + events + " --data-dir " + data.string()) +
                         waitFor("\"name\":\"Match\"", 200) +
                         "sleep 1.5\n"
                         "for n in $(seq 40); do\n"
                         "  grep -q '" +
                         offer + "' " + events +
                         " && break\n"
                         "  xdotool mousemove --window \"$wid\" 640 620\n"
                         "  xdotool mousedown 1\n"
                         "  for y in 560 500 440 380; do sleep 0.03; xdotool mousemove --window \"$wid\" 640 $y; done\n"
                         "  sleep 0.05\n"
                         "  xdotool mouseup 1\n"
                         "  sleep 1.5\n"
                         "done\n"
                         "sleep 1\n"
                         "for y in 360 340 320 300 280 380 400 420 440 460 480 500; do\n"
                         "  grep -q '" +
                         shown + "' " + events + " && break\n" + "  " + click("640", "$y") +
                         "  sleep 0.8\n"
                         "done\n" +
                         waitFor(shown, 50) + "sleep 1\n" + click("1222", "57") + waitFor("\"event\":\"hidden\"", 100) +
                         "sleep 1\n" + kStopGame;
    Play(dir, script);
    if (HasFatalFailure()) return;
    const std::string played = Slurp(events);
    // A full-screen advert was shown and closed by the click, not by itself.
    std::string format;
    std::stringstream ss(played);
    bool closed = false;
    for (std::string l; std::getline(ss, l);) {
        if (l.find("\"type\":\"ad\"") == std::string::npos) continue;
        const nlohmann::json j = nlohmann::json::parse(l);
        if (j["event"] == "displayed" && format.empty()) format = j["format"].get<std::string>();
        if (j["event"] == "hidden" && j["format"] == format) closed = true;
    }
    ASSERT_TRUE(format == "interstitial" || format == "rewarded") << played;
    ASSERT_TRUE(closed) << "the click did not close the advert:\n" << played;

    // Headless, as fast as it goes: no drift (exit 0) and the same events.
    const std::string headless = (dir.path() / "headless.jsonl").string();
    ShellRun r = Shell(ChildEnv() + TENNIS_BINARY + " --headless --quiet --replay " + rec + " --events " + headless);
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(GameEvents(played), GameEvents(Slurp(headless)));
}
