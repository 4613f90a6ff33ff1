// Any bytes as the partner service's answer: the id is taken out and saved, or
// refused, and the save string always loads back to what was kept.
#include <cstddef>
#include <cstdint>
#include <string>

#include "persistence/save_store.h"
#include "platform/base/log.h"
#include "platform/core/class_state.h"
#include "platform/core/engine.h"
#include "services/zorvane.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static eng::Engine* engine = [] {
        eng::Log::SetEcho(false);
        return new eng::Engine();
    }();
    (void)engine;
    using persistence::ManagerSave;
    std::string body(reinterpret_cast<const char*>(data), size);
    std::string id;
    eng::ResetAll();
    ManagerSave::Init();
    ManagerSave::SetString("cookie", "t", true);
    if (!services::ManagerZorvane::ExtractId(body, id)) return 0;
    if (id.find(':') != std::string::npos) __builtin_trap();  // the second piece never holds the split character
    std::string before = ManagerSave::ZorvaneID();
    ManagerSave::SetZorvaneID(id);
    std::string kept = ManagerSave::ZorvaneID();
    if (kept != id && kept != before) __builtin_trap();
    eng::ResetAll();
    ManagerSave::Init();
    if (ManagerSave::ZorvaneID() != kept || ManagerSave::GetString("cookie", "f") != "t") __builtin_trap();
    return 0;
}
