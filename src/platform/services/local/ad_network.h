// A local ad network behind the ad mediation service, so the whole advert flow
// runs on a desktop and in tests with no outside service.
//
// Full-screen adverts load after a delay and fill with a chance, both per unit
// (by default 1 s and always filled); the unit id "" never fills. A shown advert
// covers the app: the engine is suspended (game time stands still, as on a phone
// whose app is in the background) until it closes, and the app loses focus and
// regains it on the way. It closes by a tap on its close control, by Close(), or
// by itself after `closeSeconds` (a rewarded one not before its reward). A rewarded advert grants its reward when its
// countdown ends; closed before that, it grants nothing.
//
// The front ends draw what Shown() and Banners() describe; everything else is here.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/services/ads_service.h"
#include "platform/core/engine.h"
#include "platform/kinds/ui.h"

namespace eng::local {

struct AdUnitSettings {
    std::string unit;
    float loadSeconds = 1.f;  // real seconds from a load request to its answer
    float fillChance = 1.f;   // 0..1: the share of loads that get an advert
    void Fields(FieldVisitor& f) {
        f("unit", unit);
        f("loadSeconds", loadSeconds);
        f("fillChance", fillChance);
    }
};

struct AdNetworkSettings {
    std::vector<AdUnitSettings> units;  // units not listed load in 1 s and always fill
    float countdownSeconds = 5.f;       // a rewarded advert's reward comes at its end
    float closeSeconds = 6.f;           // a shown advert closes itself then (a rewarded one not
                                        // before its countdown ends); 0: only by the user
};

class LocalAdNetwork : public EngineExtension, public AdsService {
public:
    explicit LocalAdNetwork(Engine& engine);

    void Configure(AdNetworkSettings settings) { settings_ = std::move(settings); }
    const AdNetworkSettings& settings() const { return settings_; }

    // AdsService
    void SetSdkKey(const std::string& key) override;
    void SetUserId(const std::string& id) override;
    void SetHasUserConsent(bool consent) override;
    void SetListener(AdListener listener) override { listener_ = std::move(listener); }
    void Initialize(const std::vector<std::string>& adUnitIds) override;
    void CreateBanner(const std::string& unit, BannerPosition position) override;
    void SetBannerBackgroundColor(const std::string& unit, Color color) override;
    void ShowBanner(const std::string& unit) override;
    void HideBanner(const std::string& unit) override;
    void DestroyBanner(const std::string& unit) override;
    void LoadInterstitial(const std::string& unit) override { Load(AdFormat::Interstitial, unit); }
    bool IsInterstitialReady(const std::string& unit) const override { return Ready(AdFormat::Interstitial, unit); }
    void ShowInterstitial(const std::string& unit) override { Show(AdFormat::Interstitial, unit); }
    void LoadRewardedAd(const std::string& unit) override { Load(AdFormat::Rewarded, unit); }
    bool IsRewardedAdReady(const std::string& unit) const override { return Ready(AdFormat::Rewarded, unit); }
    void ShowRewardedAd(const std::string& unit) override { Show(AdFormat::Rewarded, unit); }

    // What the caller handed over.
    const std::string& sdkKey() const { return sdkKey_; }
    const std::string& userId() const { return userId_; }
    std::optional<bool> userConsent() const { return consent_; }
    bool initialized() const { return initialized_; }
    const std::vector<std::string>& adUnits() const { return units_; }

    struct ShownAdvert {
        AdFormat format = AdFormat::Interstitial;
        std::string unit;
        double shownAt = 0.0;  // real time
        bool rewarded = false;  // the reward was granted
    };
    const std::optional<ShownAdvert>& Shown() const { return shown_; }
    // Seconds left on the shown advert's countdown, 0 when it has run out.
    float CountdownLeft() const;
    // The close control of a shown advert, in screen pixels: the top-right corner.
    Rect CloseRect() const;
    // Closes the shown advert now, as its close control does. False when none is shown.
    bool Close();

    struct Banner {
        std::string unit;
        BannerPosition position = BannerPosition::BottomCenter;
        Color background = Color::White();
        bool loaded = false;
        bool shown = false;
    };
    const std::map<std::string, Banner>& Banners() const { return banners_; }
    // A banner's strip in screen pixels: the full width, 50 dp high (DeviceScreen::dp).
    Rect BannerRect(const Banner& b) const;
    // Tells the screen which edges a showing banner takes.
    void PublishBannerArea();

private:
    struct Pending {
        AdFormat format;
        std::string unit;
        double due;
    };
    const AdUnitSettings& UnitSettings(const std::string& unit) const;
    bool Fills(const std::string& unit);
    void Load(AdFormat format, const std::string& unit);
    bool Ready(AdFormat format, const std::string& unit) const;
    void Show(AdFormat format, const std::string& unit);
    void Update();
    // Delivers the event on the main queue and writes it to the event stream then.
    void Raise(AdFormat format, AdEvent event, const std::string& unit);
    bool CheckInitialized(const char* call, const std::string& unit) const;

    Engine& engine_;
    AdNetworkSettings settings_;
    AdListener listener_;
    RandomGenerator random_{0x5eed};  // its own, so adverts do not shift the game's draws
    std::string sdkKey_, userId_;
    std::optional<bool> consent_;
    bool initialized_ = false;
    std::vector<std::string> units_;
    std::vector<Pending> pending_;
    std::map<std::string, int> ready_[2];  // interstitial, rewarded: unit -> loaded adverts
    std::map<std::string, Banner> banners_;
    std::optional<ShownAdvert> shown_;
    bool closePressed_ = false;
};

}  // namespace eng::local
