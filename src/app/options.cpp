#include "app/options.h"

#include <cerrno>
#include <cstdlib>

namespace app {
namespace {
bool ParseInt(const std::string& s, long long& v) {
    if (s.empty()) return false;
    char* end = nullptr;
    errno = 0;
    v = std::strtoll(s.c_str(), &end, 10);
    return errno == 0 && *end == '\0';
}
bool ParseDouble(const std::string& s, double& v) {
    if (s.empty()) return false;
    char* end = nullptr;
    errno = 0;
    v = std::strtod(s.c_str(), &end);
    return errno == 0 && *end == '\0';
}
}  // namespace

std::string HelpText() {
    return "usage: tennis [options]\n"
           "\n"
           "  --headless         run without a window: fixed frame time, scripted input\n"
           "  --seed N           seed of the game's random generator (default 1)\n"
           "  --fps F            headless frame rate (default 60)\n"
           "  --frames N         headless: stop after N frames\n"
           "  --seconds S        headless: stop after S seconds of frames (default 10)\n"
           "  --input FILE       headless: pointer input script, JSON lines\n"
           "  --events FILE      write the event stream, JSON lines\n"
           "  --data-dir DIR     where the saved preferences live\n"
           "                     (default $XDG_DATA_HOME/tennis or ~/.local/share/tennis)\n"
           "  --scene NAME       start in this scene instead of the build's first\n"
           "  --assets DIR       the game's data folder (default: found beside the binary)\n"
           "  --settings FILE    build settings to lay over the boot scene's, a JSON object\n"
           "  --quiet            do not echo the log to standard error\n"
           "  --help             this text\n";
}

bool ParseOptions(const std::vector<std::string>& args, Options& o, std::string& error) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                error = a + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        std::string v;
        if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--headless") {
            o.headless = true;
        } else if (a == "--quiet") {
            o.quiet = true;
        } else if (a == "--seed") {
            long long n;
            if (!value(v)) return false;
            if (!ParseInt(v, n) || n < 0) return error = "--seed needs a whole number 0 or more, got \"" + v + "\"", false;
            o.seed = static_cast<std::uint64_t>(n);
        } else if (a == "--fps") {
            double f;
            if (!value(v)) return false;
            if (!ParseDouble(v, f) || !(f >= 1.0 && f <= 1000.0))
                return error = "--fps needs a number from 1 to 1000, got \"" + v + "\"", false;
            o.fps = static_cast<float>(f);
        } else if (a == "--frames") {
            long long n;
            if (!value(v)) return false;
            if (!ParseInt(v, n) || n < 0) return error = "--frames needs a whole number 0 or more, got \"" + v + "\"", false;
            o.frames = n;
        } else if (a == "--seconds") {
            double s;
            if (!value(v)) return false;
            if (!ParseDouble(v, s) || !(s >= 0.0)) return error = "--seconds needs a number 0 or more, got \"" + v + "\"", false;
            o.seconds = s;
        } else if (a == "--input") {
            if (!value(o.inputFile)) return false;
        } else if (a == "--events") {
            if (!value(o.eventsFile)) return false;
        } else if (a == "--data-dir") {
            if (!value(o.dataDir)) return false;
        } else if (a == "--scene") {
            if (!value(o.scene)) return false;
        } else if (a == "--assets") {
            if (!value(o.assetsDir)) return false;
        } else if (a == "--settings") {
            if (!value(o.settingsFile)) return false;
        } else {
            error = "unknown option \"" + a + "\" (see --help)";
            return false;
        }
    }
    if (o.frames && o.seconds) {
        error = "give --frames or --seconds, not both";
        return false;
    }
    return true;
}

std::string DataDir(const Options& o) {
    if (!o.dataDir.empty()) return o.dataDir;
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return std::string(x) + "/tennis";
    if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.local/share/tennis";
    return ".tennis-data";
}

}  // namespace app
