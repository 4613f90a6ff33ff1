// Adverts in autoplayed matches of the built binary, from a fresh data folder,
// read back from the event stream only.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/base/prefs.h"
#include "support/run_binary.h"
#include "support/scene_context.h"
#include "support/text.h"

using testing_support::RunResult;
using testing_support::Slurp;
using testing_support::Tennis;
using testing_support::TempDir;

namespace {

using testing_support::Has;
using testing_support::Lines;

// Index of the first line at or after `from` holding every part; -1 when none.
int Find(const std::vector<std::string>& lines, std::initializer_list<const char*> parts, int from = 0) {
    for (int i = std::max(from, 0); i < static_cast<int>(lines.size()); ++i) {
        bool all = true;
        for (const char* p : parts) all = all && Has(lines[i], p);
        if (all) return i;
    }
    return -1;
}

std::vector<std::string> Autoplay(const std::string& extra) {
    TempDir dir;  // a fresh data folder: a first start
    std::string events = (dir.path() / "events.jsonl").string();
    RunResult r = Tennis("--headless --quiet --autoplay --data-dir " + dir.path().string() + " --events " + events +
                         " " + extra);
    EXPECT_EQ(r.code, 0) << r.out;
    return Lines(Slurp(events));
}

TEST(AdvertsE2E, TheEndOfMatchInterstitialIsShownAndClosedBeforeTheResults) {
    std::vector<std::string> ev = Autoplay("--seed 1");
    int inter = Find(ev, {"\"type\":\"ad\"", "\"format\":\"interstitial\"", "\"event\":\"loaded\""});
    int match = Find(ev, {"\"type\":\"match\""});
    int shown = Find(ev, {"\"type\":\"ad\"", "\"format\":\"interstitial\"", "\"event\":\"displayed\""});
    int hidden = Find(ev, {"\"type\":\"ad\"", "\"format\":\"interstitial\"", "\"event\":\"hidden\""}, shown);
    int results = Find(ev, {"\"type\":\"scene\"", "\"name\":\"Dance scene\""});
    ASSERT_GE(inter, 0);
    ASSERT_GE(shown, 0);
    ASSERT_GE(hidden, 0);
    ASSERT_GE(results, 0);
    EXPECT_LT(inter, shown);
    EXPECT_LT(hidden, results);  // the results wait for the advert
    EXPECT_LT(shown, match);     // the match counts as over once its carrier exists, after the advert
    EXPECT_GE(Find(ev, {"WATERFALL: DISPLAY UNRESTRICTED INTER AD"}), 0);
    EXPECT_GE(Find(ev, {"\"format\":\"banner\"", "\"unit\":\"local-banner\"", "\"event\":\"loaded\""}), 0);
}

TEST(AdvertsE2E, ARevivalBoughtWithARewardedAdvertTakesTheMatchOnFromOneTwo) {
    // Seeds until one where the opponent reaches 3 with the player on 1.
    for (int seed = 1; seed <= 40; ++seed) {
        std::vector<std::string> ev = Autoplay("--revive --skill 0.4 --seed " + std::to_string(seed));
        int revive = Find(ev, {"\"type\":\"revive\""});
        if (revive < 0 || !Has(ev[revive], "\"player\":1,\"opponent\":2")) continue;
        int at13 = Find(ev, {"\"type\":\"point\"", "\"player\":1,\"opponent\":3"});
        int shown = Find(ev, {"\"format\":\"rewarded\"", "\"event\":\"displayed\""}, at13);
        int reward = Find(ev, {"\"format\":\"rewarded\"", "\"event\":\"reward\""}, shown);
        int hidden = Find(ev, {"\"format\":\"rewarded\"", "\"event\":\"hidden\""}, reward);
        ASSERT_GE(at13, 0) << seed;
        ASSERT_GE(shown, 0) << seed;
        ASSERT_GE(reward, 0) << seed;
        ASSERT_GE(hidden, 0) << seed;
        EXPECT_LT(hidden, revive) << seed;
        // The match goes on from 1 - 2: the next point is 2 - 2 or 1 - 3.
        int next = Find(ev, {"\"type\":\"point\""}, revive);
        ASSERT_GE(next, 0) << seed;
        EXPECT_TRUE(Has(ev[next], "\"player\":2,\"opponent\":2") || Has(ev[next], "\"player\":1,\"opponent\":3"))
            << ev[next];
        return;
    }
    FAIL() << "no seed from 1 to 40 brought a revive at 1 - 3";
}

TEST(AdvertsE2E, ARewardedAdvertClosedEarlyDoesNotRevive) {
    // The advert closes by an input-script line before its countdown ends; the
    // revive offer then stays until the player says no thanks.
    TempDir dir;
    for (int seed = 1; seed <= 40; ++seed) {
        std::string events = (dir.path() / ("events" + std::to_string(seed) + ".jsonl")).string();
        // Find when this seed's rewarded advert shows, then close it early on a second run.
        RunResult first = Tennis("--headless --quiet --autoplay --revive --skill 0.4 --seed " + std::to_string(seed) +
                                 " --data-dir " + (dir.path() / ("a" + std::to_string(seed))).string() +
                                 " --events " + events);
        ASSERT_EQ(first.code, 0) << first.out;
        std::vector<std::string> ev = Lines(Slurp(events));
        int displayed = Find(ev, {"\"format\":\"rewarded\"", "\"event\":\"displayed\""});
        if (displayed < 0) continue;
        // Its events arrive when it closes; it went up 6 s (360 frames) before that. Same
        // seed, same run: close it a second after it went up, well before its reward.
        const std::string& line = ev[displayed];
        long long closedFrame = std::stoll(line.substr(9, line.find(',') - 9));
        long long closeAt = closedFrame - 360 + 60;
        std::string script = dir.Write("close" + std::to_string(seed) + ".jsonl",
                                       "{\"frame\": " + std::to_string(closeAt) + ", \"advert\": \"close\"}\n");
        std::string events2 = (dir.path() / ("early" + std::to_string(seed) + ".jsonl")).string();
        RunResult second = Tennis("--headless --quiet --autoplay --revive --skill 0.4 --seed " + std::to_string(seed) +
                                  " --data-dir " + (dir.path() / ("b" + std::to_string(seed))).string() +
                                  " --events " + events2 + " --input " + script);
        ASSERT_EQ(second.code, 0) << second.out;
        std::vector<std::string> ev2 = Lines(Slurp(events2));
        int d2 = Find(ev2, {"\"format\":\"rewarded\"", "\"event\":\"displayed\""});
        int h2 = Find(ev2, {"\"format\":\"rewarded\"", "\"event\":\"hidden\""}, d2);
        ASSERT_GE(d2, 0) << seed;
        ASSERT_GE(h2, 0) << seed;
        EXPECT_LT(Find(ev2, {"\"format\":\"rewarded\"", "\"event\":\"reward\""}), 0) << seed;
        EXPECT_LT(Find(ev2, {"\"type\":\"revive\""}), 0) << seed;
        EXPECT_GE(Find(ev2, {"\"type\":\"match\"", "\"won\":false"}), 0) << seed;
        return;
    }
    FAIL() << "no seed from 1 to 40 brought a revive offer";
}

}  // namespace

