// The coffee break and the rewarded-coin panel, with the shipped advert panels.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/kinds/ui.h"
#include "services/ads_fixture.h"

using services::CoffeeBreak;
using services::ManagerAds;
using testing_support::AdsTest;

namespace {

// Drives the coffee break and the rewarded-coin panel through the static ManagerAds calls,
// scripted taps and simulated frames, then checks the log, panel state, time scale, stored
// diamonds and advert network. SetUp boots the scene and starts the adverts, so a test begins with
// adverts loaded and must use one up before it can see a failed load. ManagerAds keeps its call
// count, timer and started flag as static state, which the tests set or read directly. A break or
// an open reward panel holds the time scale at 0, and closing it must bring back 1.
class CoffeeBreakTest : public AdsTest {
protected:
    void SetUp() override {
        AdsTest::SetUp();
        // Adverts that close themselves do so after 0.5 seconds; the timeline of the paused break
        // below is built on this value.
        Boot(R"("localAdCloseSeconds": 0.5)", true);
        StartAdverts();
    }
    eng::SceneObject* Panel() {
        // The panel is found by its place in the hierarchy, because the component's own
        // menuCoffeeBreak field is not set in the scene. Reordering the children of "ParentBanner"
        // would make index 3 pick another object.
        eng::Transform* parent = &ctx.engine().FindObjectOfType<CoffeeBreak>()->gameObject().transform();
        return &parent->parent()->Find("ParentBanner")->GetChild(3)->gameObject();
    }
    // A tap on `path` (by default in its middle), through the input script and the UI hit test.
    void Tap(const std::string& path, float fx = 0.5f, float fy = 0.5f) {
        eng::SceneObject* o = ctx.engine().Find(path);
        ASSERT_NE(o, nullptr) << path;
        eng::Rect r = o->GetComponent<eng::UIRect>()->ScreenRect();
        float x = r.x + r.width * fx, y = r.y + r.height * fy;
        // The script needs frame numbers still to come: at frame 100 the finger goes down in 101
        // and up in 102, and the three steps below carry the engine past both.
        long long f = ctx.engine().time().frameCount;
        char script[256];
        std::snprintf(script, sizeof script,
                      "{\"frame\": %lld, \"down\": [%g, %g]}\n{\"frame\": %lld, \"up\": [%g, %g]}\n", f + 1, x, y,
                      f + 2, x, y);
        Script(script);
        ctx.Step(3);
    }
    void OpenRewardPanel() {
        // Scene wiring opens the panel over a paused game.
        eng::Time::SetTimeScale(0.f);
        // The panel is closed at this point, so the search has to include inactive objects. Two
        // parents up from the button, past the card, is RewardCoinMenu itself.
        ctx.engine().FindObjectOfType<services::SelfRewardButton>(true)->gameObject().transform().parent()->parent()
            ->gameObject().SetActive(true);
        ASSERT_NE(ctx.engine().Find("RewardCoinMenu"), nullptr);
    }
    // Leaves the count at 6 with the game started, so the caller's next TryShowCoffeeBreak is the
    // seventh. The timer is set after the loop, so the six counting calls do not run with the
    // value meant for the seventh.
    void Ready7thCall() {
        ManagerAds::GameStart();
        for (int i = 0; i < 6; ++i) ManagerAds::TryShowCoffeeBreak();
        ManagerAds::interTimer = 50.f;
    }
};

TEST_F(CoffeeBreakTest, NoPartnerIdRunsOnlyThePopupRule) {
    // Ten calls are more than the seven that suffice for a partner user, so a count still at 0
    // shows that these calls are not counted at all.
    for (int i = 0; i < 10; ++i) ManagerAds::TryShowCoffeeBreak();
    EXPECT_EQ(ManagerAds::ActionCount, 0);
    EXPECT_FALSE(ManagerAds::isGameStarted);
    EXPECT_EQ(ManagerAds::popupActionCount, 0);
    EXPECT_FALSE(ctx.log().Contains("Coffee Break Appelé avant le Game Start"));
    EXPECT_FALSE(Panel()->activeSelf());
}

TEST_F(CoffeeBreakTest, BeforeGameStartTheRuleStartsTheGame) {
    BecomePartnerUser();
    ManagerAds::TryShowCoffeeBreak();
    EXPECT_TRUE(ctx.log().Contains("Coffee Break Appelé avant le Game Start"));
    EXPECT_TRUE(ManagerAds::isGameStarted);
    EXPECT_EQ(ManagerAds::ActionCount, 0);
}

TEST_F(CoffeeBreakTest, TheSeventhCallWithTheTimerDueStartsAPausedBreak) {
    BecomePartnerUser();
    Ready7thCall();
    EXPECT_EQ(ManagerAds::ActionCount, 6);
    EXPECT_FALSE(Panel()->activeSelf());
    // The refused call must leave the count standing: the eighth call succeeds as soon as the
    // timer is due, without six new calls first.
    ManagerAds::interTimer = 44.f;  // the seventh call, but too soon
    ManagerAds::TryShowCoffeeBreak();
    EXPECT_FALSE(Panel()->activeSelf());
    ManagerAds::interTimer = 50.f;  // the eighth goes on too
    ManagerAds::TryShowCoffeeBreak();
    EXPECT_TRUE(ctx.log().Contains("WATERFALL: CALL COFFEE UNRESTRICTED"));
    // The fourth child of "ParentBanner" stands in for the unset panel.
    EXPECT_EQ(ctx.engine().FindObjectOfType<CoffeeBreak>()->menuCoffeeBreak.get(), Panel());
    EXPECT_TRUE(Panel()->activeSelf());
    EXPECT_EQ(eng::Time::timeScale(), 0.f);

    const double start = eng::Time::realtimeSinceStartup();
    // The value -1 means the request was not seen. If three seconds pass without the log line it
    // stays negative and the check after the loop fails, so the loop cannot hang.
    double requested = -1;
    while (requested < 0 && eng::Time::realtimeSinceStartup() - start < 3.0) {
        ctx.Step();
        if (ctx.log().Contains("IS INTERSTITIAL OK")) requested = eng::Time::realtimeSinceStartup() - start;
    }
    EXPECT_NEAR(requested, 1.0, 1e-6);  // a second of real time, the game standing still
    EXPECT_TRUE(ctx.log().Contains("WATERFALL: DISPLAY UNRESTRICTED INTER AD"));
    // Showing the advert resets both the count and the timer, so the next break has to be earned
    // from the beginning.
    EXPECT_EQ(ManagerAds::ActionCount, 0);
    EXPECT_EQ(ManagerAds::interTimer, 0.f);
    EXPECT_TRUE(ctx.engine().suspended());

    ctx.Simulate(0.9);  // the advert closes itself after half a second; still the break
    EXPECT_FALSE(ctx.engine().suspended());
    EXPECT_EQ(eng::Time::timeScale(), 0.f);
    EXPECT_TRUE(Panel()->activeSelf());
    // Measured from the start of the break, the advert opens at 1.0 and closes at about 1.5. The
    // previous step ended near 1.9, still paused, and this one reaches about 2.05.
    ctx.Simulate(0.15);  // two seconds after the start
    EXPECT_EQ(eng::Time::timeScale(), 1.f);
    EXPECT_FALSE(Panel()->activeSelf());
}

TEST_F(CoffeeBreakTest, NoReadyInterstitialNoBreak) {
    BecomePartnerUser();
    network().Configure({{{"i", 0.f, 0.f}}, 5.f, 0.5f});
    ManagerAds::ShowInterstitial();  // uses the loaded one; the reload fails
    ctx.Simulate(1.0);
    ASSERT_FALSE(ManagerAds::IsInterstitialReady());
    Ready7thCall();
    // The count and the timer both allow a break here, which leaves the missing interstitial as
    // the only reason for refusal.
    ManagerAds::TryShowCoffeeBreak();
    EXPECT_FALSE(ctx.log().Contains("WATERFALL: CALL COFFEE UNRESTRICTED"));
    EXPECT_FALSE(Panel()->activeSelf());
}

TEST_F(CoffeeBreakTest, AWatchedRewardGivesTwentyDiamondsAndClosesThePanel) {
    struct Case {
        bool hadKey;
        int before, after;
    };
    // A missing key counts as 0, so its reward gives 20, while 130 becomes 150. The missing-key
    // case runs last, which is why the store on disk is expected to hold 20.
    for (Case c : {Case{true, 130, 150}, Case{false, 0, 20}}) {
        if (c.hadKey)
            ctx.engine().prefs().SetInt("Diamonds", c.before);
        else
            ctx.engine().prefs().DeleteKey("Diamonds");
        OpenRewardPanel();
        Tap("Advert panels/RewardCoinMenu/Reward card/Reward button");
        ASSERT_TRUE(network().Shown().has_value());
        ctx.Simulate(5.2);  // the countdown; a rewarded advert closing itself runs to its end
        EXPECT_EQ(ctx.engine().prefs().GetInt("Diamonds", -1), c.after);
        EXPECT_EQ(ctx.engine().Find("RewardCoinMenu"), nullptr);
        EXPECT_EQ(eng::Time::timeScale(), 1.f);
        ctx.Simulate(1.1);  // the next rewarded advert loads
    }
    // Read back from the store on disk.
    ctx.engine().prefs().Close();
    // A second store object opens the file, so the value must really have been written and not
    // just held in the engine's memory.
    eng::PreferenceStore again;
    again.Open((ctx.dir().path() / "prefs.db").string());
    EXPECT_EQ(again.GetInt("Diamonds", -1), 20);
}

TEST_F(CoffeeBreakTest, ARewardClosedEarlyGrantsNothingAndThePanelStays) {
    ctx.engine().prefs().SetInt("Diamonds", 130);
    network().Configure({{}, 5.f, 0.f});
    OpenRewardPanel();
    Tap("Advert panels/RewardCoinMenu/Reward card/Reward button");
    ASSERT_TRUE(network().Shown().has_value());
    long long f = ctx.engine().time().frameCount;
    Script("{\"frame\": " + std::to_string(f + 60) + ", \"advert\": \"close\"}\n");
    // Two seconds are less than the five-second countdown, so the advert is gone because of the
    // scripted close and not because it ran out.
    ctx.Simulate(2.0);
    EXPECT_FALSE(network().Shown().has_value());
    EXPECT_EQ(ctx.engine().prefs().GetInt("Diamonds"), 130);
    EXPECT_NE(ctx.engine().Find("RewardCoinMenu"), nullptr);
    EXPECT_EQ(eng::Time::timeScale(), 0.f);
}

TEST_F(CoffeeBreakTest, TappingTheBackgroundClosesWithoutAGrant) {
    ctx.engine().prefs().SetInt("Diamonds", 130);
    OpenRewardPanel();
    Tap("Advert panels/RewardCoinMenu/Reward background", 0.5f, 0.95f);  // above the card
    EXPECT_EQ(ctx.engine().Find("RewardCoinMenu"), nullptr);
    EXPECT_EQ(eng::Time::timeScale(), 1.f);
    EXPECT_FALSE(network().Shown().has_value());
    EXPECT_EQ(ctx.engine().prefs().GetInt("Diamonds"), 130);
}

TEST_F(CoffeeBreakTest, NoRewardedAdvertReadyLeavesThePanelOpen) {
    network().Configure({{{"r", 0.f, 0.f}}, 5.f, 0.5f});
    ManagerAds::ShowRewardedAd(nullptr);  // uses the loaded one; the reload fails
    // Six seconds outlast the countdown of the advert just shown and leave time for the reload to
    // fail.
    ctx.Simulate(6.0);
    ASSERT_FALSE(ManagerAds::IsRewardedReady());
    OpenRewardPanel();
    Tap("Advert panels/RewardCoinMenu/Reward card/Reward button");
    EXPECT_FALSE(network().Shown().has_value());
    EXPECT_NE(ctx.engine().Find("RewardCoinMenu"), nullptr);
    EXPECT_EQ(eng::Time::timeScale(), 0.f);
}

}  // namespace
