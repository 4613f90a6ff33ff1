// The advert orchestrator over the local ad network.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/device/device.h"
#include "platform/kinds/ui.h"
#include "services/ads_fixture.h"

using services::ManagerAds;
using testing_support::AdsTest;

namespace {

// Interstitials fail at once; the rewarded advert takes its time, so no success resets the count.
const char* kInterFails = R"("localAdUnits": [{"unit": "i", "loadSeconds": 0, "fillChance": 0},
                                              {"unit": "r", "loadSeconds": 1000}])";

// Turns n times into n - 1 differences: 1, 3, 7 gives 2, 4. An empty list or a single time gives
// an empty result, since the loop starts at the second entry.
std::vector<double> Gaps(const std::vector<double>& times) {
    std::vector<double> out;
    for (std::size_t i = 1; i < times.size(); ++i) out.push_back(times[i] - times[i - 1]);
    return out;
}

TEST_F(AdsTest, InitRecordsKeyUserAndConsentAndLoadsEveryFormat) {
    Boot();
    // The argument is the user's consent, checked below through the network. Init creates the
    // ManagerAds object under "Managers", so the scene must be loaded first.
    ManagerAds::Init(false);
    ASSERT_NE(ManagerAds::instance.get(), nullptr);
    const eng::SceneObject& o = ManagerAds::instance->gameObject();
    EXPECT_EQ(o.name(), "ManagerAds");
    ASSERT_NE(o.transform().parent(), nullptr);
    EXPECT_EQ(o.transform().parent()->gameObject().name(), "Managers");
    EXPECT_EQ(network().sdkKey(), "key-1");
    // No partner id saved: the device's own.
    const std::string device = ctx.engine().extension<eng::Device>().UniqueDeviceId();
    // Without this check, two empty strings would satisfy the comparison that follows.
    EXPECT_FALSE(device.empty());
    EXPECT_EQ(network().userId(), device);
    EXPECT_TRUE(ctx.log().Contains("USER ID: " + device));
    EXPECT_EQ(network().userConsent(), false);
    // The units are registered as banner, interstitial and rewarded, first the normal three and
    // then the restricted three.
    EXPECT_EQ(network().adUnits(), (std::vector<std::string>{"b", "i", "r", "bl", "il", "rl"}));

    ctx.Simulate(1.1);  // loads take a second by default
    EXPECT_TRUE(ctx.log().Contains("WATERFALL: LOADING UNRESTRICTED BANNER"));
    EXPECT_TRUE(ctx.log().Contains("WATERFALL: SHOWING UNRESTRICTED BANNER"));
    EXPECT_TRUE(ManagerAds::IsInterstitialReady());
    EXPECT_TRUE(ManagerAds::IsRewardedReady());
    ASSERT_EQ(network().Banners().count("b"), 1u);
    const auto& banner = network().Banners().at("b");
    // The banner is shown without a further call once its load succeeds; interstitial and rewarded
    // adverts just become ready and wait to be asked for.
    EXPECT_TRUE(banner.shown && banner.loaded);
    EXPECT_EQ(banner.background, eng::Color(1.f, 1.f, 1.f, 1.f));
    eng::Rect strip = network().BannerRect(banner);
    EXPECT_EQ(strip.y, 0.f);
    EXPECT_EQ(strip.width, static_cast<float>(ctx.engine().screenWidth()));

    // A second Init (consent applied again) replaces the object and takes the saved partner id.
    BecomePartnerUser();
    // Timer and counter are given non-zero values so that their reset by the second Init can be
    // seen.
    ManagerAds::interTimer = 12.f;
    ManagerAds::ActionCount = 3;
    ManagerAds::Init(true);
    // One frame passes before the count, which must find the new object alone and not the replaced
    // one beside it.
    ctx.Step();
    EXPECT_EQ(ctx.engine().FindObjectsOfType<ManagerAds>().size(), 1u);
    EXPECT_EQ(network().userId(), "4711");
    EXPECT_EQ(ManagerAds::interTimer, 0.f);
    EXPECT_EQ(ManagerAds::ActionCount, 0);
}

