// Any bytes as a sound file (WAV, Ogg Vorbis, ...): decoded to mono samples or
// refused with a reason.
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "platform/kinds/audio.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::int16_t> samples;
    int rate = 0;
    std::string error;
    bool ok = eng::AudioClip::Decode(std::string_view(reinterpret_cast<const char*>(data), size), samples, rate, error);
    // A decoded clip has a rate; a refused one says why.
    if (ok ? rate <= 0 : error.empty()) __builtin_trap();
    return 0;
}
