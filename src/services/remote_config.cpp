/*
 * Takes remote configuration through a chain of callbacks: dependency check, defaults, fetch,
 * activation and a log of the outcome, each step starting the next when it completes. The
 * component's first run starts the chain, and CallFetchRemote enters it at the fetch. Each
 * callback holds a Ref to the manager and stops if the manager is gone by then. The pointer app
 * acts as the gate: it stays null until the dependency check succeeds, and neither fetch nor
 * activation proceeds without it.
 */
#include "services/remote_config.h"

#include <map>

#include "platform/base/log.h"
#include "platform/core/class_state.h"
#include "platform/services/analytics.h"
#include "services/zorvane.h"

namespace services {

// Kept for the whole run; ResetAll clears it for a fresh start in the same process.
const eng::ClassState kManagerRemoteConfigState{"ManagerRemoteConfig", &ManagerRemoteConfig::ResetForTests};

void ManagerRemoteConfig::Init() {
    if (ManagerRemoteConfig* old = instance.get()) eng::Destroy(&old->gameObject());
    eng::SceneObject* o = eng::CreateObject("ManagerRemoteConfig");
    eng::KeepAcrossLoads(o);
    instance = o->AddComponent<ManagerRemoteConfig>();
}

void ManagerRemoteConfig::InitializeGlobalServices() {
    eng::RemoteConfig& rc = eng::Engine::Current().extension<eng::RemoteConfig>();
    rc.CheckAndFixDependencies([self = eng::Ref<ManagerRemoteConfig>(this), &rc](eng::DependencyStatus status) {
        ManagerRemoteConfig* m = self.get();
        if (!m) return;
        if (status == eng::DependencyStatus::Available) {
            // Set before the defaults are sent off, because the fetch that follows them turns back
            // while app is null.
            m->app = &rc;
            m->SetRemoveConfigDefaults();
        } else {
            eng::Log::Error(std::string("Could not resolve all remote config dependencies: ") +
                            eng::DependencyStatusName(status) + ". The services are not safe to use.");
        }
    });
}

void ManagerRemoteConfig::SetRemoveConfigDefaults() {
    std::map<std::string, std::string> defaults{{strShouldDisplay, valueShouldDisplay}};
    eng::Engine::Current().extension<eng::RemoteConfig>().SetDefaults(
        std::move(defaults), [self = eng::Ref<ManagerRemoteConfig>(this)](const eng::AsyncTask&) {
            // The task's outcome is not looked at, so the fetch goes ahead whether or not the
            // defaults were accepted.
            if (ManagerRemoteConfig* m = self.get()) m->FetchRemoteConfig();
        });
}

void ManagerRemoteConfig::FetchRemoteConfig() {
    if (!app) {
        eng::Log::Error("Remote config is not initialized: its services must not be used before the dependency "
                        "check has set them up.");
        return;
    }
    eng::Log::Info("Fetching data...");
    app->Fetch(0.0, [self = eng::Ref<ManagerRemoteConfig>(this)](const eng::AsyncTask& task) {
        ManagerRemoteConfig* m = self.get();
        if (!m) return;
        // This catches a task that did not finish; whether the fetch itself succeeded is read from
        // Info in the next step.
        if (!task.isCompleted) {
            eng::Log::Error(task.name + " incomplete: Status '" + task.Status() + "'");
            return;
        }
        m->ActivateRetrievedRemoteConfigValues();
    });
}

void ManagerRemoteConfig::ActivateRetrievedRemoteConfigValues() {
    if (!app) return;
    const eng::FetchInfo info = app->Info();
    // After a fetch that did not succeed the chain ends here, without activating anything.
    if (info.lastFetchStatus != eng::LastFetchStatus::Success) return;
    // The fetch info is captured by value, since the local variable is gone if the callback runs
    // after this method returns.
    app->Activate([self = eng::Ref<ManagerRemoteConfig>(this), info](bool) {
        ManagerRemoteConfig* m = self.get();
        if (!m) return;
        eng::Log::Info("Remote data loaded and ready (last fetch time " + info.fetchTime.Iso() + ").");
        m->OnFetchSuccess();
    });
}

void ManagerRemoteConfig::OnFetchSuccess() {
    eng::Log::Info("Remote config, fetch success");
    eng::Log::Info(std::string("PopUp value : ") + (ShouldDisplayPopUp() ? "True" : "False"));
}

void ManagerRemoteConfig::CallFetchRemote() {
    if (!instance.get()) {
        eng::Log::Info("RemoteConfigManager, instance not created, creating one");
        Init();
    }
    instance.get()->FetchRemoteConfig();
}

bool ManagerRemoteConfig::ShouldDisplayPopUp() { return ManagerZorvane::IsZorvane(); }

void ManagerRemoteConfig::RegisterPopup20() { eng::AnalyticsService::LogEvent("popup_20_show"); }
void ManagerRemoteConfig::RegisterPopup20Clicked() { eng::AnalyticsService::LogEvent("popup_20_clicked"); }

}  // namespace services
