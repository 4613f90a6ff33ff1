// Any bytes as the remote configuration document: read as an object of values
// or refused with a reason, and every value read back as the JSON it came as.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "platform/base/json_depth.h"
#include "platform/services/config_service.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    std::map<std::string, std::string> values;
    std::string error;
    if (!eng::RemoteConfig::ParseDocument(text, values, error)) {
        if (error.empty() || !values.empty()) __builtin_trap();
        return 0;
    }
    for (auto& [key, value] : values)
        if (eng::ReadOutsideJson(value).is_discarded()) __builtin_trap();
    return 0;
}
