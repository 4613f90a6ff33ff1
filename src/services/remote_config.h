// The gateway to remote configuration and analytics. Init (at boot) makes its
// own persistent object; when that first runs it checks the services, sets the
// defaults, fetches, activates and logs the outcome. No fetched value steers
// the game: whether the partner invitation may show is the partner client's
// answer. It also logs the invitation popup's two analytics events.
#pragma once

#include <string>

#include "platform/core/engine.h"
#include "platform/services/config_service.h"

namespace services {

class ManagerRemoteConfig : public eng::Component {
    ENG_COMPONENT(ManagerRemoteConfig)
public:
    static inline eng::Ref<ManagerRemoteConfig> instance;

    eng::RemoteConfig* app = nullptr;  // set once the dependency check says the services are there
    std::string strShouldDisplay = "displayPopup";
    std::string valueShouldDisplay = "false";  // JSON text of the default

    // Replaces any manager with a fresh one on a new persistent object.
    static void Init();
    void OnFirstRun() override { InitializeGlobalServices(); }

    void InitializeGlobalServices();
    void SetRemoveConfigDefaults();
    void FetchRemoteConfig();
    void ActivateRetrievedRemoteConfigValues();
    void OnFetchSuccess();

    static void CallFetchRemote();
    static bool ShouldDisplayPopUp();
    static void RegisterPopup20();
    static void RegisterPopup20Clicked();

    // For tests only.
    static void ResetForTests() { instance.Reset(); }
};

}  // namespace services