TEST_F(AdsTest, FailedLoadsBackOffDoublingToSixtyFourSecondsAndAnySuccessStartsAgain) {
    Boot(kInterFails);
    StartAdverts(0.1);
    // The waits add up to 190 s, and the extra half second leaves room for the single frames lost
    // at each failure. That makes eight loads and so seven gaps, the last two showing that the
    // wait stops growing at 64 s.
    ctx.Simulate(2 + 4 + 8 + 16 + 32 + 64 + 64 + 0.5);
    const std::string load = "WATERFALL: LOADING UNRESTRICTED INTER AD";
    std::vector<double> gaps = Gaps(timed.TimesOf(load));
    // Each failure comes a frame after its load.
    const std::vector<double> expected{2, 4, 8, 16, 32, 64, 64};
    ASSERT_EQ(gaps.size(), expected.size());
    // A gap is the wait plus one frame, so the first is about 2.0167 s. The tolerance of a
    // millisecond is far smaller than a frame.
    for (std::size_t i = 0; i < gaps.size(); ++i) EXPECT_NEAR(gaps[i], expected[i] + 1.0 / 60, 1e-3) << i;

    // A rewarded advert loads: the shared counter starts again, so the next
    // interstitial retry comes after 2 s.
    network().Configure({{{"i", 0.f, 0.f}, {"r", 0.f, 1.f}}, 5.f, 6.f});
    // The network has just been told to fill rewarded requests at once while interstitials go on
    // failing, so this success is what sets the counter back to 0.
    ManagerAds::LoadRewardedAd();
    ctx.Step(2);
    EXPECT_EQ(ManagerAds::retryAttempt, 0);
    // Earlier load lines are dropped so that the search below counts new ones.
    timed.lines.clear();
    // The 64 s retry already scheduled, then the sequence from the start.
    for (int frame = 0; frame < 70 * 60 && timed.TimesOf(load).size() < 2; ++frame) ctx.Step();
    std::vector<double> after = Gaps(timed.TimesOf(load));
    ASSERT_EQ(after.size(), 1u);
    EXPECT_NEAR(after[0], 2.0 + 1.0 / 60, 1e-3);
}

TEST_F(AdsTest, InterstitialAndRewardedFailuresShareOneCounter) {
    Boot(R"("localAdUnits": [{"unit": "i", "loadSeconds": 0, "fillChance": 0},
                             {"unit": "r", "loadSeconds": 0, "fillChance": 0}])");
    StartAdverts(0.1);  // both fail in that order: retries in 2 and 4 s
    // This is the moment of the first rewarded load, which the retries below are measured from. If
    // the line was not logged, at(0) throws.
    double start = timed.TimesOf("WATERFALL: LOADING UNRESTRICTED RW AD").at(0);
    ctx.Simulate(4.1);
    std::vector<double> inter = timed.TimesOf("WATERFALL: LOADING UNRESTRICTED INTER AD");
    std::vector<double> rw = timed.TimesOf("WATERFALL: LOADING UNRESTRICTED RW AD");
    // Two lines each: the first load and one retry. The interstitial fails again at about 2 s as
    // the third failure in the shared count, so its next try is 8 s away, outside this window.
    ASSERT_EQ(inter.size(), 2u);
    ASSERT_EQ(rw.size(), 2u);
    EXPECT_NEAR(inter[1] - start, 2.0 + 1.0 / 60, 1e-3);
    // The rewarded failure came second and therefore waits 4 s. With a counter of its own it would
    // have retried after 2 s, like the interstitial.
    EXPECT_NEAR(rw[1] - start, 4.0 + 1.0 / 60, 1e-3);
}

TEST_F(AdsTest, RestrictedUnitsWithNoIdsReloadTheNormalOnesAndOnlyTheBannerTurnsGrey) {
    Boot(R"("adsBANNER_LIMIT_ID": "", "adsINTER_LIMIT_ID": "", "adsRW_LIMIT_ID": "")");
    StartAdverts();
    // The switch sets isLimit and asks for all three formats again at once. With the restricted
    // ids empty, the requests go to the normal units.
    ManagerAds::SetRestrictedWaterfall();
    EXPECT_TRUE(ctx.log().Contains("WATERFALL : RESTRICTED = TRUE"));
    EXPECT_TRUE(ManagerAds::isLimit);
    EXPECT_TRUE(ctx.log().Contains("WATERFALL: LOADING RESTRICTED BANNER"));
    EXPECT_TRUE(ctx.log().Contains("WATERFALL: LOADING RESTRICTED INTER AD"));
    EXPECT_TRUE(ctx.log().Contains("WATERFALL: LOADING RESTRICTED RW AD"));
    ctx.Simulate(1.1);
    // A single banner remains, under the normal unit: the reload takes the place of the white one
    // and does not add a second. Grey is the sign that restricted mode asked for it.
    ASSERT_EQ(network().Banners().size(), 1u);
    const auto& banner = network().Banners().begin()->second;
    EXPECT_EQ(banner.unit, "b");
    EXPECT_EQ(banner.background, eng::Color(0.5f, 0.5f, 0.5f, 1.f));
    EXPECT_TRUE(banner.shown);
    EXPECT_TRUE(network().IsInterstitialReady("i"));
    EXPECT_TRUE(ManagerAds::IsInterstitialReady());

    // Going back also reloads the banner, so its white background is checked after the default
    // one-second load has had time to finish.
    ManagerAds::UnRestrictWaterFall();
    EXPECT_TRUE(ctx.log().Contains("WATERFALL : RESTRICTED = FALSE"));
    ctx.Simulate(1.1);
    EXPECT_EQ(network().Banners().at("b").background, eng::Color(1.f, 1.f, 1.f, 1.f));
}

