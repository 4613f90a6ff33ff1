#include "app/options.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/device/clock.h"
#include "platform/device/device.h"

namespace app {
namespace {
constexpr double kMaxSeconds = 1e9;  // about 32 years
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
           "  --fps F            headless or scripted frame rate (default 60)\n"
           "  --frames N         stop after N frames\n"
           "  --seconds S        stop after S seconds (headless: of frames, default 10;\n"
           "                     window: of wall-clock time, default until closed)\n"
           "  --input FILE       pointer input script, JSON lines (the window then runs\n"
           "                     frames of the fixed --fps time, like headless)\n"
           "  --events FILE      write the event stream, JSON lines\n"
           "  --data-dir DIR     where the saved preferences live\n"
           "                     (default $XDG_DATA_HOME/tennis or ~/.local/share/tennis)\n"
           "  --scene NAME       start in this scene instead of the build's first\n"
           "  --assets DIR       the game's data folder (default: found beside the binary\n"
           "                     or under its install prefix, share/tennis)\n"
           "  --settings FILE    build settings to lay over the boot scene's, a JSON object\n"
           "  --window WxH       window size in pixels (default: a portrait phone\n"
           "                     shape, as large as the desktop allows)\n"
           "  --fullscreen       fill the screen\n"
           "  --screenshot FILE  write a PNG of the last frame (frame N with --frames N) and exit\n"
           "  --font FILE        TrueType font for labels (default: DejaVu Sans through fontconfig)\n"
           "  --no-frame-cap     window: run frames as fast as they come\n"
           "  --smooth-edges     window: smooth edges with a pass of our own where there is\n"
           "                     no multisampling (a software renderer; it costs frame time)\n"
           "  --clear-each-frame window: clear the window before every frame on a software\n"
           "                     renderer too (by default it draws every pixel anew instead)\n"
           "  --stats            window: log frame rate, CPU time and draw calls at the end,\n"
           "                     and how long after launch the first frame was presented\n"
           "  --autoplay         headless: a simulated player plays the match to its end,\n"
           "                     printing each point\n"
           "  --skill X          autoplay: how well it times and aims, 0 to 1 (default 0.7)\n"
           "  --points N         autoplay: keep playing matches until N points are played\n"
           "  --revive           autoplay: take the revive offer (watch its advert) once a match\n"
           "  --record FILE      keep a recording of this run (seed, settings, saved state\n"
           "                     and every input by frame) to play back with --replay\n"
           "  --replay FILE      play a recording back, in the window or --headless, and\n"
           "                     check that the game does what it did when recorded\n"
           "  --no-record        window: keep no recording (by default the window keeps\n"
           "                     its last ten runs with a match under replays/ in the data folder)\n"
           "  --simulate N       balance report: autoplay N matches at each --skill\n"
           "                     (a list, like 0.3,0.6,0.9), from --seed on\n"
           "  --jobs J           simulate: matches played at once, in J processes (default 1)\n"
           "  --out DIR          simulate: where the CSVs and the report go (default balance)\n"
           "  --now TIME         start the wall clock at this UTC time, like 2026-02-14T10:00:00Z\n"
           "  --region XX        the device's region, an ISO 3166 code (default: from the locale)\n"
           "  --no-adv-id        a device without an advertising id\n"
           "  --quiet            do not echo the log to standard error\n"
           "  --version          the game's version\n"
           "  --help             this text\n";
}

namespace {
// Control characters in a message (an argument quoted back with a newline in it)
// are shown as escapes, so the message stays one line.
void OneLine(std::string& message) {
    std::string out;
    for (unsigned char c : message) {
        if (c < 0x20 || c == 0x7f) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    message = std::move(out);
}
bool ParseInto(const std::vector<std::string>& args, Options& o, std::string& error);
}  // namespace

bool ParseOptions(const std::vector<std::string>& args, Options& o, std::string& error) {
    if (ParseInto(args, o, error)) return true;
    OneLine(error);
    return false;
}

namespace {
bool ParseInto(const std::vector<std::string>& args, Options& o, std::string& error) {
    bool window = false;  // an option only the window front end understands
    bool autoplayOnly = false;  // an option only the simulated player understands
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
        } else if (a == "--version") {
            o.version = true;
        } else if (a == "--headless") {
            o.headless = true;
        } else if (a == "--quiet") {
            o.quiet = true;
        } else if (a == "--autoplay") {
            o.autoplay = true;
        } else if (a == "--skill") {
            double k;
            if (!value(v)) return false;
            // A list of skills for the balance report, one for autoplay.
            o.skills.clear();
            for (std::size_t from = 0;;) {
                const std::size_t comma = v.find(',', from);
                const std::string one = v.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
                if (!ParseDouble(one, k) || !(k >= 0.0 && k <= 1.0))
                    return error = "--skill needs a number from 0 to 1 (or a list of them), got \"" + v + "\"", false;
                o.skills.push_back(static_cast<float>(k));
                if (comma == std::string::npos) break;
                from = comma + 1;
            }
            o.skill = o.skills.front();
            autoplayOnly = true;
        } else if (a == "--points") {
            long long n;
            if (!value(v)) return false;
            if (!ParseInt(v, n) || n < 1 || n > 1000000)
                return error = "--points needs a whole number from 1 to 1000000, got \"" + v + "\"", false;
            o.points = static_cast<int>(n);
            autoplayOnly = true;
        } else if (a == "--revive") {
            o.revive = true;
            autoplayOnly = true;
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
            // Bounded, so seconds times frames per second always makes a frame count.
            if (!ParseDouble(v, s) || !(s >= 0.0 && s <= kMaxSeconds))
                return error = "--seconds needs a number from 0 to 1000000000, got \"" + v + "\"", false;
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
        } else if (a == "--window") {
            if (!value(v)) return false;
            long long w = 0, h = 0;
            auto x = v.find('x');
            if (x == std::string::npos || !ParseInt(v.substr(0, x), w) || !ParseInt(v.substr(x + 1), h) || w < 64 ||
                h < 64 || w > 16384 || h > 16384)
                return error = "--window needs WIDTHxHEIGHT in pixels from 64 to 16384, like 1280x720, got \"" + v + "\"",
                       false;
            o.windowWidth = static_cast<int>(w);
            o.windowHeight = static_cast<int>(h);
            window = true;
        } else if (a == "--fullscreen") {
            o.fullscreen = window = true;
        } else if (a == "--screenshot") {
            if (!value(o.screenshot)) return false;
            if (o.screenshot.empty()) return error = "--screenshot needs a file name", false;
            window = true;
        } else if (a == "--font") {
            if (!value(o.fontFile)) return false;
        } else if (a == "--no-frame-cap") {
            o.frameCap = false;
            window = true;
        } else if (a == "--stats") {
            o.stats = window = true;
        } else if (a == "--now") {
            if (!value(v)) return false;
            std::int64_t t = 0;
            if (!eng::ParseUtc(v, t))
                return error = "--now needs a UTC time like 2026-02-14T10:00:00Z, got \"" + v + "\"", false;
            o.now = t;
        } else if (a == "--region") {
            if (!value(v)) return false;
            if (!eng::IsRegionCode(v)) return error = "--region needs a two-letter country code like US, got \"" + v + "\"", false;
            o.region = eng::RegionOfLocale("_" + v);
        } else if (a == "--no-adv-id") {
            o.noAdvId = true;
        } else if (a == "--record") {
            if (!value(o.recordFile)) return false;
            if (o.recordFile.empty()) return error = "--record needs a file name", false;
        } else if (a == "--replay") {
            if (!value(o.replayFile)) return false;
            if (o.replayFile.empty()) return error = "--replay needs a file name", false;
        } else if (a == "--no-record") {
            o.noRecord = window = true;
        } else if (a == "--simulate") {
            long long n;
            if (!value(v)) return false;
            if (!ParseInt(v, n) || n < 1 || n > 100000)
                return error = "--simulate needs a whole number of matches from 1 to 100000, got \"" + v + "\"", false;
            o.simulate = static_cast<int>(n);
        } else if (a == "--jobs") {
            long long n;
            if (!value(v)) return false;
            if (!ParseInt(v, n) || n < 1 || n > 256)
                return error = "--jobs needs a whole number from 1 to 256, got \"" + v + "\"", false;
            o.jobs = static_cast<int>(n);
        } else if (a == "--out") {
            if (!value(o.outDir)) return false;
            if (o.outDir.empty()) return error = "--out needs a folder name", false;
        } else if (a == "--smooth-edges") {
            o.smoothing = true;
            window = true;
        } else if (a == "--clear-each-frame") {
            o.clearEachFrame = window = true;
        } else if (a == "--empty-window") {
            o.emptyWindow = window = true;
        } else {
            error = "unknown option \"" + a + "\" (see --help)";
            return false;
        }
    }
    if (o.simulate > 0) {
        // The report runs its own matches: only the seed and what the report takes go with it.
        if (o.autoplay || o.points || !o.recordFile.empty() || !o.replayFile.empty() || window || o.frames ||
            o.seconds || !o.inputFile.empty() || !o.eventsFile.empty())
            return error = "--simulate goes with --skill, --seed, --jobs, --out, --data-dir and the game's data options only",
                   false;
        if (o.skills.empty()) o.skills = {0.3f, 0.6f, 0.9f};
        if (o.outDir.empty()) o.outDir = "balance";
        return true;
    }
    if ((o.jobs != 1 || !o.outDir.empty())) return error = "--jobs and --out go with --simulate", false;
    if (o.skills.size() > 1) return error = "a list of skills goes with --simulate; --autoplay takes one", false;
    if (!o.replayFile.empty()) {
        if (o.autoplay || !o.inputFile.empty() || !o.recordFile.empty() || !o.settingsFile.empty() || !o.scene.empty() ||
            o.now || !o.region.empty() || o.noAdvId || o.frames || o.seconds)
            return error = "--replay takes the run from its recording: it goes with --headless, --events, --window, "
                           "--fullscreen and --quiet only",
                   false;
    }
    if (autoplayOnly && !o.autoplay) {
        error = "--skill, --points and --revive go with --autoplay";
        return false;
    }
    if (o.autoplay && !o.headless) {
        error = "--autoplay needs --headless";
        return false;
    }
    if (o.frames && o.seconds) {
        error = "give --frames or --seconds, not both";
        return false;
    }
    if (window && o.headless) {
        error = "--window, --fullscreen, --screenshot, --no-frame-cap, --smooth-edges, --clear-each-frame and --stats need the window, not --headless";
        return false;
    }
    if (!o.screenshot.empty() && o.frames && *o.frames == 0) {
        error = "--screenshot needs at least one frame, got --frames 0";
        return false;
    }
    return true;
}
}  // namespace

std::string DataDir(const Options& o) {
    if (!o.dataDir.empty()) return o.dataDir;
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return std::string(x) + "/tennis";
    if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.local/share/tennis";
    return ".tennis-data";
}

}  // namespace app
