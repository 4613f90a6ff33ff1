// Any bytes as an input script: parsed or refused with a message, never a crash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/backend/headless/headless.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    eng::InputScript script;
    std::string error;
    script.Parse(std::string(reinterpret_cast<const char*>(data), size), "fuzz.jsonl", error);
    return 0;
}
