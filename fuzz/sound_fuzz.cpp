// Any bytes as a sound file (WAV, Ogg Vorbis, ...): decoded to mono samples or
// refused with a reason; and checked as the window checks a file it decodes
// later, which reads an Ogg stream's own header and last page.
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "platform/kinds/audio.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::int16_t> samples;
    int rate = 0;
    std::string error;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    bool ok = eng::AudioClip::Decode(bytes, samples, rate, error);
    // A decoded clip has a rate; a refused one says why.
    if (ok ? rate <= 0 : error.empty()) __builtin_trap();
    int checkedRate = 0;
    std::string checkError;
    ok = eng::AudioClip::Check(bytes, checkedRate, checkError);
    // A file that passes the checks has a rate a clip takes.
    if (ok ? checkedRate < 1000 || checkedRate > 192000 : checkError.empty()) __builtin_trap();
    return 0;
}
