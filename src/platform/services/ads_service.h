// The ad mediation service: banners, interstitials and rewarded adverts by ad
// unit id, and the events they raise. Events always arrive on the main thread,
// through the engine's main queue, in the order they happened. Any call is safe
// before Initialize: it is ignored, with a log line, and raises no event.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/base/math.h"

namespace eng {

enum class AdFormat { Banner, Interstitial, Rewarded };

enum class AdEvent {
    Loaded,
    LoadFailed,
    Displayed,
    FailedToDisplay,
    Clicked,
    Hidden,  // closed by the user
    ReceivedReward,
    RevenuePaid,
    Expanded,
    Collapsed,
};

const char* AdFormatName(AdFormat f);  // "banner", "interstitial", "rewarded"
const char* AdEventName(AdEvent e);    // "loaded", "load failed", ...

enum class BannerPosition { BottomCenter, TopCenter };

struct AdListener {
    std::function<void()> sdkInitialized;
    std::function<void(AdFormat, AdEvent, const std::string& unit)> adEvent;
};

class AdsService {
public:
    virtual ~AdsService() = default;
    virtual void SetSdkKey(const std::string& key) = 0;
    virtual void SetUserId(const std::string& id) = 0;
    virtual void SetHasUserConsent(bool consent) = 0;
    // Replaces the listener of an earlier call.
    virtual void SetListener(AdListener listener) = 0;
    // Raises sdkInitialized once the units are known.
    virtual void Initialize(const std::vector<std::string>& adUnitIds) = 0;

    virtual void CreateBanner(const std::string& unit, BannerPosition position) = 0;
    virtual void SetBannerBackgroundColor(const std::string& unit, Color color) = 0;
    virtual void ShowBanner(const std::string& unit) = 0;
    virtual void HideBanner(const std::string& unit) = 0;
    virtual void DestroyBanner(const std::string& unit) = 0;

    virtual void LoadInterstitial(const std::string& unit) = 0;
    virtual bool IsInterstitialReady(const std::string& unit) const = 0;
    virtual void ShowInterstitial(const std::string& unit) = 0;
    virtual void LoadRewardedAd(const std::string& unit) = 0;
    virtual bool IsRewardedAdReady(const std::string& unit) const = 0;
    virtual void ShowRewardedAd(const std::string& unit) = 0;
};

namespace Ads {
// The current engine's ad service.
AdsService& Service();
}  // namespace Ads

}  // namespace eng
