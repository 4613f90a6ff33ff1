// The advert requests the game makes. Until the orchestrator that loads adverts
// exists, no advert is ever ready: an interstitial request shows nothing and a
// rewarded request never grants its reward.
#pragma once

#include <functional>

namespace services {

class ManagerAds {
public:
    // Shows a full-screen interstitial now when one is ready; never blocks.
    static void ShowInterstitial();
    // Shows a rewarded advert when one is ready; `action` runs once, on the main
    // thread, after the reward was earned, and never otherwise.
    static void ShowRewardedAd(std::function<void()> action);
    static bool IsRewardedReady();
};

}  // namespace services