TEST_F(AdsTest, RestrictedModeShowsOnlyRestrictedUnits) {
    Boot(R"("localAdUnits": [{"unit": "il", "fillChance": 0}])");
    StartAdverts();
    ManagerAds::SetRestrictedWaterfall();
    ctx.Simulate(1.1);
    EXPECT_EQ(network().Banners().count("b"), 0u);  // both banners went, the restricted one came
    EXPECT_TRUE(network().Banners().at("bl").shown);
    EXPECT_TRUE(network().IsInterstitialReady("i"));  // loaded before the switch
    // Readiness is asked of the unit for the current mode. The normal interstitial is loaded, but
    // the restricted one had no fill, so the answer is no.
    EXPECT_FALSE(ManagerAds::IsInterstitialReady());
    ManagerAds::ShowInterstitial();
    // This line is logged even though no advert comes up, so it shows that the call was made and
    // not that anything was displayed.
    EXPECT_TRUE(ctx.log().Contains("IS INTERSTITIAL OK"));
    EXPECT_FALSE(network().Shown().has_value());
    ManagerAds::ShowRewardedAd([] {});
    EXPECT_TRUE(ctx.log().Contains("WATERFALL: DISPLAY RESTRICTED RW AD"));
    ASSERT_TRUE(network().Shown().has_value());
    // The restricted rewarded unit was not given a failing setting, so it loaded after the switch
    // and can be shown.
    EXPECT_EQ(network().Shown()->unit, "rl");
}

TEST_F(AdsTest, ServiceCallsBeforeInitAreIgnored) {
    Boot();
    ManagerAds::SetRestrictedWaterfall();  // the play-time window does this during boot
    ManagerAds::ShowInterstitial();
    // The action fails the test if it runs, and the two simulated seconds after it would catch a
    // late reward as well as an immediate one.
    ManagerAds::ShowRewardedAd([] { FAIL() << "no advert, no reward"; });
    ctx.Simulate(2.0);
    EXPECT_TRUE(network().Banners().empty());
    EXPECT_FALSE(network().Shown().has_value());
    // The switch to restricted mode does request its units, and it is the local network that turns
    // the requests down until it is initialised.
    EXPECT_TRUE(ctx.log().Contains("ad network: interstitial load \"il\" before the network is initialised, ignored"));
}

TEST_F(AdsTest, GameStartPushesTheTimerBackByTenSeconds) {
    Boot();
    StartAdverts();
    ManagerAds::GameStart();
    EXPECT_TRUE(ManagerAds::isGameStarted);
    EXPECT_EQ(ManagerAds::interTimer, 0.f);
    struct Case {
        float before, after;
    };
    // Ten seconds are taken off, but the timer stops at 0: 25 becomes 15, 7 becomes 0 and not -3,
    // and 10 lands exactly on 0.
    for (Case c : {Case{25.f, 15.f}, Case{7.f, 0.f}, Case{10.f, 0.f}}) {
        ManagerAds::interTimer = c.before;
        // The action count is raised again for each case to show that GameStart clears it whatever
        // the timer held.
        ManagerAds::ActionCount = 4;
        ManagerAds::GameStart();
        EXPECT_EQ(ManagerAds::interTimer, c.after) << c.before;
        EXPECT_EQ(ManagerAds::ActionCount, 0);
    }
    // The timer grows with scaled play time once the game has started, not while paused.
    ManagerAds::interTimer = 0.f;
    ctx.Simulate(1.0);
    EXPECT_NEAR(ManagerAds::interTimer, 1.0, 0.02);
    // With the time scale at 0 the frames go on running, but scaled time stands still and so does
    // the timer.
    eng::Time::SetTimeScale(0.f);
    ctx.Simulate(1.0);
    EXPECT_NEAR(ManagerAds::interTimer, 1.0, 0.02);
}

