// The binary from a fresh data folder, as a new player starts it: the online
// services answer from their local stand-ins, the partner play-time window counts
// scaled play time once, and a wrong first-scene setting stops at once.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_binary.h"
#include "support/scene_context.h"

using testing_support::Slurp;
using testing_support::TempDir;
using testing_support::Tennis;

namespace {

TEST(FreshInstall, TheTwentiethMinuteComesAfterTwentyMinutesOfPlayWithNoErrorOnTheWay) {
    TempDir dir;
    const std::string events = (dir.path() / "e.jsonl").string();
    // 1,500 s of frames hold about 1,320 s of game time: adverts stop the clock meanwhile.
    auto r = Tennis("--headless --autoplay --points 100000 --region DE --seconds 1500 --data-dir '" +
                    (dir.path() / "data").string() + "' --events '" + events + "'");
    ASSERT_EQ(r.code, 0) << r.out;
    std::istringstream lines(Slurp(events));
    std::vector<double> minuteAt(22, -1.0);  // game time the counter first read each value
    double lastTime = 0.0, popupAt = -1.0;
    int errors = 0;
    // The minute counter inside the save string: "ZorvTimer::" and its digits.
    auto timerIn = [](const std::string& save) {
        const std::string key = "ZorvTimer::";
        const std::size_t at = save.find(key);
        if (at == std::string::npos) return -1;
        std::size_t end = at + key.size();
        while (end < save.size() && save[end] >= '0' && save[end] <= '9') ++end;
        return end > at + key.size() ? std::stoi(save.substr(at + key.size(), end - at - key.size())) : -1;
    };
    for (std::string line; std::getline(lines, line);) {
        nlohmann::json e = nlohmann::json::parse(line);
        lastTime = e.value("time", lastTime);
        const std::string type = e.value("type", "");
        if (type == "log" && e.value("level", "") == "error") {
            ++errors;
            ADD_FAILURE() << line;
        }
        if (type == "analytics" && e.value("name", "") == "popup_20_show" && popupAt < 0) popupAt = lastTime;
        const int n = type == "pref" ? timerIn(e.value("string", "")) : -1;
        if (n >= 0 && n < 22 && minuteAt[static_cast<std::size_t>(n)] < 0)
            minuteAt[static_cast<std::size_t>(n)] = lastTime;
    }
    EXPECT_EQ(errors, 0);
    EXPECT_GT(lastTime, 1300.0);
    EXPECT_NEAR(minuteAt[1], 60.0, 2.0);
    EXPECT_NEAR(minuteAt[10], 600.0, 2.0);
    EXPECT_NEAR(minuteAt[20], 1200.0, 2.0);
    EXPECT_NEAR(minuteAt[21], 1260.0, 2.0);
    // The local partner service made this install a partner user: the invitation came at 20.
    EXPECT_NEAR(popupAt, 1200.0, 2.0);
}

TEST(FreshInstall, AFirstSceneOutsideTheBuildListIsOneLineAndExitOne) {
    TempDir dir;
    const std::string settings = dir.Write("settings.json", R"({"sceneName": "Nowhere"})");
    auto r = Tennis("--headless --seconds 10 --settings '" + settings + "' --data-dir '" +
                    (dir.path() / "data").string() + "'");
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "error: the setting sceneName names \"Nowhere\", which is not a scene in the build list\n");
}

TEST(FreshInstall, ARegionTheRulesetDoesNotKnowShowsTheBanner) {
    TempDir dir;
    const std::string events = (dir.path() / "e.jsonl").string();
    auto r = Tennis("--headless --seconds 5 --region ZZ --data-dir '" + (dir.path() / "data").string() +
                    "' --events '" + events + "'");
    ASSERT_EQ(r.code, 0) << r.out;
    std::string stream = Slurp(events);
    EXPECT_NE(stream.find(R"("text":"Show first Layer")"), std::string::npos);
    EXPECT_EQ(stream.find(R"("text":"Geo Loc False")"), std::string::npos);
}

}  // namespace
