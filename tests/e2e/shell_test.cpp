// The shipped boot, launch after launch of the binary on one data folder, with
// the date given by --now: the first-launch flag and the review question.
#include <gtest/gtest.h>

#include "platform/prefs.h"
#include "support/run_binary.h"
#include "support/scene_context.h"

using testing_support::Slurp;
using testing_support::Tennis;
using testing_support::TempDir;

namespace {

std::string Vellum(const TempDir& dir) {
    eng::PreferenceStore store;
    EXPECT_TRUE(store.Open(dir.path().string() + "/data/prefs.db"));
    return store.GetString("Vellum");
}

TEST(ShellBinary, LaunchesOnDays45And45And46AskForTheReviewOnceOnTheThird) {
    TempDir dir;
    const std::string args = " --headless --seconds 5 --region US --data-dir " + dir.path().string() +
                             "/data --assets " TENNIS_ASSETS " --events " + dir.path().string() + "/events.jsonl --now ";
    auto first = Tennis(args + "2026-02-14T08:00:00Z");
    ASSERT_EQ(first.code, 0) << first.out;
    EXPECT_EQ(Vellum(dir), "ZorvaneID::-1||cookie::t||reviewDate::45");
    auto second = Tennis(args + "2026-02-14T20:00:00Z");
    ASSERT_EQ(second.code, 0) << second.out;
    EXPECT_NE(second.out.find("Vellum found, Loading"), std::string::npos) << second.out;
    // The check ran (and read "review") but asked nothing, so nothing new was saved.
    EXPECT_EQ(Vellum(dir), "ZorvaneID::-1||cookie::t||reviewDate::45");
    auto third = Tennis(args + "2026-02-15T09:00:00Z");
    ASSERT_EQ(third.code, 0) << third.out;
    EXPECT_EQ(Vellum(dir), "ZorvaneID::-1||cookie::t||reviewDate::45||review::t");
    EXPECT_NE(Slurp(dir.path().string() + "/events.jsonl").find("\"key\":\"Vellum\""), std::string::npos);
    auto fourth = Tennis(args + "2026-02-16T09:00:00Z");
    ASSERT_EQ(fourth.code, 0) << fourth.out;
    EXPECT_EQ(Vellum(dir), "ZorvaneID::-1||cookie::t||reviewDate::45||review::t");
}

}  // namespace
