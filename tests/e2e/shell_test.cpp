// The shipped boot, launch after launch of the binary on one data folder, with
// the date given by --now: the first-launch flag and the review question.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <vector>

#include "platform/base/prefs.h"
#include "support/run_binary.h"
#include "support/scene_context.h"

using testing_support::Slurp;
using testing_support::Tennis;
using testing_support::TempDir;

namespace {

// The save string without the play-time window's entries, whose reset time moves with each run.
std::string Vellum(const TempDir& dir) {
    eng::PreferenceStore store;
    EXPECT_TRUE(store.Open(dir.path().string() + "/data/prefs.db"));
    std::string all = store.GetString("Vellum"), out;
    std::size_t at = 0;
    while (at <= all.size()) {
        std::size_t end = all.find("||", at);
        std::string entry = all.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (entry.rfind("ZorvReset::", 0) != 0 && entry.rfind("ZorvTimer::", 0) != 0)
            out += (out.empty() ? "" : "||") + entry;
        if (end == std::string::npos) break;
        at = end + 2;
    }
    return out;
}

TEST(ShellBinary, LaunchesOnDays45And45And46AskForTheReviewOnceOnTheThird) {
    TempDir dir;
    const std::string args = " --headless --seconds 5 --region US --data-dir " + dir.path().string() +
                             "/data --assets " TENNIS_ASSETS " --events " + dir.path().string() + "/events.jsonl --now ";
    auto first = Tennis(args + "2026-02-14T08:00:00Z");
    ASSERT_EQ(first.code, 0) << first.out;
    // The partner service's local stand-in answered the first ping with its id.
    EXPECT_EQ(Vellum(dir), "ZorvaneID::100001||cookie::t||reviewDate::45");
    auto second = Tennis(args + "2026-02-14T20:00:00Z");
    ASSERT_EQ(second.code, 0) << second.out;
    EXPECT_NE(second.out.find("Vellum found, Loading"), std::string::npos) << second.out;
    // The check ran (and read "review") but asked nothing, so nothing new was saved.
    EXPECT_EQ(Vellum(dir), "ZorvaneID::100001||cookie::t||reviewDate::45");
    auto third = Tennis(args + "2026-02-15T09:00:00Z");
    ASSERT_EQ(third.code, 0) << third.out;
    EXPECT_EQ(Vellum(dir), "ZorvaneID::100001||cookie::t||reviewDate::45||review::t");
    EXPECT_NE(Slurp(dir.path().string() + "/events.jsonl").find("\"key\":\"Vellum\""), std::string::npos);
    auto fourth = Tennis(args + "2026-02-16T09:00:00Z");
    ASSERT_EQ(fourth.code, 0) << fourth.out;
    EXPECT_EQ(Vellum(dir), "ZorvaneID::100001||cookie::t||reviewDate::45||review::t");
}

}  // namespace

namespace {

// From a fresh data folder: the boot (with the privacy layer, answered by the
// simulated player), three won matches with their results, the cup, the bonus
// level and back through the boot into the next tournament's first match.
TEST(ShellBinary, AutoplayedRunGoesRoundTheWholeLoopThroughTheBootTwice) {
    TempDir dir;
    const std::string events = dir.path().string() + "/events.jsonl";
    auto r = Tennis("--headless --autoplay --skill 1 --points 12 --seed 5 --quiet --region DE --data-dir " +
                    dir.path().string() + "/data --assets " TENNIS_ASSETS " --events " + events);
    ASSERT_EQ(r.code, 0) << r.out;
    std::string ev = Slurp(events);
    std::vector<std::string> scenes;
    std::vector<std::string> problems;
    std::istringstream in(ev);
    for (std::string line; std::getline(in, line);) {
        if (auto at = line.find("\"type\":\"scene\",\"name\":\""); at != std::string::npos) {
            at += 23;
            scenes.push_back(line.substr(at, line.find('"', at) - at));
        }
        if (line.find("\"level\":\"warning\"") != std::string::npos || line.find("\"level\":\"error\"") != std::string::npos)
            problems.push_back(line.substr(line.find("\"text\":")));
    }
    EXPECT_EQ(scenes, (std::vector<std::string>{"Boot", "Match", "Dance scene", "Match", "Dance scene", "Match",
                                                "Dance scene", "Bonus", "Boot", "Match"}));
    // The shipped settings name no partner service, remote configuration or collector:
    // their local stand-ins answer, so no boot and no advert has anything to complain of.
    for (const std::string& p : problems) ADD_FAILURE() << p;
    // The first boot asked, the second applied the stored answer.
    EXPECT_NE(ev.find(R"("type":"consent","choice":"accept all")"), std::string::npos);
    auto shown = ev.find("\"text\":\"Show first Layer\"");
    auto applied = ev.find("\"text\":\"Apply Consent\"");
    ASSERT_NE(shown, std::string::npos);
    ASSERT_NE(applied, std::string::npos);
    EXPECT_LT(shown, applied);
    EXPECT_NE(ev.find("\"text\":\"Ad service consent: True\""), std::string::npos);
}

}  // namespace