TEST_F(AdsTest, TryShowInterstitialWaitsForGameStartAndTheTimer) {
    Boot();
    StartAdverts();
    ctx.Simulate(1.0);
    // A call before the game has started does the work of GameStart and shows nothing, although an
    // interstitial is loaded.
    ManagerAds::TryShowInterstitial();
    EXPECT_TRUE(ctx.log().Contains("Coffee Break Appelé avant le Game Start"));
    EXPECT_TRUE(ManagerAds::isGameStarted);
    EXPECT_EQ(ManagerAds::interTimer, 0.f);
    EXPECT_FALSE(ctx.log().Contains("IS INTERSTITIAL OK"));

    // The limit is 45 s and includes its end: 44.9 shows nothing and exactly 45 does.
    ManagerAds::interTimer = 44.9f;
    ManagerAds::TryShowInterstitial();
    EXPECT_FALSE(network().Shown().has_value());
    ManagerAds::interTimer = 45.f;
    ManagerAds::TryShowInterstitial();
    EXPECT_TRUE(ctx.log().Contains("WATERFALL: DISPLAY UNRESTRICTED INTER AD"));
    EXPECT_TRUE(network().Shown().has_value());
    EXPECT_EQ(ManagerAds::interTimer, 0.f);  // a display resets the timer
}

TEST_F(AdsTest, TryShowPopupPingsOnTheSecondCallAfterThirtySeconds) {
    Boot();
    StartAdverts();
    // No partner id is saved yet, so these two calls must leave the count at 0. Otherwise they
    // would count towards the first ping below.
    ManagerAds::TryShowPopup();
    ManagerAds::TryShowPopup();
    EXPECT_EQ(ManagerAds::popupActionCount, 0);  // not a partner user: nothing counts
    BecomePartnerUser();
    // The timer is set to 0 here so that the 29 s run from a known start.
    ManagerAds::apiTimer = 0.f;
    ctx.Simulate(29.0);
    ManagerAds::TryShowPopup();
    ManagerAds::TryShowPopup();  // second call, but only 29 s
    // Reading the pings steps two frames, so the timer stands at about 29.03 s afterwards and the
    // next 1.1 s take it past 30.
    EXPECT_EQ(Pings(), 0);
    ctx.Simulate(1.1);
    ManagerAds::TryShowPopup();  // third call, 30.1 s
    // The ping clears both the call count and the timer, so the next one again needs two calls and
    // the full wait.
    EXPECT_EQ(ManagerAds::popupActionCount, 0);
    EXPECT_EQ(ManagerAds::apiTimer, 0.f);
    EXPECT_EQ(Pings(), 1);
    // Time alone is not enough: after 40 s the first call still sends nothing, and the second one
    // does.
    ctx.Simulate(40.0);
    ManagerAds::TryShowPopup();  // the first call after a ping never pings
    EXPECT_EQ(Pings(), 1);
    ManagerAds::TryShowPopup();
    EXPECT_EQ(Pings(), 2);
}

TEST_F(AdsTest, FocusRegainedAfterMoreThanThirtySecondsPausesWithThePanel) {
    Boot();
    StartAdverts();
    ctx.Simulate(1.1);  // the advert flag clears a second after the first loads
    ASSERT_FALSE(shell::Loader::isAds);
    // The script's frame numbers are counted from here, so the three events fall on the three
    // single steps below, one each.
    long long f = ctx.engine().time().frameCount;
    Script("{\"frame\": " + std::to_string(f + 1) + ", \"focus\": false}\n{\"frame\": " + std::to_string(f + 2) +
           ", \"focus\": true}\n{\"frame\": " + std::to_string(f + 3) + ", \"focus\": true}\n");
    // The timer is set by hand before each step to place the focus event exactly at the limit or
    // just beyond it. This works because focus is handled before the frame's own tick is added.
    ManagerAds::appResumeTimer = 30.f;
    ctx.Step();  // focus lost: nothing
    ManagerAds::appResumeTimer = 30.f;
    ctx.Step();  // regained at exactly 30 s
    EXPECT_TRUE(ctx.log().Contains("30.00"));
    EXPECT_FALSE(resumePanel()->activeSelf());
    EXPECT_EQ(eng::Time::timeScale(), 1.f);

    // The limit itself does not count: 30 left the panel closed, and 30.1 opens it and stops time.
    ManagerAds::appResumeTimer = 30.1f;
    ctx.Step();
    EXPECT_TRUE(resumePanel()->activeSelf());
    EXPECT_EQ(eng::Time::timeScale(), 0.f);
    EXPECT_LT(ManagerAds::appResumeTimer, 0.02f);  // restarted, then this frame's tick
    EXPECT_TRUE(ctx.log().Contains("Ads On App Resume: False"));
}

