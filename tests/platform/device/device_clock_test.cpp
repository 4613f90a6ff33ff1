// The platform's clock, device, URL opening and bridge stand-ins.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/core/class_state.h"
#include "platform/device/bridge.h"
#include "platform/device/clock.h"
#include "platform/device/device.h"
#include "platform/device/url.h"
#include "shell/settings.h"
#include "support/run_binary.h"
#include "support/scene_context.h"

using namespace eng;
using testing_support::SceneContext;
using testing_support::Slurp;
using testing_support::TempDir;

namespace {

TEST(Clock, ReadsOnlyRealUtcTimes) {
    struct Case {
        const char* text;
        long long seconds;  // -1: refused
    };
    // Accepted texts have a "T" between date and time and end in "Z"; a missing zone, an offset or
    // a space is refused. Hours stop at 23 and minutes at 59, and 29 February counts only in a
    // leap year: 2024 passes, 2025 does not.
    const Case cases[] = {
        {"1970-01-01T00:00:00Z", 0},
        {"2026-02-14T10:00:00Z", 1771063200},
        {"2024-02-29T23:59:59Z", 1709251199},
        {"2025-02-29T00:00:00Z", -1},  // not a leap year
        {"2026-13-01T00:00:00Z", -1},
        {"2026-02-14T24:00:00Z", -1},
        {"2026-02-14T10:60:00Z", -1},
        {"2026-02-14T10:00:00", -1},  // no zone
        {"2026-02-14T10:00:00+01:00", -1},
        {"2026-02-14 10:00:00Z", -1},
        {"", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A start value that no accepted case expects, so a parser that returned true without
        // storing a result would fail the comparison.
        std::int64_t t = -7;
        bool ok = ParseUtc(c.text, t);
        EXPECT_EQ(ok, c.seconds >= 0);
        if (ok) {
            EXPECT_EQ(t, c.seconds);
            // The way back must give the same text, which checks both conversions against each
            // other.
            EXPECT_EQ(ToUtc(static_cast<double>(t)).Iso(), c.text);
        }
    }
}

TEST(Clock, CalendarFieldsAndDayOfYear) {
    std::int64_t t = 0;
    ASSERT_TRUE(ParseUtc("2026-02-14T10:00:00Z", t));
    UtcDateTime u = ToUtc(t + 0.75);
    EXPECT_EQ(u.unixSeconds, t);  // truncated
    EXPECT_EQ(u.year, 2026);
    EXPECT_EQ(u.month, 2);
    EXPECT_EQ(u.day, 14);
    EXPECT_EQ(u.hour, 10);
    // 31 days of January and 14 of February: the count starts at 1, as the first of January below
    // confirms.
    EXPECT_EQ(u.dayOfYear, 45);
    ASSERT_TRUE(ParseUtc("2024-12-31T12:00:00Z", t));
    EXPECT_EQ(ToUtc(t).dayOfYear, 366);
    ASSERT_TRUE(ParseUtc("2025-01-01T00:00:00Z", t));
    EXPECT_EQ(ToUtc(t).dayOfYear, 1);
    // One second before the epoch: negative times must borrow from the day, month and year instead
    // of giving negative fields.
    EXPECT_EQ(ToUtc(-1.0).Iso(), "1969-12-31T23:59:59Z");
}

TEST(Clock, HeadlessRunsOnFrameTimeAndThroughAPause) {
    SceneContext ctx;
    std::int64_t start = 0;
    ASSERT_TRUE(ParseUtc("2026-02-14T10:00:00Z", start));
    // Sets the engine's clock to a fixed moment. The static Utc calls below answer from this same
    // clock.
    ctx.engine().extension<WallClock>().Set(static_cast<double>(start));
    EXPECT_EQ(Utc::NowSeconds(), start);
    ctx.Step(60);  // one second at 60 Hz
    EXPECT_NEAR(Utc::NowUnix(), start + 1.0, 1e-6);
    ctx.engine().SetTimeScale(0.f);
    ctx.Step(120);
    // 120 frames are two more seconds, although the time scale is 0: the clock follows frame time,
    // not game time. 1 + 2 = 3.
    EXPECT_NEAR(Utc::NowUnix(), start + 3.0, 1e-6);
    EXPECT_EQ(Utc::Now().Iso(), "2026-02-14T10:00:03Z");
    EXPECT_EQ(Utc::DayOfYear(), 45);
}

TEST(Clock, WithoutASettingStartsAtTheSystemTime) {
    SceneContext ctx;
    double sys = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    // The five seconds allow for a slow start of the engine between the two readings.
    EXPECT_NEAR(Utc::NowUnix(), sys, 5.0);
}

TEST(Clock, RealTimeModeRunsWithoutFrames) {
    SceneContext ctx;
    WallClock& c = ctx.engine().extension<WallClock>();
    c.Set(1000.0);
    // From here on no frame is stepped, so any advance must come from real time passing.
    c.FollowRealTime(true);
    double a = c.NowUnix();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    double b = c.NowUnix();
    // A little under the 30 ms slept, to leave room for timer rounding.
    EXPECT_GE(b - a, 0.025);
    // The clock still counts from the 1000 it was set to and has not jumped to the system time.
    EXPECT_LT(a - 1000.0, 1.0);
}

TEST(Device, AdvertisingIdIsAKeptVersion4Uuid) {
    // Outlives the engines below, so the files in it carry over from one launch to the next.
    TempDir dir;
    std::string first;
    {
        SceneContext ctx;
        Device& d = ctx.engine().extension<Device>();
        // Called before any id is asked for, so that the id is kept in the shared directory and
        // the next launch can find it.
        d.SetDataDir(dir.path().string());
        first = d.AdvertisingId();
        EXPECT_TRUE(IsUuidV4(first)) << first;
        EXPECT_EQ(d.AdvertisingId(), first);
        EXPECT_NE(d.UniqueDeviceId(), "");
        EXPECT_NE(d.UniqueDeviceId(), first);
    }
    std::string device;
    {
        SceneContext ctx;  // the next launch
        Device& d = ctx.engine().extension<Device>();
        d.SetDataDir(dir.path().string());
        EXPECT_EQ(d.AdvertisingId(), first);
        device = d.UniqueDeviceId();
        std::string reset = d.ResetAdvertisingId();
        EXPECT_TRUE(IsUuidV4(reset));
        EXPECT_NE(reset, first);
        EXPECT_EQ(d.AdvertisingId(), reset);
        // The two ids are kept apart: resetting the advertising id must leave the device id as it
        // was.
        EXPECT_EQ(d.UniqueDeviceId(), device);  // not reset with it
    }
    // A damaged file is replaced, not handed out.
    std::ofstream(dir.path() / "advertising-id") << "not-a-uuid\n";
    SceneContext ctx;
    Device& d = ctx.engine().extension<Device>();
    d.SetDataDir(dir.path().string());
    std::string fresh = d.AdvertisingId();
    EXPECT_TRUE(IsUuidV4(fresh));
    EXPECT_TRUE(ctx.log().Contains(LogLevel::Warning, "the kept advertising-id was damaged; a new one is made"));
    // The new id has also replaced the damaged text on disk, so the next launch will read a good
    // one.
    EXPECT_EQ(Slurp((dir.path() / "advertising-id").string()), fresh + "\n");
    EXPECT_EQ(d.UniqueDeviceId(), device);
}

TEST(Device, WithoutAdvertisingIdAnswersEmpty) {
    SceneContext ctx;
    Device& d = ctx.engine().extension<Device>();
    d.SetAdvertisingIdAvailable(false);
    // Not available means an empty answer, and a reset does not make an id either. The device id
    // does not depend on this switch.
    EXPECT_EQ(d.AdvertisingId(), "");
    EXPECT_EQ(d.ResetAdvertisingId(), "");
    EXPECT_NE(d.UniqueDeviceId(), "");
}

TEST(Device, UuidsDifferAndKeepTheirShape) {
    std::string a = NewUuidV4(), b = NewUuidV4();
    EXPECT_NE(a, b);
    EXPECT_TRUE(IsUuidV4(a));
    // The version is the first digit of the third group: "12d3" means 1, where a version 4 id has
    // a 4.
    EXPECT_FALSE(IsUuidV4("123e4567-e89b-12d3-a456-426614174000"));  // version 1
    EXPECT_FALSE(IsUuidV4(a.substr(1)));
}

TEST(Device, RegionFromOptionElseLocale) {
    struct Case {
        const char* locale;
        const char* region;
    };
    // The region is the two letters after the underscore, in capitals, and what follows a dot or
    // "@" is dropped. Three letters, as in en_USA, or no underscore at all give an empty region.
    for (const Case& c : {Case{"en_US.UTF-8", "US"}, Case{"pt_BR@latin", "BR"}, Case{"de_de", "DE"}, Case{"C", ""},
                          Case{"POSIX", ""}, Case{"C.UTF-8", ""}, Case{"en_USA", ""}, Case{"", ""}}) {
        SCOPED_TRACE(c.locale);
        EXPECT_EQ(RegionOfLocale(c.locale), c.region);
    }
    SceneContext ctx;
    Device& d = ctx.engine().extension<Device>();
    const char* saved = std::getenv("LC_ALL");
    // Copied before setenv, which may invalidate the pointer that getenv returned.
    std::string keep = saved ? saved : "";
    setenv("LC_ALL", "fr_FR.UTF-8", 1);
    EXPECT_EQ(d.Region(), "FR");
    // A region that was set wins over the locale, and is put in capitals too.
    d.SetRegion("jp");
    EXPECT_EQ(d.Region(), "JP");
    // The environment belongs to the whole process, so it is put back for later tests. A variable
    // that was not set is removed, since empty and unset are not the same.
    if (saved)
        setenv("LC_ALL", keep.c_str(), 1);
    else
        unsetenv("LC_ALL");
}

// The settings file and the event stream of one headless engine.
class BridgeTest : public ::testing::Test {
protected:
    // Reset on both sides of each test, so no state it clears comes in from an earlier test or
    // passes on to a later one.
    void SetUp() override { eng::ResetAll(); }
    void TearDown() override { eng::ResetAll(); }
    // The stream is closed first so that everything written is in the file when it is read. Call
    // it after the last action whose event the test expects.
    std::string Events() {
        ctx.engine().events().Close();
        return Slurp(eventsFile);
    }
    SceneContext ctx;
    // Its initialiser uses ctx, so it must stay declared below it: members are initialised in the
    // order of declaration.
    std::string eventsFile = ctx.dir().path().string() + "/events.jsonl";
};

TEST_F(BridgeTest, AnswersComeFromSettingsAndCallsReachTheEventStream) {
    ASSERT_TRUE(ctx.engine().events().Open(eventsFile));
    // The API level and the installed packages come from this component in the scene, so the
    // bridge is asked only after the load.
    ASSERT_TRUE(ctx.LoadScene("Boot", R"({"objects": [{"name": "SETTINGS", "components": [{"type": "Settings",
        "androidApiLevel": 25, "installedPackages": ["com.zorvane.app"]}]}]})"));
    AndroidBridge& b = ctx.engine().extension<AndroidBridge>();
    EXPECT_EQ(b.ApiLevel(), 25);
    EXPECT_NE(b.OperatingSystem().find("API-25"), std::string::npos);
    b.Vibrate(50);
    b.Vibrate({0, 50, 50, 50}, -1);
    // The bridge records which call was made, with the level beside it. It does not turn this call
    // into an older one at level 25.
    b.VibrateOneShot(100, -1);
    b.VibrateWaveform({0, 10}, 0);
    EXPECT_TRUE(b.IsPackageInstalled("com.zorvane.app"));
    EXPECT_FALSE(b.GetLaunchIntentForPackage("com.other.app"));
    auto intent = b.GetLaunchIntentForPackage("com.zorvane.app");
    // The intent is empty for a package that is not in the installed list, so it is checked before
    // it is dereferenced.
    ASSERT_TRUE(intent);
    b.StartActivity(*intent);
    EXPECT_TRUE(Application::OpenURL("https://example.com/store?id=com.zorvane.app&hl=en_US"));
    std::string ev = Events();
    for (const char* line :
         {R"("type":"vibrate","call":"vibrate","ms":50.0000,"amplitude":-1,"api":25})",
          R"("type":"vibrate","call":"vibrate pattern","pattern":"0,50,50,50","repeat":-1,"api":25})",
          R"("type":"vibrate","call":"createOneShot","ms":100.0000,"amplitude":-1,"api":25})",
          R"("type":"vibrate","call":"createWaveform","pattern":"0,10","repeat":0,"api":25})",
          R"("type":"activity","action":"android.intent.action.MAIN","package":"com.zorvane.app"})",
          R"("type":"url","url":"https://example.com/store?id=com.zorvane.app&hl=en_US"})"})
        EXPECT_NE(ev.find(line), std::string::npos) << line << "\n" << ev;
}

TEST_F(BridgeTest, OnlyWebAddressesAreOpened) {
    ASSERT_TRUE(ctx.engine().events().Open(eventsFile));
    // Covers wrong schemes, something that looks like a command-line option, addresses with an
    // empty host, and a space or line break inside an otherwise good address.
    for (const char* bad : {"file:///etc/passwd", "javascript:alert(1)", "-h", "https://", "https:///x",
                            "https://a b", "https://a\nb", "ftp://example.com"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(Application::OpenURL(bad));
    }
    EXPECT_TRUE(ctx.log().Contains(LogLevel::Error,
                                   "not opening \"file:///etc/passwd\": only http and https addresses are opened"));
    // Being refused must also leave no trace in the event stream, so nothing reading it would take
    // the address as opened.
    EXPECT_EQ(Events().find("\"type\":\"url\""), std::string::npos);
}

TEST(DeviceBinary, OptionsReachTheDevice) {
    using testing_support::Tennis;
    TempDir dir;
    // TENNIS_ASSETS is joined to the text before it by the compiler, so it has to be defined as a
    // string literal.
    std::string data = " --data-dir " + dir.path().string() + " --assets " TENNIS_ASSETS;
    auto r = Tennis("--headless --frames 1 --now 2026-02-14T10:00:00Z --region de --no-adv-id" + data);
    EXPECT_EQ(r.code, 0) << r.out;
    // The first entry spells out std::pair so that the element type can be deduced; the others
    // follow it. 30 February has the right shape but is no real date.
    for (auto [args, says] : {std::pair{"--headless --now 2026-02-30T00:00:00Z", "--now needs a UTC time"},
                              {"--headless --now", "--now needs a value"},
                              {"--headless --region USA", "--region needs a two-letter country code"}}) {
        SCOPED_TRACE(args);
        auto bad = Tennis(data + " " + args);
        // A bad option ends the program with code 2, and the reason is in its output.
        EXPECT_EQ(bad.code, 2);
        EXPECT_NE(bad.out.find(says), std::string::npos) << bad.out;
    }
}

}  // namespace
