// The values that differ from one build to the next, on the boot scene's
// "SETTINGS" object (which lives for the whole run). Everything else reads them
// through Settings::Instance().
#pragma once

#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/fields.h"
#include "platform/services/local/ad_network.h"
#include "platform/services/local/online_local.h"

namespace shell {

class Settings : public eng::Component {
    ENG_COMPONENT(Settings)
public:
    std::string urlPrivacy = "https://www.example.com/privacy-policy";
    std::string sceneName;  // the scene opened after boot; every build sets it
    std::string adsSdkKey;
    std::string adNetworkAndroidID;
    std::string adsBANNER_ID;
    std::string adsINTER_ID;
    std::string adsRW_ID;
    std::string adsBANNER_LIMIT_ID;
    std::string adsINTER_LIMIT_ID;
    std::string adsRW_LIMIT_ID;
    std::string gameName;  // the game's slug on the partner reward service
    int adsTimer = 45;     // seconds of play between timed interstitials
    bool coffeeBreakNoMt = true;
    // Makes the consent service's start throw, so the boot's way round it can be tried.
    bool consentStartFails = false;
    // The local ad network standing in for the mediation service: per unit, the
    // load time and fill chance (units not listed load in 1 s and always fill); a
    // rewarded advert's countdown; when a shown advert closes by itself (0: never).
    std::vector<eng::local::AdUnitSettings> localAdUnits;
    float localAdCountdown = 5.f;
    float localAdCloseSeconds = 6.f;
    // The partner app's store page, opened when the app is not installed.
    static constexpr const char* kZorvaneStoreUrl =
        "https://play.google.com/store/apps/details?id=com.zorvane.app&hl=en_US";
    std::string zorvaneStoreUrl = kZorvaneStoreUrl;

    // The platform stand-ins and the online services. None of the services has a
    // built-in address or key: a build names them here.
    int androidApiLevel = 33;                   // what the bridge reports as the Android API level
    std::vector<std::string> installedPackages;  // the partner apps the package manager finds
    std::string partnerApiHost;    // host[:port] of the partner reward service; "" fails every ping
    std::string partnerPublicKey;  // its RSA public key, PEM (PKCS#1)
    std::string caBundle;          // the CA certificates HTTPS trusts (PEM file); "" the system's
    float httpTimeout = 30.f;      // seconds a request may take in all
    std::string remoteConfigUrl;   // HTTPS address of the remote configuration document
    std::string analyticsUrl;      // HTTPS address of the analytics collector
    // The local stand-ins that serve each online service a build names no host or
    // address for: real seconds to the answer, the answer, and whether it fails instead.
    float localPartnerDelay = 0.1f;
    std::string localPartnerAnswer = eng::local::LocalOnlineServices::kPartnerAnswer;
    bool localPartnerFails = false;
    float localConfigDelay = 0.1f;
    std::string localConfigAnswer = eng::local::LocalOnlineServices::kConfigAnswer;
    bool localConfigFails = false;
    float localAnalyticsDelay = 0.1f;
    bool localAnalyticsFails = false;

    void Fields(eng::FieldVisitor& f) override {
        f("urlPrivacy", urlPrivacy);
        f("sceneName", sceneName);
        f("adsSdkKey", adsSdkKey);
        f("adNetworkAndroidID", adNetworkAndroidID);
        f("adsBANNER_ID", adsBANNER_ID);
        f("adsINTER_ID", adsINTER_ID);
        f("adsRW_ID", adsRW_ID);
        f("adsBANNER_LIMIT_ID", adsBANNER_LIMIT_ID);
        f("adsINTER_LIMIT_ID", adsINTER_LIMIT_ID);
        f("adsRW_LIMIT_ID", adsRW_LIMIT_ID);
        f("gameName", gameName);
        f("adsTimer", adsTimer);
        f("coffeeBreakNoMt", coffeeBreakNoMt);
        f("consentStartFails", consentStartFails);
        f("localAdUnits", localAdUnits);
        f("localAdCountdown", localAdCountdown);
        f("localAdCloseSeconds", localAdCloseSeconds);
        f("zorvaneStoreUrl", zorvaneStoreUrl);
        f("androidApiLevel", androidApiLevel);
        f("installedPackages", installedPackages);
        f("partnerApiHost", partnerApiHost);
        f("partnerPublicKey", partnerPublicKey);
        f("caBundle", caBundle);
        f("httpTimeout", httpTimeout);
        f("remoteConfigUrl", remoteConfigUrl);
        f("analyticsUrl", analyticsUrl);
        f("localPartnerDelay", localPartnerDelay);
        f("localPartnerAnswer", localPartnerAnswer);
        f("localPartnerFails", localPartnerFails);
        f("localConfigDelay", localConfigDelay);
        f("localConfigAnswer", localConfigAnswer);
        f("localConfigFails", localConfigFails);
        f("localAnalyticsDelay", localAnalyticsDelay);
        f("localAnalyticsFails", localAnalyticsFails);
    }

    // Applies the override file, if one was given, before anything reads the values,
    // then hands the bridge stand-in, remote configuration and analytics their values.
    void OnCreate() override;
    // Hands the local ad network its values; done on creation.
    void ConfigureAdNetwork() const;
    // Hands the local online services their values; done on creation.
    void ConfigureLocalServices() const;

    // The cached instance; found through the object "SETTINGS" on first use, and
    // never looked up again while that object lives. nullptr when there is none.
    static Settings* Instance();

    const std::string& URLPrivacy() const { return urlPrivacy; }
    const std::string& SceneName() const { return sceneName; }
    const std::string& AdsSdkKey() const { return adsSdkKey; }
    const std::string& AdNetworkAndroidID() const { return adNetworkAndroidID; }
    const std::string& AdsBANNER_ID() const { return adsBANNER_ID; }
    const std::string& AdsINTER_ID() const { return adsINTER_ID; }
    const std::string& AdsRW_ID() const { return adsRW_ID; }
    const std::string& GameName() const { return gameName; }
    int AdsTimer() const { return adsTimer; }
    bool CoffeeBreakNoMt() const { return coffeeBreakNoMt; }

    // A build without restricted units uses its normal ones in both modes.
    const std::string& AdsBANNER_LIMIT_ID() const {
        return adsBANNER_LIMIT_ID.empty() ? adsBANNER_ID : adsBANNER_LIMIT_ID;
    }
    const std::string& AdsINTER_LIMIT_ID() const { return adsINTER_LIMIT_ID.empty() ? adsINTER_ID : adsINTER_LIMIT_ID; }
    const std::string& AdsRW_LIMIT_ID() const { return adsRW_LIMIT_ID.empty() ? adsRW_ID : adsRW_LIMIT_ID; }

    // A settings file ({"sceneName": "Match", "adsINTER_ID": "..."}) that every
    // Settings applies on creation. An empty path means none. A bad file stops
    // the run with its message, since the build would otherwise start with
    // values nobody asked for.
    static void SetOverrideFile(std::string path) { overrideFile = std::move(path); }
    static const std::string& OverrideFile() { return overrideFile; }

    // For tests only: forgets the cached instance and the override file.
    static void ResetForTests();

private:
    // A handle, so a destroyed object reads as no instance rather than a dangling one.
    static eng::Ref<Settings> instance;
    static inline std::string overrideFile;
};

// Lays a settings file over `settings`. On a bad file (unreadable, not JSON, an
// unknown field or a value of the wrong type) returns false with one message in
// `error` and changes nothing.
bool ApplySettingsFile(Settings& settings, const std::string& file, std::string& error);

}  // namespace shell