TEST_F(AdsTest, ComingBackFromAnInterstitialIsNoReturnToTheApp) {
    Boot(R"("localAdCloseSeconds": 2)");
    StartAdverts();
    // After 31 s the resume timer is past its limit, so the return of focus after the advert would
    // open the panel if it were taken for a return to the app.
    ctx.Simulate(31.0);
    ASSERT_GT(ManagerAds::appResumeTimer, 30.f);
    ManagerAds::ShowInterstitial();
    // While an interstitial is up the engine is suspended. Simulated seconds still pass for the
    // advert, which closes after 2 s, but game time does not move.
    ASSERT_TRUE(ctx.engine().suspended());
    const double gameTime = ctx.engine().time().time;
    ctx.Simulate(1.0);
    EXPECT_EQ(ctx.engine().time().time, gameTime);  // the advert holds the game
    ctx.Simulate(1.1);                               // it closes itself: focus lost and regained
    EXPECT_FALSE(ctx.engine().suspended());
    EXPECT_FALSE(resumePanel()->activeSelf());
    EXPECT_EQ(eng::Time::timeScale(), 1.f);
    EXPECT_TRUE(ctx.log().Contains("WATERFALL: LOADING UNRESTRICTED INTER AD"));
}

TEST_F(AdsTest, WithoutAResumePanelTheRuleIsOff) {
    Boot();
    // The flag is cleared after Boot, because the loader in the scene deals with its resume panel
    // while loading. With the flag off, regained focus is just logged.
    shell::Loader::isAppResume = false;
    StartAdverts();
    ctx.engine().QueueFocus(true);
    ctx.Step();
    EXPECT_TRUE(ctx.log().Contains("App Resume not Enabled"));
}

TEST_F(AdsTest, RewardWithNoActionOnlyPingsAndALaterRequestReplacesTheAction) {
    Boot();
    StartAdverts();
    // A reward with no stored action: the partner ping only.
    ManagerAds::ShowRewardedAd(nullptr);
    ctx.Simulate(6.1);  // countdown 5 s, closes itself at 6 s
    EXPECT_EQ(Pings(), 1);
    EXPECT_FALSE(ManagerAds::rewardedAction);

    // Two requests before a reward: only the second action runs.
    ctx.Simulate(1.1);
    ASSERT_TRUE(ManagerAds::IsRewardedReady());
    std::vector<int> ran;
    ManagerAds::ShowRewardedAd([&] { ran.push_back(1); });
    // A request stores its action even when no advert is ready. The advert already showing
    // therefore pays out the second action, and the first is lost.
    ManagerAds::ShowRewardedAd([&] { ran.push_back(2); });  // none ready now: only replaces the action
    ctx.Simulate(6.1);
    EXPECT_EQ(ran, std::vector<int>{2});
    // The network's count runs on from the first part, so 2 means one ping per reward and none for
    // the extra request.
    EXPECT_EQ(Pings(), 2);
}

