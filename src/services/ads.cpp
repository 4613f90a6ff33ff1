#include "services/ads.h"

namespace services {

// Nothing loads adverts yet, so nothing is ever ready.
bool ManagerAds::IsRewardedReady() { return false; }

void ManagerAds::ShowInterstitial() {}

void ManagerAds::ShowRewardedAd(std::function<void()> action) {
    if (!IsRewardedReady()) return;
    action();
}

}  // namespace services
