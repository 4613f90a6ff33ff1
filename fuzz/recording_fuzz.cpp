// Any bytes as a recording file: loaded or refused with a one-line message, never a crash.
#include "app/recording.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = (fuzz_support::Scratch() / "recording.jsonl").string();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    app::Recording rec;
    std::string error;
    bool ok = app::LoadRecording(path, "fuzz", rec, error);
    if (!ok && (error.empty() || error.find('\n') != std::string::npos)) __builtin_trap();
    if (ok && rec.build != "fuzz") __builtin_trap();
    return 0;
}