namespace {

// The play-time window across launches of the binary, on a set clock, through the data folder.
TEST(AdvertsE2E, ThePlayTimeWindowCarriesOverLaunchesAndPicksTheAdUnits) {
    const std::string now = "2026-02-14T10:00:00Z";
    const long long nowSeconds = 1771063200;
    struct Case {
        int timer;
        const char* banner;
    };
    for (Case c : {Case{19, "local-banner"}, Case{20, "local-banner-restricted"}, Case{21, "local-banner-restricted"}}) {
        SCOPED_TRACE(c.timer);
        TempDir dir;
        {
            // What an earlier run saved: a window opened an hour ago, `timer` minutes in it.
            eng::PreferenceStore prefs;
            ASSERT_TRUE(prefs.Open((dir.path() / "prefs.db").string()));
            prefs.SetString("Vellum", "ZorvReset::" + std::to_string(nowSeconds - 3600) +
                                          "||ZorvTimer::" + std::to_string(c.timer));
            // Adverts allowed earlier: the boot starts them once consent is applied.
            prefs.SetInt("Consent collected", 1);
            prefs.SetInt("Consent fHczTMzX8", 1);
        }
        std::string events = (dir.path() / "events.jsonl").string();
        RunResult r = Tennis("--headless --quiet --frames 300 --region DE --now " + now + " --data-dir " + dir.path().string() +
                             " --events " + events);
        ASSERT_EQ(r.code, 0) << r.out;
        std::vector<std::string> ev = Lines(Slurp(events));
        EXPECT_GE(Find(ev, {"\"format\":\"banner\"", (std::string("\"unit\":\"") + c.banner + "\"").c_str(),
                            "\"event\":\"loaded\""}),
                  0);
        eng::PreferenceStore prefs;
        ASSERT_TRUE(prefs.Open((dir.path() / "prefs.db").string()));
        EXPECT_NE(prefs.GetString("Vellum").find("ZorvTimer::" + std::to_string(c.timer)), std::string::npos);
    }

    // A fresh install opens its window at its first start.
    TempDir fresh;
    RunResult r = Tennis("--headless --quiet --frames 10 --now " + now + " --data-dir " + fresh.path().string());
    ASSERT_EQ(r.code, 0) << r.out;
    eng::PreferenceStore prefs;
    ASSERT_TRUE(prefs.Open((fresh.path() / "prefs.db").string()));
    EXPECT_NE(prefs.GetString("Vellum").find("ZorvReset::" + std::to_string(nowSeconds)), std::string::npos)
        << prefs.GetString("Vellum");
}

}  // namespace
