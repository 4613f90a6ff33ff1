/*
 * Answers partner queries from the save store, logs ping requests and returns a fixed device id.
 */
#include "services/partner.h"

#include "persistence/save_store.h"
#include "platform/log.h"

namespace services::partner {

std::string SavedId() {
    // Until the save store is initialised, the device counts as having no partner id.
    if (!persistence::ManagerSave::isInit) return "-1";
    return persistence::ManagerSave::GetString("ZorvaneID", "-1");
}

bool IsZorvane() { return SavedId() != "-1"; }

void CallApi() { eng::Log::Info("partner ping requested"); }

std::string DeviceUniqueIdentifier() { return "local-device"; }

}  // namespace services::partner
