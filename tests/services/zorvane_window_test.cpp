// The partner play-time window on ManagerZorvane, on a set wall clock.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/device/bridge.h"
#include "platform/device/clock.h"
#include "platform/kinds/ui.h"
#include "services/ads_fixture.h"

using persistence::ManagerSave;
using services::ManagerAds;
using services::ManagerZorvane;
using testing_support::AdsTest;

namespace {

constexpr long long kNow = 1771063200;  // 2026-02-14T10:00:00Z

// The tests follow one pattern: Saved writes the state of an earlier run, Launch reads it,
// currentTimer is put just short of a minute, and one Frame carries it over. That reaches a
// minute's end without simulating the 60 seconds before it.
class PlayTimeWindowTest : public AdsTest {
protected:
    void SetUp() override {
        AdsTest::SetUp();
        // The clock is set before the boot so that every launch check measures the window's age
        // from kNow and not from the machine's time.
        ctx.engine().extension<eng::WallClock>().Set(static_cast<double>(kNow));
        ASSERT_TRUE(ctx.engine().events().Open(events));
        BootWithInvitation();
        // This scene holds nothing but the ground, so an invitation seen after the switch must
        // belong to the manager kept from the boot.
        ctx.WriteScene("Match", R"({"objects": [{"name": "Ground"}]})");
    }
    // The boot's manager carries the invitation, as the shipped boot scene's does: it
    // lives for the whole run and shows over whatever scene is up.
    void BootWithInvitation() {
        Boot(R"("installedPackages": [])", false, R"(
            {"name": "ManagerZorvane", "components": [{"type": "DontDestroy"}, {"type": "ManagerZorvane",
                "popUp20Minutes": "ManagerZorvane/Canvas/Invitation"}],
             "children": [{"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
                {"name": "Invitation", "active": false, "components": [
                    {"type": "UIRect", "anchorMin": {"x": 0, "y": 0}, "anchorMax": {"x": 1, "y": 1}, "sizeDelta": {"x": 0, "y": 0}},
                    {"type": "LegacyAnimation", "clip": "Invite", "length": 0.5, "playAutomatically": false}],
                 "children": [{"name": "Download", "components": [
                    {"type": "UIRect", "sizeDelta": {"x": 200, "y": 100}},
                    {"type": "Image"},
                    {"type": "Button", "onClick": [{"target": "ManagerZorvane", "call": "ClickDownload"}]}]}]}]}]})");
    }
    // The saved window, as an earlier run left it.
    void Saved(int timer, long long reset) {
        ManagerSave::SetZorvane20Timer(timer);
        // The store takes the time as an int. The seconds used here fit: 1771063200 is below the
        // 32-bit limit of 2147483647.
        ManagerSave::SetZorvane20Reset(static_cast<int>(reset));
    }
    // The order counts. Init reads the saved window and sets the restriction, so Saved has to come
    // before Launch; the boot objects must be marked as kept before the scene changes, or the
    // manager would go with its scene. The step at the end lets the load take place.
    void Launch() {
        ManagerZorvane::Init();
        StartAdverts();
        KeepBootObjects();
        ctx.engine().LoadScene("Match");
        ctx.Step();
    }
    eng::SceneObject* Invitation() {
        return ctx.engine().FindObjectOfType<ManagerZorvane>()->popUp20Minutes.get();
    }
    // Analytics events logged so far, from the event stream.
    int Analytics(const std::string& name) {
        // The tag includes the quote that closes the name, so an event whose name merely begins
        // with the wanted text is not counted.
        std::string text = testing_support::Slurp(events), tag = "\"type\":\"analytics\",\"name\":\"" + name + "\"";
        int n = 0;
        for (auto at = text.find(tag); at != std::string::npos; at = text.find(tag, at + 1)) ++n;
        return n;
    }
    std::string events = (ctx.dir().path() / "events.jsonl").string();
    // One engine frame of `dt` seconds.
    void Frame(float dt) { ctx.engine().Frame(dt); }
};

