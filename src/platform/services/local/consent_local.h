// The local consent service: the ruleset and service list from a data asset, the
// region from the device, the answers in the preference store, and the first
// layer as a system dialog (accept all, deny all, or one switch per service).
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/services/consent.h"
#include "platform/services/local/dialog.h"

namespace eng::local {

class LocalConsent : public EngineExtension, public ConsentService {
public:
    explicit LocalConsent(Engine& e) : engine_(e) {}

    // Preference keys: whether the user has answered, and each service's answer.
    static constexpr const char* kCollectedKey = "Consent collected";
    static std::string ServiceKey(const std::string& templateId) { return "Consent " + templateId; }

    void Initialize(const ConsentOptions& options, Ready ready, Error error) override;
    void ShowFirstLayer(Dismissed dismissed) override;
    bool firstLayerShown() const override { return static_cast<bool>(dialog_); }

    // Where the region comes from; by default the device's.
    void SetRegionSource(std::function<std::optional<std::string>()> source) { region_ = std::move(source); }
    std::optional<std::string> Region() const;

    // The first layer's object names, for taps.
    static constexpr const char* kLayerName = "Consent first layer";
    static constexpr const char* kAcceptAll = "Accept all";
    static constexpr const char* kDenyAll = "Deny all";
    static constexpr const char* kSaveChoices = "Save choices";

private:
    std::vector<ServiceConsent> Stored() const;
    const ConsentSetup* setup_ = nullptr;
    Engine& engine_;
    std::function<std::optional<std::string>()> region_;
    Ref<SystemDialog> dialog_;
};

}  // namespace eng::local