TEST_F(AdsTest, ARewardedAdvertClosedBeforeItsRewardGrantsNothing) {
    Boot(R"("localAdCloseSeconds": 0)");
    StartAdverts();
    int granted = 0;
    ManagerAds::ShowRewardedAd([&] { ++granted; });
    ASSERT_TRUE(network().Shown().has_value());
    // The close control is in the top-right corner; a tap there closes the advert.
    eng::Rect close = network().CloseRect();
    float x = close.x + close.width / 2, y = close.y + close.height / 2;
    long long f = ctx.engine().time().frameCount;
    char script[256];
    // Press and release come 60 and 62 frames from now. At 60 frames a second that is about one
    // second in, well before the 5 s countdown has earned the reward.
    std::snprintf(script, sizeof script, "{\"frame\": %lld, \"down\": [%g, %g]}\n{\"frame\": %lld, \"up\": [%g, %g]}\n",
                  f + 60, x, y, f + 62, x, y);
    Script(script);
    ctx.Simulate(2.0);
    EXPECT_FALSE(network().Shown().has_value());
    EXPECT_EQ(granted, 0);
    EXPECT_EQ(Pings(), 0);
    EXPECT_TRUE(ctx.log().Contains("WATERFALL: LOADING UNRESTRICTED RW AD"));

    // Without a close, the advert waits for the player.
    ctx.Simulate(1.1);
    ManagerAds::ShowRewardedAd([&] { ++granted; });
    // A close time of 0 means the advert does not close itself. Thirty seconds are far beyond the
    // countdown, so the reward is earned long before the advert goes.
    ctx.Simulate(30.0);
    EXPECT_TRUE(network().Shown().has_value());
    EXPECT_EQ(granted, 0);  // earned, but delivered when the app comes back
    // Closing lets the game go on, and the waiting reward runs in the next frame, hence the step
    // before the count is read.
    network().Close();
    ctx.Step();
    EXPECT_EQ(granted, 1);
}

TEST_F(AdsTest, EventsComeOnTheMainQueueInOrderAndGoToTheEventStream) {
    Boot();
    std::string file = (ctx.dir().path() / "events.jsonl").string();
    // The stream has to be open before the adverts start, or the initialised event and the first
    // loads would be missing from the file.
    ASSERT_TRUE(ctx.engine().events().Open(file));
    StartAdverts();
    ManagerAds::ShowInterstitial();
    // The interstitial closes itself after 6 s. Stopping 0.1 s later ends the run before the
    // reload that follows, which takes a second, can add another loaded event.
    ctx.Simulate(6.1);
    // The stream is closed before the file is read, so that the last events are in it.
    ctx.engine().events().Close();
    std::string text = testing_support::Slurp(file);
    std::vector<std::string> seen;
    // Each match marks one advert event, and the text from "format" up to the closing brace is
    // kept. Moving on by one character after a match keeps the search from finding the same event
    // again.
    for (std::size_t at = 0; (at = text.find("\"type\":\"ad\"", at)) != std::string::npos; ++at) {
        auto start = text.find("\"format\"", at);
        seen.push_back(text.substr(start, text.find('}', start) - start));
    }
    std::vector<std::string> expected{
        R"("format":"sdk","unit":"","event":"initialized")",
        R"("format":"banner","unit":"b","event":"loaded")",
        R"("format":"interstitial","unit":"i","event":"loaded")",
        R"("format":"rewarded","unit":"r","event":"loaded")",
        R"("format":"interstitial","unit":"i","event":"displayed")",
        R"("format":"interstitial","unit":"i","event":"hidden")",
    };
    // The whole list is compared, so an extra, missing or swapped event fails the test.
    EXPECT_EQ(seen, expected);
}

}  // namespace

namespace {

TEST(AdvertScriptLine, BadAdvertLinesGetOneClearError) {
    // The first two lines give "advert" a wrong value, the third carries two actions at once and
    // the fourth has no moment to happen at. The messages begin with the name passed to Parse and
    // the line number, hence "s:1".
    const struct {
        const char* line;
        const char* error;
    } cases[] = {
        {R"({"frame": 3, "advert": "open"})", "s:1: \"advert\" takes only \"close\""},
        {R"({"frame": 3, "advert": true})", "s:1: \"advert\" takes only \"close\""},
        {R"({"frame": 3, "advert": "close", "focus": true})",
         "s:1: each line needs exactly one of \"down\", \"move\", \"up\", \"focus\", \"network\", \"advert\" or "
         "\"screen\""},
        {R"({"advert": "close"})", "s:1: each event needs either \"frame\" or \"time\""},
    };
    for (const auto& c : cases) {
        // A new script and error string per case keep one failure from colouring the next.
        eng::InputScript s;
        std::string error;
        EXPECT_FALSE(s.Parse(c.line, "s", error)) << c.line;
        EXPECT_EQ(error, c.error);
    }
    eng::InputScript ok;
    std::string error;
    // The accepted line uses "time" where the failing ones used "frame"; either will do, but one
    // of them must be there.
    ASSERT_TRUE(ok.Parse(R"({"time": 20.0, "advert": "close"})", "s", error)) << error;
    ASSERT_EQ(ok.events.size(), 1u);
    EXPECT_EQ(ok.events[0].kind, eng::InputEvent::CloseAdvert);
}

}  // namespace
