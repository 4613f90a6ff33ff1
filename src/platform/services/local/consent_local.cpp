/*
 * Asks the player which data uses they allow and keeps the answers in the preference store.
 * Initialize loads the setup asset, keeps a pointer to it and posts a status worked out from the
 * region and the stored answers. ShowFirstLayer needs that pointer, so an Initialize must have
 * succeeded first; it turns the services into dialog switches and writes the answers back.
 */
#include "platform/services/local/consent_local.h"

#include <algorithm>
#include <stdexcept>

#include "platform/device/device.h"
#include "platform/base/log.h"
#include "platform/core/resources.h"

namespace eng {

// An unknown region gets the banner, and bannerRegions wins over noBannerRegions. With
// bannerRegions {DE} and an empty second list, US gives false; with {US} as the second list, US
// still gives false but FR gives true.
bool ConsentSetup::BannerRequired(const std::optional<std::string>& region) const {
    if (!region || region->empty()) return true;
    auto listed = [&](const std::vector<std::string>& list) {
        return std::find(list.begin(), list.end(), *region) != list.end();
    };
    if (listed(bannerRegions)) return true;
    return !noBannerRegions.empty() && !listed(noBannerRegions);
}

ConsentService& Consent() { return Engine::Current().extension<local::LocalConsent>(); }

namespace local {

std::optional<std::string> LocalConsent::Region() const {
    // A set source has the last word: when it returns no value, the device is not asked.
    if (region_) return region_();
    std::string code = engine_.extension<Device>().Region();
    if (code.empty()) return std::nullopt;
    return code;
}

// Follows the setup's service order; a service without a stored answer counts as not granted.
std::vector<ServiceConsent> LocalConsent::Stored() const {
    std::vector<ServiceConsent> out;
    if (!setup_) return out;
    for (const auto& s : setup_->services)
        out.push_back({s.templateId, engine_.prefs().GetInt(ServiceKey(s.templateId), 0) == 1});
    return out;
}

void LocalConsent::Initialize(const ConsentOptions& options, Ready ready, Error error) {
    if (options.failOnStart) throw std::runtime_error("consent service failed to start (switched off in the settings)");
    Engine& engine = engine_;
    const ConsentSetup* setup = nullptr;
    if (engine.resources().Exists(options.setupPath)) setup = engine.resources().Load<ConsentSetup>(options.setupPath);
    if (!setup) {
        std::string message = "no consent setup \"" + options.setupPath + "\"";
        engine.Post([error, message] {
            if (error) error(message);
        });
        return;
    }
    // Must be set before Stored(), which returns an empty list without it. A failed call leaves an
    // earlier setup in place.
    setup_ = setup;
    ConsentStatus status;
    status.bannerRequired = setup->BannerRequired(Region());
    status.shouldCollect = engine.prefs().GetInt(kCollectedKey, 0) != 1;
    status.consents = Stored();
    // The answer comes back in a later frame, as a real service's would.
    engine.Post([ready, status] {
        if (ready) ready(status);
    });
}

void LocalConsent::ShowFirstLayer(Dismissed dismissed) {
    if (dialog_) {
        Log::Warning("Consent: the first layer is already open");
        return;
    }
    if (!setup_) {
        Log::Warning("Consent: the first layer was asked for before the service started");
        return;
    }
    DialogLayout layout;
    layout.name = kLayerName;
    layout.title = "Your privacy";
    layout.body =
        "We and our partners use data to show adverts\n"
        "and to learn how the game is played.\n"
        "Choose what you allow; you can change it\n"
        "later from the privacy button in the game.";
    for (const auto& s : setup_->services)
        layout.toggles.push_back({s.name, s.name, engine_.prefs().GetInt(ServiceKey(s.templateId), 0) == 1});
    layout.choices = {{kAcceptAll, "Accept all", {0.1f, 0.36f, 0.7f, 1.f}},
                      {kDenyAll, "Deny all", {0.36f, 0.38f, 0.42f, 1.f}},
                      {kSaveChoices, "Save choices", {0.3f, 0.32f, 0.38f, 1.f}}};
    std::vector<ConsentServiceInfo> services = setup_->services;
    Engine* engine = &engine_;
    dialog_ = SystemDialog::Show(layout, [engine, services, dismissed](int choice, const std::vector<bool>& toggles) {
        std::vector<ServiceConsent> answer;
        for (std::size_t i = 0; i < services.size(); ++i) {
            // 0 and 1 are the places of the accept and deny buttons in layout.choices, so the two
            // must change together. Any other index saves the switches: on and off store 1 and 0,
            // and a missing switch counts as denied.
            bool granted = choice == 0 ? true : choice == 1 ? false : (i < toggles.size() && toggles[i]);
            engine->prefs().SetInt(ServiceKey(services[i].templateId), granted ? 1 : 0);
            answer.push_back({services[i].templateId, granted});
        }
        // Makes the next Initialize report shouldCollect as false.
        engine->prefs().SetInt(kCollectedKey, 1);
        Events::Emit("consent", {{"choice", choice == 0 ? std::string("accept all")
                                            : choice == 1 ? std::string("deny all")
                                                          : std::string("choices")}});
        if (dismissed) dismissed(answer);
    });
}

}  // namespace local
}  // namespace eng