TEST_F(PlayTimeWindowTest, TheTwentiethMinuteRestrictsTheUnitsAndInvitesOnlyPartnerUsers) {
    for (bool partner : {false, true}) {
        SCOPED_TRACE(partner ? "partner user" : "no partner id");
        if (partner) BecomePartnerUser();
        Saved(19, kNow - 100);
        Launch();
        ASSERT_FALSE(ManagerAds::isLimit);
        // 59.99 plus a frame of 0.02 s gives 60.01, which completes the minute: the saved counter
        // goes from 19 to 20. The timer is then exactly 0, so the surplus hundredth is dropped and
        // not carried over.
        ManagerZorvane::currentTimer = 59.99f;
        Frame(0.02f);
        EXPECT_EQ(ManagerSave::Zorvane20Timer(), 20);
        EXPECT_EQ(ManagerZorvane::currentTimer, 0.f);
        EXPECT_TRUE(ManagerAds::isLimit);
        EXPECT_TRUE(ctx.log().Contains("WATERFALL : RESTRICTED = TRUE"));
        EXPECT_EQ(Analytics("popup_20_show"), partner ? 1 : 0);
        EXPECT_EQ(Invitation()->activeSelf(), partner);
        ctx.Simulate(1.1);
        EXPECT_TRUE(network().Banners().at("bl").shown);
        // A minute later the counter stops at 21; nothing is shown again.
        ManagerZorvane::currentTimer = 59.99f;
        Frame(0.02f);
        EXPECT_EQ(ManagerSave::Zorvane20Timer(), 21);
        EXPECT_EQ(Analytics("popup_20_show"), partner ? 1 : 0);
        // Another full minute leaves the counter at 21. Since it does not move on or return to 20
        // within the window, the step from 19 to 20 that shows the invitation happens once per
        // window.
        ManagerZorvane::currentTimer = 59.99f;
        Frame(0.02f);
        EXPECT_EQ(ManagerSave::Zorvane20Timer(), 21);
        // Both rounds run in one fixture, so the second needs its own reset, clock and boot;
        // without them it would begin with the restriction already set.
        Reset();
        ctx.engine().extension<eng::WallClock>().Set(static_cast<double>(kNow));
        BootWithInvitation();
    }
}

TEST_F(PlayTimeWindowTest, MinutesCountScaledPlayTimeOnly) {
    Saved(3, kNow - 100);
    Launch();
    ManagerZorvane::currentTimer = 0.f;
    ctx.Simulate(59.5);
    EXPECT_EQ(ManagerSave::Zorvane20Timer(), 3);
    // 59.5 s and 1.0 s make 60.5 s, just past one whole minute, so the counter moves by one.
    ctx.Simulate(1.0);
    EXPECT_EQ(ManagerSave::Zorvane20Timer(), 4);
    eng::Time::SetTimeScale(0.f);  // paused: no play time
    ctx.Simulate(120.0);
    EXPECT_EQ(ManagerSave::Zorvane20Timer(), 4);
}

TEST_F(PlayTimeWindowTest, TheWindowResetsOnlyOnceMoreThanTwelveHoursHavePassed) {
    struct Case {
        long long age;
        bool resets;
    };
    // Twelve hours are 43200 s. At launch the window is 43199 or 43200 s old, neither of them more
    // than the limit, so both are kept. One second on they are 43200 and 43201, and only the
    // second is over.
    for (Case c : {Case{43200, false}, Case{43201, true}}) {
        SCOPED_TRACE(c.age);
        ctx.engine().extension<eng::WallClock>().Set(static_cast<double>(kNow));
        Saved(21, kNow - c.age + 1);  // one second younger at launch, so the launch keeps it
        Launch();
        EXPECT_EQ(ManagerSave::Zorvane20Timer(), 21);
        EXPECT_TRUE(ManagerAds::isLimit);
        ctx.engine().extension<eng::WallClock>().Set(static_cast<double>(kNow + 1));
        // The clock moving on does not reset anything by itself; the window's age is looked at
        // again when a minute of play is complete, so the timer is pushed over that edge.
        ManagerZorvane::currentTimer = 59.99f;
        Frame(0.02f);  // the next whole minute
        // After a reset the counter stands at 0 and not 1: the minute that found the window
        // expired is not counted in the new one.
        EXPECT_EQ(ManagerSave::Zorvane20Timer(), c.resets ? 0 : 21);
        EXPECT_EQ(ManagerSave::Zorvane20Reset(),
                  c.resets ? static_cast<int>(kNow + 1) : static_cast<int>(kNow - c.age + 1));
        // A reset lifts no restriction before the next launch.
        EXPECT_TRUE(ManagerAds::isLimit);
        Reset();
        BootWithInvitation();
    }
}

