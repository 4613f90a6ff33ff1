// The consent management service: whether the user's region needs a consent
// banner, whether consent is still to be collected, the per-service consents by
// template id, and the first layer (the banner) that collects them.
//
// Callbacks arrive on the main thread, in a later frame than the call that asked.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/fields.h"

namespace eng {

struct ServiceConsent {
    std::string templateId;
    bool granted = false;
};

struct ConsentStatus {
    bool bannerRequired = false;  // from the geolocation ruleset
    bool shouldCollect = false;   // the user has not answered yet
    std::vector<ServiceConsent> consents;
};

// One service the layer asks about.
struct ConsentServiceInfo {
    std::string templateId;
    std::string name;
    void Fields(FieldVisitor& f) {
        f("templateId", templateId);
        f("name", name);
    }
};

// The service's own set-up, a data asset ("Consent/Consent setup"): the regions
// where the banner is required and the services the layer lists.
class ConsentSetup : public Asset {
    ENG_ASSET(ConsentSetup)
public:
    std::vector<std::string> bannerRegions;  // two-letter region codes
    // The regions known to need none. When the list is given, a code in neither list
    // is one the ruleset does not know (a made-up or user-assigned code such as "ZZ").
    std::vector<std::string> noBannerRegions;
    std::vector<ConsentServiceInfo> services;
    void Fields(FieldVisitor& f) override {
        f("bannerRegions", bannerRegions);
        f("noBannerRegions", noBannerRegions);
        f("services", services);
    }
    // A region that cannot be told, or one the ruleset does not know, needs the
    // banner: asking too much is the safe side.
    bool BannerRequired(const std::optional<std::string>& region) const;
};

// How the service is started. `failOnStart` makes the start throw, so the game's
// path for a service that cannot start can be tried in a build.
struct ConsentOptions {
    std::string setupPath = "Consent/Consent setup";
    bool failOnStart = false;
};

class ConsentService {
public:
    using Ready = std::function<void(const ConsentStatus&)>;
    using Error = std::function<void(const std::string&)>;
    using Dismissed = std::function<void(const std::vector<ServiceConsent>&)>;

    virtual ~ConsentService() = default;
    // Starts the service; `ready` or `error` follows in a later frame. May throw
    // when the service cannot start at all.
    virtual void Initialize(const ConsentOptions& options, Ready ready, Error error) = 0;
    // Shows the first layer; `dismissed` gets the user's answer when it closes.
    virtual void ShowFirstLayer(Dismissed dismissed) = 0;
    virtual bool firstLayerShown() const = 0;
};

// The running engine's consent service (the local one unless a test sets another).
ConsentService& Consent();

}  // namespace eng
