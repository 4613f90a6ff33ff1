// Any bytes as an input script: parsed or refused with a message, never a crash.
#include "fuzz_support.h"
#include "platform/backend/headless/headless.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    eng::InputScript script;
    std::string error;
    bool ok = script.Parse(fuzz_support::Text(data, size), "fuzz.jsonl", error);
    if (!ok && (error.empty() || error.find('\n') != std::string::npos)) __builtin_trap();
    if (ok && (script.screenWidth < 0 || script.screenHeight < 0)) __builtin_trap();
    return 0;
}
