// Any command line (arguments separated by NUL bytes): accepted with values in
// their ranges, or refused with one line.
#include <cmath>
#include <vector>

#include "app/options.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> args;
    std::string text = fuzz_support::Text(data, size);
    for (std::size_t start = 0; start <= text.size();) {
        std::size_t end = text.find('\0', start);
        if (end == std::string::npos) end = text.size();
        args.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    app::Options o;
    std::string error;
    if (!app::ParseOptions(args, o, error)) {
        if (error.empty() || error.find('\n') != std::string::npos) __builtin_trap();
        return 0;
    }
    if (!(o.fps >= 1.f && o.fps <= 1000.f) || !(o.skill >= 0.f && o.skill <= 1.f)) __builtin_trap();
    if (o.frames && *o.frames < 0) __builtin_trap();
    // 0 by 0 is the default phone shape; a size given is at least 64 by 64.
    if (!(o.windowWidth == 0 && o.windowHeight == 0) && (o.windowWidth < 64 || o.windowHeight < 64)) __builtin_trap();
    if (o.seconds) {
        if (!std::isfinite(*o.seconds) || *o.seconds < 0) __builtin_trap();
        // The frame count the headless front end makes of it must fit.
        volatile long long frames = static_cast<long long>(*o.seconds * o.fps + 0.5);
        (void)frames;
    }
    app::DataDir(o);
    if (o.help) app::HelpText();
    return 0;
}