TEST_F(PlayTimeWindowTest, ALaunchAtTwentyOrMoreStartsRestricted) {
    for (int t : {19, 20, 21}) {
        SCOPED_TRACE(t);
        Saved(t, kNow - 100);
        ManagerZorvane::Init();
        // The restriction follows from the saved counter alone, right in Init and before adverts
        // are started, so a player who used up the minutes stays restricted after a restart.
        EXPECT_EQ(ManagerAds::isLimit, t >= 20);
        EXPECT_TRUE(ManagerZorvane::isInit);
        EXPECT_FALSE(ManagerZorvane::hasRecievedID);
    }
}

TEST_F(PlayTimeWindowTest, AFreshInstallStartsItsWindowAtItsFirstStart) {
    // No "ZorvReset" yet (0): the launch's window check opens the window now.
    ManagerZorvane::Init();
    // A start time of 0 makes the window look kNow seconds old, far beyond 43200, so a fresh
    // install takes the same path as an expired window.
    EXPECT_EQ(ManagerSave::Zorvane20Reset(), static_cast<int>(kNow));
    EXPECT_EQ(ManagerSave::Zorvane20Timer(), 0);
    EXPECT_FALSE(ManagerAds::isLimit);
    // Read back from the preference store.
    EXPECT_NE(ctx.engine().prefs().GetString("Vellum").find("ZorvReset::" + std::to_string(kNow)), std::string::npos);
}

TEST_F(PlayTimeWindowTest, TheDownloadButtonOpensThePartnerAppOrItsStorePage) {
    BecomePartnerUser();
    Saved(19, kNow - 100);
    Launch();
    ManagerZorvane::currentTimer = 59.99f;
    Frame(0.02f);
    ASSERT_TRUE(Invitation()->activeSelf());
    // The tap is scripted from the current frame f: down at f + 1 and up at f + 2, at the middle
    // of the button. Three steps cover both and leave one frame for the click's effects. Frame
    // numbers and position are worked out anew for each tap.
    auto tap = [&] {
        eng::Rect r = ctx.engine().Find("ManagerZorvane/Canvas/Invitation/Download")->GetComponent<eng::UIRect>()->ScreenRect();
        long long f = ctx.engine().time().frameCount;
        char script[256];
        std::snprintf(script, sizeof script, "{\"frame\": %lld, \"down\": [%g, %g]}\n{\"frame\": %lld, \"up\": [%g, %g]}\n",
                      f + 1, r.x + r.width / 2, r.y + r.height / 2, f + 2, r.x + r.width / 2, r.y + r.height / 2);
        Script(script);
        ctx.Step(3);
    };
    tap();  // not installed: the store page
    EXPECT_EQ(Analytics("popup_20_clicked"), 1);
    ctx.engine().extension<eng::AndroidBridge>().SetInstalledPackages({"com.zorvane.app"});
    tap();  // installed: the app itself
    // The stream is read once after both taps. It still holds the first tap's events, hence both
    // the store address and the app start are found in it and the click count is 2.
    std::string ev = testing_support::Slurp(events);
    EXPECT_NE(ev.find(R"("type":"url","url":"https://play.google.com/store/apps/details?id=com.zorvane.app&hl=en_US")"),
              std::string::npos)
        << ev;
    EXPECT_NE(ev.find(R"("type":"activity","action":"android.intent.action.MAIN","package":"com.zorvane.app")"),
              std::string::npos);
    EXPECT_EQ(Analytics("popup_20_clicked"), 2);
}

}  // namespace
