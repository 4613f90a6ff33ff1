// Any bytes as a recording (--replay FILE): read or refused with one line, in
// bounded time and memory, never a crash. The corpus's recordings name the build
// "fuzz", so the frame lines behind their headers are read too.
#include "app/recording.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string file = fuzz_support::Write("fuzz.replay", fuzz_support::Text(data, size));
    app::Recording rec;
    std::string error;
    if (!app::LoadRecording(file, "fuzz", rec, error)) {
        if (error.empty() || error.find('\n') != std::string::npos) __builtin_trap();
        return 0;
    }
    // What a replay relies on: frames in order, within the bounds, inputs it can play.
    long long last = 0;
    for (const app::RecordedFrame& f : rec.frames) {
        if (f.frame <= last || f.frame > app::kMaxRecordingFrames) __builtin_trap();
        if (f.input.size() > app::kMaxFrameItems || f.answers.size() > app::kMaxFrameItems) __builtin_trap();
        last = f.frame;
    }
    if (rec.ended && (rec.endFrame < last || rec.endFrame > app::kMaxRecordingFrames)) __builtin_trap();
    if (!(rec.dt > 0.f && rec.dt <= 1.f)) __builtin_trap();
    return 0;
}
