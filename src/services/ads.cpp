/*
 * Runs the adverts as one class-wide state machine on top of the ad service. Init configures the
 * service, whose ready callback loads a banner, an interstitial and a rewarded advert. Later
 * events come back through OnAdEvent, which shows the banner, requests the next full-screen advert
 * once one is closed, and retries failed loads after a growing delay. isLimit picks between two
 * sets of ad units and has to be set before anything is loaded for the new set. The timed entry
 * points let an advert through once enough play time, and for the coffee break enough calls, have
 * built up.
 */
#include "services/ads.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "persistence/save_store.h"
#include "platform/base/log.h"
#include "platform/core/class_state.h"
#include "platform/device/device.h"
#include "services/coffee_break.h"
#include "services/zorvane.h"
#include "shell/loader.h"
#include "shell/settings.h"

namespace services {

// Kept for the whole run; ResetAll clears it for a fresh start in the same process.
const eng::ClassState kManagerAdsState{"ManagerAds", &ManagerAds::ResetForTests};
namespace {

namespace Log = eng::Log;

// The build's values; without the settings object every id reads as "" (never fills).
struct BuildValues {
    std::string sdkKey, banner, inter, rw, bannerLimit, interLimit, rwLimit;
    int adsTimer = 45;
};

// Reads the settings anew at each call and keeps nothing, so the values follow whichever settings
// object exists at that moment; without one, adsTimer stays at 45.
BuildValues Build() {
    BuildValues v;
    if (const shell::Settings* s = shell::Settings::Instance()) {
        // The values are matched by position, so this order has to follow the field order of
        // BuildValues; two swapped strings would still compile.
        v = {s->AdsSdkKey(),          s->AdsBANNER_ID(),      s->AdsINTER_ID(),    s->AdsRW_ID(),
             s->AdsBANNER_LIMIT_ID(), s->AdsINTER_LIMIT_ID(), s->AdsRW_LIMIT_ID(), s->AdsTimer()};
    }
    return v;
}

// The unit is picked at call time, so a change of isLimit redirects the ready checks at once.
std::string InterUnit() { return ManagerAds::isLimit ? Build().interLimit : Build().inter; }
std::string RewardedUnit() { return ManagerAds::isLimit ? Build().rwLimit : Build().rw; }

}  // namespace

ManagerAds::ManagerAds() {
    // RetryLoad hands these names to Invoke as text, so they have to stay the same in both places.
    RegisterCall("LoadInterstitial", [] { LoadInterstitial(); });
    RegisterCall("LoadRewardedAd", [] { LoadRewardedAd(); });
}

void ManagerAds::Init(bool _userConsent) {
    eng::Engine& engine = eng::Engine::Current();
    // The old orchestrator goes first: each living instance would advance the same class-wide
    // timers from its own tick.
    if (ManagerAds* old = instance.get()) eng::Destroy(&old->gameObject());
    eng::SceneObject* managers = eng::Find("Managers");
    if (!managers) Log::Error("ManagerAds: no object \"Managers\"; the orchestrator is kept on its own");
    eng::SceneObject* o = engine.CreateObject("ManagerAds", managers ? &managers->transform() : nullptr);
    // Under "Managers" the object shares its parent's lifetime; as a root object it has to be kept
    // across scene loads itself.
    if (!managers) eng::KeepAcrossLoads(o);
    instance = o->AddComponent<ManagerAds>();
    // These two start over with a new orchestrator, while isLimit, isGameStarted and the other
    // timers carry on from before.
    ActionCount = 0;
    interTimer = 0.f;

    eng::AdsService& ads = eng::Ads::Service();
    ads.SetSdkKey(Build().sdkKey);
    std::string userId = persistence::ManagerSave::ZorvaneID();
    // A saved id of "-1" means there is no partner user, so the device id takes its place.
    if (userId == "-1") userId = engine.extension<eng::Device>().UniqueDeviceId();
    Log::Info("USER ID: " + userId);
    ads.SetUserId(userId);
    ads.SetHasUserConsent(_userConsent);
    // The listener is in place before Initialize, so the ready event that starts the first loads
    // cannot be missed.
    ads.SetListener({[] { OnAdsSdkInit(); },
                     [](eng::AdFormat f, eng::AdEvent e, const std::string& unit) { OnAdEvent(f, e, unit); }});
    const BuildValues v = Build();
    // Both sets of units are passed in, so a later change of isLimit needs no second Initialize.
    ads.Initialize({v.banner, v.inter, v.rw, v.bannerLimit, v.interLimit, v.rwLimit});
}

void ManagerAds::OnAdsSdkInit() {
    LoadBanner();
    LoadInterstitial();
    LoadRewardedAd();
}

// --- banner

void ManagerAds::LoadBanner() {
    eng::AdsService& ads = eng::Ads::Service();
    // Creating the banner does not put it on screen from here: ShowBanner runs when the Loaded
    // event reaches OnAdEvent.
    if (isLimit) {
        Log::Info("WATERFALL: LOADING RESTRICTED BANNER");
        ads.CreateBanner(Build().bannerLimit, eng::BannerPosition::BottomCenter);
        ads.SetBannerBackgroundColor(Build().bannerLimit, eng::Color(0.5f, 0.5f, 0.5f, 1.f));
    } else {
        Log::Info("WATERFALL: LOADING UNRESTRICTED BANNER");
        ads.CreateBanner(Build().banner, eng::BannerPosition::BottomCenter);
        ads.SetBannerBackgroundColor(Build().banner, eng::Color(1.f, 1.f, 1.f, 1.f));
    }
}

void ManagerAds::ShowBanner() {
    if (isLimit) {
        Log::Info("WATERFALL: SHOWING RESTRICTED BANNER");
        eng::Ads::Service().ShowBanner(Build().bannerLimit);
    } else {
        Log::Info("WATERFALL: SHOWING UNRESTRICTED BANNER");
        eng::Ads::Service().ShowBanner(Build().banner);
    }
}

// Clears both units instead of the current one: the two switching methods change isLimit before
// they call this, so the banner to remove belongs to the other set.
void ManagerAds::DestroyBanner() {
    eng::AdsService& ads = eng::Ads::Service();
    for (const std::string& unit : {Build().bannerLimit, Build().banner}) {
        ads.HideBanner(unit);
        ads.DestroyBanner(unit);
    }
}

// --- full-screen formats

void ManagerAds::LoadInterstitial() {
    shell::Loader::ResumeAdsStatic();
    if (isLimit) {
        Log::Info("WATERFALL: LOADING RESTRICTED INTER AD");
        eng::Ads::Service().LoadInterstitial(Build().interLimit);
    } else {
        Log::Info("WATERFALL: LOADING UNRESTRICTED INTER AD");
        eng::Ads::Service().LoadInterstitial(Build().inter);
    }
}

void ManagerAds::LoadRewardedAd() {
    shell::Loader::ResumeAdsStatic();
    if (isLimit) {
        Log::Info("WATERFALL: LOADING RESTRICTED RW AD");
        eng::Ads::Service().LoadRewardedAd(Build().rwLimit);
    } else {
        Log::Info("WATERFALL: LOADING UNRESTRICTED RW AD");
        eng::Ads::Service().LoadRewardedAd(Build().rw);
    }
}

bool ManagerAds::IsInterstitialReady() { return eng::Ads::Service().IsInterstitialReady(InterUnit()); }
bool ManagerAds::IsRewardedReady() { return eng::Ads::Service().IsRewardedAdReady(RewardedUnit()); }

void ManagerAds::ShowInterstitial() {
    // AppResume turns back while this flag is set, so returning from the advert is not taken for a
    // return to the app.
    shell::Loader::isAds = true;
    Log::Info("IS INTERSTITIAL OK");
    eng::AdsService& ads = eng::Ads::Service();
    if (!isLimit && ads.IsInterstitialReady(Build().inter)) {
        Log::Info("WATERFALL: DISPLAY UNRESTRICTED INTER AD");
        // The values are reset before the display, so the wait for the next timed interstitial
        // counts from here.
        ResetAdValues();
        ads.ShowInterstitial(Build().inter);
    } else if (isLimit && ads.IsInterstitialReady(Build().interLimit)) {
        Log::Info("WATERFALL: DISPLAY RESTRICTED INTER AD");
        ResetAdValues();
        ads.ShowInterstitial(Build().interLimit);
    }
}

void ManagerAds::ShowRewardedAd(std::function<void()> _onSucceedAction) {
    // Held for OnAdEvent, which runs it when the reward event arrives; closing the advert alone
    // grants nothing.
    rewardedAction = std::move(_onSucceedAction);
    shell::Loader::isAds = true;
    eng::AdsService& ads = eng::Ads::Service();
    if (!isLimit && ads.IsRewardedAdReady(Build().rw)) {
        Log::Info("WATERFALL: DISPLAY UNRESTRICTED RW AD");
        // A rewarded advert also restarts the interstitial wait, so a timed interstitial does not
        // follow right behind it.
        ResetAdValues();
        ads.ShowRewardedAd(Build().rw);
    } else if (isLimit && ads.IsRewardedAdReady(Build().rwLimit)) {
        Log::Info("WATERFALL: DISPLAY RESTRICTED RW AD");
        ResetAdValues();
        ads.ShowRewardedAd(Build().rwLimit);
    }
}

// The delay in seconds doubles with each failure and stops growing at the sixth: attempt 1 gives
// 2, attempt 3 gives 8, and attempt 6 or later gives 64.
float ManagerAds::RetryDelay(int attempt) {
    return static_cast<float>(std::pow(2.0, std::min(6, attempt)));
}

// Both full-screen formats share one failure count, and a successful load of either sets it back
// to zero. The count goes up before the delay is worked out, so the first retry waits 2 seconds.
// Invoke needs a living instance; without one no retry is scheduled.
void ManagerAds::RetryLoad(const char* call) {
    ++retryAttempt;
    float delay = RetryDelay(retryAttempt);
    if (ManagerAds* self = instance.get()) self->Invoke(call, delay);
}

// The format and the event decide what happens; the unit id is ignored, because the load methods
// choose the unit from isLimit themselves.
void ManagerAds::OnAdEvent(eng::AdFormat format, eng::AdEvent event, const std::string& /*unit*/) {
    using eng::AdEvent;
    using eng::AdFormat;
    if (format == AdFormat::Banner) {
        // Load failures, clicks, revenue, expansion and collapse: nothing.
        if (event == AdEvent::Loaded) ShowBanner();
        return;
    }
    const bool inter = format == AdFormat::Interstitial;
    switch (event) {
        case AdEvent::Loaded: retryAttempt = 0; break;
        case AdEvent::LoadFailed: RetryLoad(inter ? "LoadInterstitial" : "LoadRewardedAd"); break;
        case AdEvent::Displayed:
            // An interstitial sends the partner ping as soon as it appears, a rewarded advert not
            // until its reward is granted.
            if (inter) ManagerZorvane::CallApi();
            break;
        case AdEvent::FailedToDisplay:
        case AdEvent::Hidden:
            // A failed display and a closed advert are handled alike: the next one is requested at
            // once, without the retry delay.
            if (inter)
                LoadInterstitial();
            else
                LoadRewardedAd();
            break;
        case AdEvent::ReceivedReward:
            if (!inter) {
                if (rewardedAction) {
                    // Cleared before it runs: the action may well ask for another advert.
                    std::function<void()> action = std::move(rewardedAction);
                    // A moved-from std::function has an unspecified value, so it is emptied
                    // explicitly; a second reward event then finds nothing to run.
                    rewardedAction = nullptr;
                    action();
                }
                ManagerZorvane::CallApi();
            }
            break;
        default: break;
    }
}

// --- timers and the timed entry points

void ManagerAds::ResetAdValues() {
    interTimer = 0.f;
    ActionCount = 0;
}

// interTimer stands still until GameStart has run, while the other two count from the first tick.
void ManagerAds::UpdateTimer() {
    float dt = eng::Time::deltaTime();
    apiTimer += dt;
    appResumeTimer += dt;
    if (isGameStarted) interTimer += dt;
}

// The first call starts the play time at zero. Later calls keep it but take delayGameStart off,
// never going below zero: with a delay of 10, a time of 35 becomes 25 and a time of 6 becomes 0.
void ManagerAds::GameStart() {
    if (!isGameStarted) interTimer = 0.f;
    isGameStarted = true;
    ActionCount = 0;
    interTimer = interTimer - delayGameStart > 0.f ? interTimer - delayGameStart : 0.f;
}

// A call before the game has started counts as the start itself and shows nothing. Afterwards the
// limit is inclusive: with a timer of 45, a play time of exactly 45 passes.
void ManagerAds::TryShowInterstitial() {
    if (!isGameStarted) {
        Log::Info("Coffee Break Appelé avant le Game Start");
        GameStart();
        return;
    }
    if (interTimer >= static_cast<float>(Build().adsTimer)) ShowInterstitial();
}

void ManagerAds::TryShowPopup() {
    if (!ManagerZorvane::IsZorvane()) return;
    ++popupActionCount;
    // Both conditions must hold, and the count keeps rising while the time is short: after five
    // calls in the first 20 seconds, the next call at 30 seconds or later sends the ping.
    if (popupActionCount >= 2 && apiTimer >= 30.f) {
        ManagerZorvane::CallApi();
        popupActionCount = 0;
        apiTimer = 0.f;
    }
}

void ManagerAds::TryShowCoffeeBreak() {
    // Runs before the checks below, so popup calls are counted even when the coffee break is
    // turned down.
    TryShowPopup();
    if (!ManagerZorvane::IsZorvane()) return;
    if (!isGameStarted) {
        Log::Info("Coffee Break Appelé avant le Game Start");
        GameStart();
        return;
    }
    // The first six calls after a reset return here and the seventh is the first that can pass.
    // The count also rises while the timer still holds the break back, and goes back to zero when
    // an advert is shown.
    if (++ActionCount < 7) return;
    if (interTimer < static_cast<float>(Build().adsTimer)) return;
    // Readiness is tested before the break starts, so the game is not paused for an advert that is
    // known to be unavailable.
    eng::AdsService& ads = eng::Ads::Service();
    if (isLimit && ads.IsInterstitialReady(Build().interLimit))
        Log::Info("WATERFALL: CALL COFFEE RESTRICTED");
    else if (!isLimit && ads.IsInterstitialReady(Build().inter))
        Log::Info("WATERFALL: CALL COFFEE UNRESTRICTED");
    else
        return;
    CoffeeBreak::CallCoffeeBreak();
}

// --- switching ad units

void ManagerAds::SetRestrictedWaterfall() {
    Log::Info("WATERFALL : RESTRICTED = TRUE");
    // The flag changes first, because the loads below take their unit from it.
    isLimit = true;
    DestroyBanner();
    LoadBanner();
    LoadInterstitial();
    LoadRewardedAd();
}

// Mirrors SetRestrictedWaterfall and needs the same order: flag, removal of the old banner, then
// the loads.
void ManagerAds::UnRestrictWaterFall() {
    Log::Info("WATERFALL : RESTRICTED = FALSE");
    isLimit = false;
    DestroyBanner();
    LoadBanner();
    LoadInterstitial();
    LoadRewardedAd();
}

// --- app resume

void ManagerAds::AppResume(bool hasFocus) {
    if (!shell::Loader::isAppResume) {
        Log::Info("App Resume not Enabled");
        return;
    }
    // Losing focus ends here without touching the timer, so just a return to the app can use it
    // up.
    if (shell::Loader::isAds || !hasFocus) return;
    // A float with two decimals takes at most 43 characters (sign, 39 digits, point, two
    // decimals), so 64 leaves room for the terminator.
    char line[64];
    std::snprintf(line, sizeof line, "%.2f", static_cast<double>(appResumeTimer));
    Log::Info(line);
    // The limit is exclusive: a timer of exactly 30 is turned down, 30.5 passes. It is zeroed on
    // passing, so a second focus change shortly after is refused.
    if (appResumeTimer <= 30.f) return;
    appResumeTimer = 0.f;
    shell::Loader::HoldTimeForAppResume();
    if (shell::Loader::menuAppResumeStatic.get())
        shell::Loader::MenuAppResume();
    else
        Log::Info("App Resume not implented yet");
    Log::Info("Ads On App Resume: False");
}

// Covers each static field of the class with the value of its initialiser; a field added there
// needs a line here too, or it would carry over into the next start.
void ManagerAds::ResetForTests() {
    rewardedAction = nullptr;
    delayGameStart = 10.f;
    interTimer = apiTimer = appResumeTimer = 0.f;
    ActionCount = retryAttempt = popupActionCount = 0;
    isLimit = isGameStarted = false;
    instance.Reset();
}

}  // namespace services
