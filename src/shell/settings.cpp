/*
 * Passes one component's values on to the engine's extensions as it is created, and lets other
 * code find that component. The override file is laid over the fields first, so every Configure
 * call receives the overridden values. The cached handle and the override path are static, shared
 * by successive Settings objects until ResetForTests clears them.
 */
#include "shell/settings.h"

#include "platform/core/class_state.h"
#include "platform/core/field_file.h"
#include "platform/device/bridge.h"
#include "platform/services/analytics.h"
#include "platform/services/config_service.h"

namespace shell {

// Kept for the whole run; ResetAll clears it for a fresh start in the same process.
const eng::ClassState kSettingsState{"Settings", &Settings::ResetForTests};

eng::Ref<Settings> Settings::instance;

void Settings::OnCreate() {
    if (!overrideFile.empty()) {
        std::string error;
        if (!ApplySettingsFile(*this, overrideFile, error)) eng::Engine::Current().Fail(error);
    }
    auto& bridge = eng::Engine::Current().extension<eng::AndroidBridge>();
    bridge.SetApiLevel(androidApiLevel);
    bridge.SetInstalledPackages(installedPackages);
    eng::Engine::Current().extension<eng::RemoteConfig>().Configure(remoteConfigUrl, caBundle, httpTimeout);
    eng::Engine::Current().extension<eng::Analytics>().Configure(analyticsUrl, caBundle, httpTimeout);
    ConfigureAdNetwork();
    ConfigureLocalServices();
}

void Settings::ConfigureLocalServices() const {
    auto& local = eng::Engine::Current().extension<eng::local::LocalOnlineServices>();
    local.ConfigurePartner({localPartnerDelay, localPartnerAnswer, localPartnerFails});
    local.ConfigureConfig({localConfigDelay, localConfigAnswer, localConfigFails});
    // Analytics has no answer field in Settings, so its reply is fixed here; only delay and
    // failure vary.
    local.ConfigureAnalytics({localAnalyticsDelay, "{}", localAnalyticsFails});
}

void Settings::ConfigureAdNetwork() const {
    eng::Engine::Current().extension<eng::local::LocalAdNetwork>().Configure(
        {localAdUnits, localAdCountdown, localAdCloseSeconds});
}

Settings* Settings::Instance() {
    if (Settings* cached = instance.get()) return cached;
    eng::SceneObject* o = eng::Find("SETTINGS");
    // A miss stores null, so the next call searches again and can find a Settings created later.
    instance = o ? o->GetComponent<Settings>() : nullptr;
    return instance.get();
}

void Settings::ResetForTests() {
    instance.Reset();
    // Otherwise the next Settings created would apply the old file again.
    overrideFile.clear();
}

bool ApplySettingsFile(Settings& settings, const std::string& file, std::string& error) {
    // File keys are matched to the names in Settings::Fields, so a new member must be listed there
    // to be overridable.
    return eng::ApplyFieldFile(file, settings, error);
}

}  // namespace shell
