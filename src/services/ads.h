// The advert orchestrator: the banner, interstitials and rewarded adverts of the
// ad mediation service, normal and restricted ad units, the shared load back-off,
// the play timers behind the timed entry points, and the app-resume rule.
//
// All state is class-wide; Init makes the one "ManagerAds" object (under
// "Managers"), whose frame tick advances the timers and whose focus handler runs
// the app-resume rule. Every entry point is safe before Init: the ad service
// ignores calls it gets before it is initialised.
#pragma once

#include <functional>
#include <string>

#include "platform/services/ads_service.h"
#include "platform/core/engine.h"

namespace services {

class ManagerAds : public eng::Component {
    ENG_COMPONENT(ManagerAds)
public:
    ManagerAds();

    static inline std::function<void()> rewardedAction;
    static inline float delayGameStart = 10.f;
    static inline float interTimer = 0.f;
    static inline float apiTimer = 0.f;
    static inline float appResumeTimer = 0.f;
    static inline int ActionCount = 0;
    static inline int retryAttempt = 0;
    static inline bool isLimit = false;
    static inline bool isGameStarted = false;
    static inline int popupActionCount = 0;
    static inline eng::Ref<ManagerAds> instance;

    static void Init(bool _userConsent);

    static void LoadBanner();
    static void ShowBanner();
    static void DestroyBanner();
    static void LoadInterstitial();
    static void ShowInterstitial();
    static void LoadRewardedAd();
    // `_onSucceedAction` runs once, on the main thread, when the reward is granted;
    // a later request replaces it. When no advert is ready nothing happens.
    static void ShowRewardedAd(std::function<void()> _onSucceedAction);
    static void ResetAdValues();
    static void UpdateTimer();
    static void GameStart();
    static void TryShowInterstitial();
    static void TryShowCoffeeBreak();
    static void TryShowPopup();
    static void SetRestrictedWaterfall();
    static void UnRestrictWaterFall();

    // Whether an advert of the current unit is ready.
    static bool IsInterstitialReady();
    static bool IsRewardedReady();

    // The ad service's events.
    static void OnAdsSdkInit();
    static void OnAdEvent(eng::AdFormat format, eng::AdEvent event, const std::string& unit);

    // The delay of the back-off reload after `attempt` failures in a row.
    static float RetryDelay(int attempt);

    void OnTick() override { UpdateTimer(); }
    void OnFocus(bool hasFocus) override { AppResume(hasFocus); }
    // The app-resume rule.
    void AppResume(bool hasFocus);

    // For tests only: the class-wide values as at process start.
    static void ResetForTests();

private:
    static void RetryLoad(const char* call);
};

}  // namespace services
