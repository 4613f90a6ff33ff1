/*
 * Turns the command line into an Options record and writes the help text and the manual page from
 * the same table. ParseOptions passes each argument to its table row, whose function checks the
 * value and stores it; then one of three checks, for merging, simulating or an ordinary run,
 * refuses options that do not go together. Rows also carry `needs` bits, gathered while reading,
 * so those checks know that an option was given even when its value equals the default. Each
 * failure leaves a message in `error` and returns false up the chain. DataDir is separate and
 * works on the finished record.
 */
#include "app/options.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/device/clock.h"
#include "platform/device/device.h"

namespace app {
namespace {
// With --fps held to 1000 at most, the largest product is 1e12 frames, which fits a long long with
// room to spare.
constexpr double kMaxSeconds = 1e9;  // about 32 years
// True only when the whole string is one number: "12x" stops at the x and is refused. The empty
// string is turned away first, because strtoll would return 0 with `end` at the terminator and
// look like a success. errno is cleared beforehand since strtoll sets it on overflow but never
// resets it. `v` may be overwritten even when the answer is false.
bool ParseInt(const std::string& s, long long& v) {
    if (s.empty()) return false;
    char* end = nullptr;
    errno = 0;
    v = std::strtoll(s.c_str(), &end, 10);
    return errno == 0 && *end == '\0';
}
// Works like ParseInt, but strtod also accepts "nan" and "inf". Callers therefore write their
// ranges as !(x >= lo && x <= hi), which refuses NaN too, while x < lo || x > hi would let it
// through.
bool ParseDouble(const std::string& s, double& v) {
    if (s.empty()) return false;
    char* end = nullptr;
    errno = 0;
    v = std::strtod(s.c_str(), &end);
    return errno == 0 && *end == '\0';
}
// Always returns false, so a caller can set the message and leave in one statement.
bool Fail(std::string& error, std::string message) {
    error = std::move(message);
    return false;
}
std::string Got(const std::string& v) { return ", got \"" + v + "\""; }

// A whole number in [lo, hi], or the option's one-line complaint.
bool WholeIn(const std::string& v, long long lo, long long hi, const char* what, long long& n, std::string& error) {
    // The range is tested only after a successful parse, so `n` always holds a parsed number when
    // it is compared.
    if (ParseInt(v, n) && n >= lo && n <= hi) return true;
    return Fail(error, std::string(what) + Got(v));
}

// What an option's value sets. Switches get an empty value.
using Apply = bool (*)(Options&, const std::string&, std::string&);

// Clearing the list first makes a repeated --skill replace the earlier one instead of adding to
// it.
bool Skills(Options& o, const std::string& v, std::string& error) {
    // A list of skills for the balance report, one for autoplay.
    o.skills.clear();
    // Cuts at each comma: "0.3,0.6" gives a piece from 0 and one from 4, and the second finds no
    // further comma and ends the loop. A trailing or doubled comma yields an empty piece, which
    // ParseDouble refuses.
    for (std::size_t from = 0;;) {
        const std::size_t comma = v.find(',', from);
        const std::string one = v.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        double k;
        if (!ParseDouble(one, k) || !(k >= 0.0 && k <= 1.0))
            return Fail(error, "--skill needs a number from 0 to 1 (or a list of them)" + Got(v));
        o.skills.push_back(static_cast<float>(k));
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
    // The list cannot be empty here, because the loop stores a value before it can break.
    o.skill = o.skills.front();
    return true;
}

bool WindowSize(Options& o, const std::string& v, std::string& error) {
    long long w = 0, h = 0;
    // Only the first x splits the value, so "1280x720x2" leaves "720x2" as the height and fails to
    // parse. The tests below run left to right, which keeps substr from being reached without an x
    // and the sizes from being compared before both are parsed.
    auto x = v.find('x');
    if (x == std::string::npos || !ParseInt(v.substr(0, x), w) || !ParseInt(v.substr(x + 1), h) || w < 64 || h < 64 ||
        w > 16384 || h > 16384)
        return Fail(error, "--window needs WIDTHxHEIGHT in pixels from 64 to 16384, like 1280x720" + Got(v));
    o.windowWidth = static_cast<int>(w);
    o.windowHeight = static_cast<int>(h);
    return true;
}

// A shard's index or count from the batch engine's environment: a Slurm array
// job's task (from its first id on), a Kubernetes Indexed Job's completion index.
bool ShardFromEnvironment(bool index, long long& v) {
    // A variable that is unset or not a number counts as absent, so the || chains below go on to
    // the next name.
    auto read = [&](const char* name) {
        const char* s = std::getenv(name);
        return s && ParseInt(s, v);
    };
    if (!index) return read("SLURM_ARRAY_TASK_COUNT") || read("TENNIS_SHARDS");
    // Array ids need not start at 0 while a slice index does, so the first id is taken off: with
    // ids 5 to 12, task 7 becomes index 2. Without a readable minimum the id is used as it stands.
    if (read("SLURM_ARRAY_TASK_ID")) {
        long long first = 0;
        if (const char* m = std::getenv("SLURM_ARRAY_TASK_MIN"); m && ParseInt(m, first)) v -= first;
        return true;
    }
    return read("JOB_COMPLETION_INDEX");
}

// Each half can be given or taken from the environment on its own: "3/8", "env/8" and "env" are
// all accepted forms, the last being short for "env/env". A value with no slash leaves the count
// empty, which fails as a number further down.
bool Shard(Options& o, const std::string& v, std::string& error) {
    const std::string slice = v == "env" ? "env/env" : v;
    const auto slash = slice.find('/');
    const std::string i = slice.substr(0, slash), k = slash == std::string::npos ? "" : slice.substr(slash + 1);
    long long index = -1, count = 0;
    if (i == "env" && !ShardFromEnvironment(true, index))
        return Fail(error, "--shard env needs SLURM_ARRAY_TASK_ID or JOB_COMPLETION_INDEX in the environment");
    if (k == "env" && !ShardFromEnvironment(false, count))
        return Fail(error, "--shard needs the count: K in I/K, SLURM_ARRAY_TASK_COUNT or TENNIS_SHARDS");
    // Halves read from the environment are already numbers and skip ParseInt, but they pass
    // through the same range test. The message adds the values found, as "env" alone would not
    // show what was wrong.
    if ((i != "env" && !ParseInt(i, index)) || (k != "env" && !ParseInt(k, count)) || count < 1 || count > 100000 ||
        index < 0 || index >= count)
        return Fail(error, "--shard needs I/K, slice I (from 0) of K slices, K up to 100000, like 3/8" + Got(v) +
                               (i == "env" || k == "env" ? " (" + std::to_string(index) + "/" + std::to_string(count) +
                                                               " from the environment)"
                                                         : ""));
    // The count is at least 1 here, so a nonzero shardCount later means that --shard was given.
    o.shardIndex = static_cast<int>(index);
    o.shardCount = static_cast<int>(count);
    return true;
}

}  // namespace

// The one table of options: the parser, --help, the README's command line and
// the manual page are all made from it, so they cannot part.
const std::vector<OptionSpec>& OptionTable() {
    using O = Options;
    using S = const std::string;
    using E = std::string;
    // Built once, on the first call, and shared from then on, so pointers to its rows stay valid.
    // A row holds the name, the argument's name (empty for a switch), the help text, the `needs`
    // bits and the function that stores the value. That function's result means success, which is
    // why switches return their own assignment of true, and --no-frame-cap, which assigns false,
    // negates it. The order of the rows is the order in the help and the manual page.
    static const std::vector<OptionSpec> table = {
        {"--headless", "", "run without a window: fixed frame time, scripted input", 0,
         [](O& o, S&, E&) { return o.headless = true; }},
        {"--seed", "N", "seed of the game's random generator (default 1)", 0,
         [](O& o, S& v, E& e) {
             long long n;
             // A negative number is refused because the seed is stored unsigned, where -1 would
             // wrap round to a huge value.
             if (!ParseInt(v, n) || n < 0) return Fail(e, "--seed needs a whole number 0 or more" + Got(v));
             o.seed = static_cast<std::uint64_t>(n);
             return true;
         }},
        {"--fps", "F", "headless or scripted frame rate (default 60)", 0,
         [](O& o, S& v, E& e) {
             double f;
             // The lower limit also keeps a frame's length, 1/F, at one second or less.
             if (!ParseDouble(v, f) || !(f >= 1.0 && f <= 1000.0))
                 return Fail(e, "--fps needs a number from 1 to 1000" + Got(v));
             o.fps = static_cast<float>(f);
             return true;
         }},
        {"--frames", "N", "stop after N frames", 0,
         [](O& o, S& v, E& e) {
             long long n;
             if (!ParseInt(v, n) || n < 0) return Fail(e, "--frames needs a whole number 0 or more" + Got(v));
             // `frames` is an optional, so a limit of 0 frames stays distinct from no limit.
             o.frames = n;
             return true;
         }},
        {"--seconds", "S",
         "stop after S seconds, 0 to 1000000000 (headless: of frames,\n"
         "default 10; window: of wall-clock time, default until closed)",
         0,
         [](O& o, S& v, E& e) {
             double s;
             // Bounded, so seconds times frames per second always makes a frame count.
             if (!ParseDouble(v, s) || !(s >= 0.0 && s <= kMaxSeconds))
                 return Fail(e, "--seconds needs a number from 0 to 1000000000" + Got(v));
             o.seconds = s;
             return true;
         }},
        {"--input", "FILE",
         "pointer input script, JSON lines (the window then runs\n"
         "frames of the fixed --fps time, like headless)",
         0, [](O& o, S& v, E&) { return o.inputFile = v, true; }},
        {"--events", "FILE", "write the event stream, JSON lines", 0,
         [](O& o, S& v, E&) { return o.eventsFile = v, true; }},
        {"--data-dir", "DIR",
         "where the saved preferences live\n"
         "(default $XDG_DATA_HOME/tennis or ~/.local/share/tennis)",
         0, [](O& o, S& v, E&) { return o.dataDir = v, true; }},
        {"--scene", "NAME", "start in this scene instead of the build's first", 0,
         [](O& o, S& v, E&) { return o.scene = v, true; }},
        {"--assets", "DIR",
         "the game's data folder (default: found beside the binary\n"
         "or under its install prefix, share/tennis)",
         0, [](O& o, S& v, E&) { return o.assetsDir = v, true; }},
        {"--settings", "FILE", "build settings to lay over the boot scene's, a JSON object", 0,
         [](O& o, S& v, E&) { return o.settingsFile = v, true; }},
        {"--window", "WxH",
         "window size in pixels (default: a portrait phone\n"
         "shape, as large as the desktop allows)",
         kWindowOnly, WindowSize},
        {"--fullscreen", "", "fill the screen", kWindowOnly, [](O& o, S&, E&) { return o.fullscreen = true; }},
        {"--screenshot", "FILE", "write a PNG of the last frame (frame N with --frames N) and exit", kWindowOnly,
         [](O& o, S& v, E& e) {
             // An empty field is how the rest of the program sees that the option was not given,
             // so an empty name would be ignored without a word. The same holds for --record,
             // --replay and --out.
             if (v.empty()) return Fail(e, "--screenshot needs a file name");
             // The comma operator stores the value first and then returns true.
             return o.screenshot = v, true;
         }},
        {"--font", "FILE", "TrueType font for labels (default: DejaVu Sans through fontconfig)", 0,
         [](O& o, S& v, E&) { return o.fontFile = v, true; }},
        {"--no-frame-cap", "", "window: run frames as fast as they come", kWindowOnly,
         [](O& o, S&, E&) { return !(o.frameCap = false); }},
        {"--smooth-edges", "",
         "window: smooth edges with a pass of our own where there is\n"
         "no multisampling (a software renderer; it costs frame time)",
         kWindowOnly, [](O& o, S&, E&) { return o.smoothing = true; }},
        {"--clear-each-frame", "",
         "window: clear the window before every frame on a software\n"
         "renderer too (by default it draws every pixel anew instead)",
         kWindowOnly, [](O& o, S&, E&) { return o.clearEachFrame = true; }},
        {"--empty-window", "",
         "window: only clear and show the window, no scene drawn and no\n"
         "sound (what the window alone costs, with --stats)",
         kWindowOnly, [](O& o, S&, E&) { return o.emptyWindow = true; }},
        {"--stats", "",
         "window: log frame rate, CPU time and draw calls at the end,\n"
         "and how long after launch the first frame was presented",
         kWindowOnly, [](O& o, S&, E&) { return o.stats = true; }},
        {"--autoplay", "",
         "headless: a simulated player plays the match to its end,\n"
         "printing each point",
         0, [](O& o, S&, E&) { return o.autoplay = true; }},
        {"--skill", "X", "autoplay: how well it times and aims, 0 to 1 (default 0.7)", kAutoplayOnly, Skills},
        {"--points", "N", "autoplay: keep playing matches until N points are played", kAutoplayOnly,
         [](O& o, S& v, E& e) {
             long long n;
             if (!WholeIn(v, 1, 1000000, "--points needs a whole number from 1 to 1000000", n, e)) return false;
             // The range starts at 1 because 0 points stands for no --points in the checks below,
             // and its upper end keeps the cast to int exact.
             o.points = static_cast<int>(n);
             return true;
         }},
        {"--revive", "", "autoplay: take the revive offer (watch its advert) once a match", kAutoplayOnly,
         [](O& o, S&, E&) { return o.revive = true; }},
        {"--record", "FILE",
         "keep a recording of this run (seed, settings, saved state\n"
         "and every input by frame) to play back with --replay",
         0,
         [](O& o, S& v, E& e) {
             if (v.empty()) return Fail(e, "--record needs a file name");
             return o.recordFile = v, true;
         }},
        {"--replay", "FILE",
         "play a recording back, in the window or --headless, and\n"
         "check that the game does what it did when recorded",
         0,
         [](O& o, S& v, E& e) {
             if (v.empty()) return Fail(e, "--replay needs a file name");
             return o.replayFile = v, true;
         }},
        {"--no-record", "",
         "window: keep no recording (by default the window keeps\n"
         "its last ten runs with a match under replays/ in the data folder)",
         kWindowOnly, [](O& o, S&, E&) { return o.noRecord = true; }},
        {"--simulate", "N",
         "balance report: autoplay N matches at each --skill\n"
         "(a list, like 0.3,0.6,0.9), from --seed on",
         0,
         [](O& o, S& v, E& e) {
             long long n;
             if (!WholeIn(v, 1, 100000, "--simulate needs a whole number of matches from 1 to 100000", n, e))
                 return false;
             // Never 0 here, and ParseInto relies on that: a value above 0 is what selects the
             // balance report.
             o.simulate = static_cast<int>(n);
             return true;
         }},
        {"--jobs", "J", "simulate: matches played at once, in J processes (default 1)", 0,
         [](O& o, S& v, E& e) {
             long long n;
             if (!WholeIn(v, 1, 256, "--jobs needs a whole number from 1 to 256", n, e)) return false;
             o.jobs = static_cast<int>(n);
             return true;
         }},
        {"--shard", "I/K",
         "simulate: play only slice I (from 0) of K slices of the\n"
         "matches and keep them in --out for --merge; \"env\" takes I\n"
         "and K from Slurm's array job or a Kubernetes Indexed Job\n"
         "(JOB_COMPLETION_INDEX, with K given or in TENNIS_SHARDS)",
         0, Shard},
        {"--merge", "DIR...",
         "balance report: make the report in --out of the matches in\n"
         "these shard folders; together they must hold each match once",
         0,
         [](O& o, S& v, E&) {
             // Called once for each folder of the list, so the folders gather in the order given;
             // a second --merge adds to them.
             o.merge.push_back(v);
             return true;
         }},
        {"--out", "DIR", "simulate: where the CSVs and the report go (default balance)", 0,
         [](O& o, S& v, E& e) {
             if (v.empty()) return Fail(e, "--out needs a folder name");
             return o.outDir = v, true;
         }},
        {"--now", "TIME", "start the wall clock at this UTC time, like 2026-02-14T10:00:00Z", 0,
         [](O& o, S& v, E& e) {
             std::int64_t t = 0;
             if (!eng::ParseUtc(v, t)) return Fail(e, "--now needs a UTC time like 2026-02-14T10:00:00Z" + Got(v));
             o.now = t;
             return true;
         }},
        {"--region", "XX", "the device's region, an ISO 3166 code (default: from the locale)", 0,
         [](O& o, S& v, E& e) {
             if (!eng::IsRegionCode(v)) return Fail(e, "--region needs a two-letter country code like US" + Got(v));
             // The checked code is handed over in the form of a locale name's tail, "_US" for US.
             o.region = eng::RegionOfLocale("_" + v);
             return true;
         }},
        {"--no-adv-id", "", "a device without an advertising id", 0, [](O& o, S&, E&) { return o.noAdvId = true; }},
        {"--quiet", "", "do not echo the log to standard error", 0, [](O& o, S&, E&) { return o.quiet = true; }},
        {"--version", "", "the game's version and the binary's build id", 0,
         [](O& o, S&, E&) { return o.version = true; }},
        {"--help", "", "this text", 0, [](O& o, S&, E&) { return o.help = true; }},
    };
    return table;
}

namespace {

constexpr std::size_t kHelpColumn = 21;  // where the explanations start

// Splits at newlines and returns at least one line even for an empty text, so each option gets its
// line in the help.
std::vector<std::string> HelpLines(const char* help) {
    std::vector<std::string> out;
    std::string s = help;
    for (std::size_t from = 0;;) {
        const std::size_t nl = s.find('\n', from);
        out.push_back(s.substr(from, nl == std::string::npos ? std::string::npos : nl - from));
        if (nl == std::string::npos) return out;
        from = nl + 1;
    }
}

// Gives "--seed N" for an option with a value and the bare name for a switch, whose `arg` is an
// empty string and not null.
std::string Synopsis(const OptionSpec& s) { return std::string(s.name) + (*s.arg ? std::string(" ") + s.arg : ""); }

// Roff escapes: a backslash, and a leading dot or quote that would read as a request.
std::string Roff(const std::string& text) {
    // Hyphens become \- so that option names print with real minus signs: "--seed" turns into
    // "\-\-seed". Only the first character needs the \& guard, since a request is recognised at
    // the start of a line and ManPage joins each help text into a single line.
    std::string out;
    for (char c : text) out += c == '\\' ? std::string("\\e") : c == '-' ? std::string("\\-") : std::string(1, c);
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out = "\\&" + out;
    return out;
}

}  // namespace

std::string HelpText() {
    std::string out = "usage: tennis [options]\n\n";
    for (const OptionSpec& s : OptionTable()) {
        std::string head = "  " + Synopsis(s);
        // Pads the name up to the help column: "  --seed N" is 10 characters and gets 11 spaces. A
        // head of 21 or more still gets one space, so it never runs into its explanation.
        head += head.size() < kHelpColumn ? std::string(kHelpColumn - head.size(), ' ') : " ";
        bool first = true;
        // The first line follows the option's name; later ones are indented by the full column so
        // that they line up under it.
        for (const std::string& line : HelpLines(s.help)) {
            out += (first ? head : std::string(kHelpColumn, ' ')) + line + "\n";
            first = false;
        }
    }
    return out;
}

// The fixed text here is already written in roff, while the version and the table's strings go
// through Roff first. Text added to the literals needs its own escapes.
std::string ManPage(const std::string& version) {
    std::string out;
    out += ".TH TENNIS 6 \"\" \"tennis " + Roff(version) + "\" \"Games\"\n";
    out += ".SH NAME\ntennis \\- a casual 3D tennis game\n";
    out += ".SH SYNOPSIS\n.B tennis\n[\\fIoptions\\fR]\n";
    out +=
        ".SH DESCRIPTION\n"
        "A casual 3D tennis game: serve by touching down while the power bar swings and swiping up,\n"
        "return by swiping while the range circle shows. A keyboard or a game pad plays too.\n"
        "Without a display, or with \\fB\\-\\-headless\\fR, it runs without a window.\n";
    out += ".SH OPTIONS\n";
    for (const OptionSpec& s : OptionTable()) {
        // After .TP the next line is the tag and the line after it the indented body, so the
        // newlines between name and help matter.
        out += ".TP\n\\fB" + Roff(s.name) + "\\fR";
        if (*s.arg) out += " \\fI" + Roff(s.arg) + "\\fR";
        out += "\n";
        std::string text;
        // The help's line breaks suit a terminal; here they become spaces, and roff fills the
        // lines to the reader's width.
        for (const std::string& line : HelpLines(s.help)) text += (text.empty() ? "" : " ") + line;
        out += Roff(text) + "\n";
    }
    out +=
        ".SH EXIT STATUS\n"
        "0 when the run ends well; 1 when the game stops on a broken data file, a drifted replay or a\n"
        "second game on the same data folder; 2 for a bad command line or an unreadable file.\n";
    out +=
        ".SH FILES\n.TP\n.I $XDG_DATA_HOME/tennis\n"
        "the saved preferences, device ids and the window's recordings (default\n"
        ".IR ~/.local/share/tennis )\n";
    return out;
}

namespace {
// Control characters in a message (an argument quoted back with a newline in it)
// are shown as escapes, so the message stays one line.
void OneLine(std::string& message) {
    std::string out;
    // The bytes are read as unsigned because a plain char may be negative for UTF-8 text, which
    // would then count as below 0x20 and be escaped. A newline comes out as \x0a.
    for (unsigned char c : message) {
        if (c < 0x20 || c == 0x7f) {
            char buf[8];
            // Four characters and the terminator, which fit the buffer.
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    message = std::move(out);
}

// Names must match in full, so neither a shortened name nor "--seed=5" is found. The result points
// into the static table and is null for an unknown name.
const OptionSpec* FindOption(const std::string& a) {
    const std::string name = a == "-h" ? "--help" : a;
    for (const OptionSpec& s : OptionTable())
        if (name == s.name) return &s;
    return nullptr;
}

// Each argument through its row of the table; `needs` gathers what the options given need.
bool ReadArguments(const std::vector<std::string>& args, Options& o, unsigned& needs, std::string& error) {
    // `i` moves past the values as well as the names: in "--seed 5 --quiet" it goes from 0 to 1
    // for the value and then on to 2. Reading stops at the first failure, with the options before
    // it already stored in `o`.
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const OptionSpec* s = FindOption(a);
        if (!s) return Fail(error, "unknown option \"" + a + "\" (see --help)");
        std::string v;
        if (*s->arg) {
            if (i + 1 >= args.size()) return Fail(error, a + " needs a value");
            // The next argument is taken as the value whatever it looks like, so "--seed -1"
            // reaches that option's own complaint.
            v = args[++i];
        }
        if (!s->apply(o, v, error)) return false;
        // A list runs to the next option.
        const std::string arg = s->arg;
        // The first value has been applied above, so a list needs at least one. For "--merge a b
        // --out r" the loop then takes b and stops at --out, leaving it to the outer loop. Only a
        // leading "--" ends the list.
        if (arg.size() > 3 && arg.compare(arg.size() - 3, 3, "...") == 0)
            while (i + 1 < args.size() && args[i + 1].rfind("--", 0) != 0)
                if (!s->apply(o, args[++i], error)) return false;
        // Recorded even when the value changes nothing: --skill 0.7 equals the default but still
        // requires --autoplay.
        needs |= s->needs;
    }
    return true;
}

// "--window, --fullscreen, .. and --no-record", from the table.
std::string WindowOnlyNames() {
    // Taken from the `needs` bits, so a new window-only row shows up in the message by itself.
    std::vector<std::string> names;
    for (const OptionSpec& s : OptionTable())
        if (s.needs & kWindowOnly) names.push_back(s.name);
    std::string out;
    // The last name is joined with "and", the others with commas: three names give "a, b and c".
    // The test for the first comes before the test for the last, so a single name gets no joiner.
    for (std::size_t i = 0; i < names.size(); ++i)
        out += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    return out;
}

// Also fills in the defaults for the skills and the output folder. They are set this late because
// the other checks read an empty field as "not given", which a default set earlier would hide.
bool CheckSimulation(Options& o, bool window, std::string& error) {
    // The report runs its own matches: only the seed and what the report takes go with it.
    if (o.autoplay || o.points || !o.recordFile.empty() || !o.replayFile.empty() || window || o.frames || o.seconds ||
        !o.inputFile.empty() || !o.eventsFile.empty())
        return Fail(error,
                    "--simulate goes with --skill, --seed, --jobs, --out, --data-dir and the game's data options only");
    if (o.skills.empty()) o.skills = {0.3f, 0.6f, 0.9f};
    if (o.outDir.empty()) o.outDir = "balance";
    return true;
}

// Checks an ordinary run, windowed or headless, and changes nothing in `o`. The first rule that is
// broken gives the message.
bool CheckRun(const Options& o, unsigned needs, std::string& error) {
    const bool window = needs & kWindowOnly;
    if ((o.jobs != 1 || !o.outDir.empty())) return Fail(error, "--jobs and --out go with --simulate");
    if (o.skills.size() > 1) return Fail(error, "a list of skills goes with --simulate; --autoplay takes one");
    // These options would change what the recording fixes, or how long it runs, so they are
    // refused and not overridden in silence.
    if (!o.replayFile.empty() &&
        (o.autoplay || !o.inputFile.empty() || !o.recordFile.empty() || !o.settingsFile.empty() || !o.scene.empty() ||
         o.now || !o.region.empty() || o.noAdvId || o.frames || o.seconds))
        return Fail(error,
                    "--replay takes the run from its recording: it goes with --headless, --events, --window, "
                    "--fullscreen and --quiet only");
    // After the replay rule above, --replay with --points or --revive ends up here, since autoplay
    // was already ruled out.
    if ((needs & kAutoplayOnly) && !o.autoplay) return Fail(error, "--skill, --points and --revive go with --autoplay");
    if (o.autoplay && !o.headless) return Fail(error, "--autoplay needs --headless");
    if (o.frames && o.seconds) return Fail(error, "give --frames or --seconds, not both");
    if (window && o.headless) return Fail(error, WindowOnlyNames() + " need the window, not --headless");
    // The count must be present before it is read; with 0 frames there would be no last frame to
    // write.
    if (!o.screenshot.empty() && o.frames && *o.frames == 0)
        return Fail(error, "--screenshot needs at least one frame, got --frames 0");
    return true;
}

bool CheckMerge(Options& o, std::string& error) {
    // The seed is compared with that of a fresh Options, so its default is not repeated here.
    if (o.simulate || o.seed != Options{}.seed || o.headless || o.autoplay || !o.skills.empty() || o.jobs != 1 ||
        o.shardCount || !o.eventsFile.empty() || !o.inputFile.empty() || !o.dataDir.empty() || !o.replayFile.empty() ||
        !o.recordFile.empty())
        return Fail(error, "--merge goes with --out and --quiet only");
    if (o.outDir.empty()) o.outDir = "balance";
    return true;
}

// The order decides the mode. Merging is settled first and has its own rule against a shard; after
// that a shard without --simulate is refused, and whatever remains is a simulation or an ordinary
// run.
bool ParseInto(const std::vector<std::string>& args, Options& o, std::string& error) {
    unsigned needs = 0;
    if (!ReadArguments(args, o, needs, error)) return false;
    if (!o.merge.empty()) return CheckMerge(o, error);
    if (o.shardCount && o.simulate == 0) return Fail(error, "--shard goes with --simulate");
    if (o.simulate > 0) return CheckSimulation(o, needs & kWindowOnly, error);
    return CheckRun(o, needs, error);
}
}  // namespace

// Every failure leaves through here, so messages that quote an argument are cleaned in one place.
// After false, `o` may be partly filled and should not be used.
bool ParseOptions(const std::vector<std::string>& args, Options& o, std::string& error) {
    if (ParseInto(args, o, error)) return true;
    OneLine(error);
    return false;
}

// The folder from --data-dir is used exactly as given, while the two environment paths get the
// game's own subfolder. A variable that is set but empty counts as unset; otherwise the result
// would be "/tennis" at the root. The last resort is relative to the current directory. Nothing is
// created or stored here: callers ask again when they need the path and get the same answer as
// long as the options and environment stay the same. A replay sets dataDir to its scratch folder
// beforehand, so the first line keeps it away from the player's saves.
std::string DataDir(const Options& o) {
    if (!o.dataDir.empty()) return o.dataDir;
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return std::string(x) + "/tennis";
    if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.local/share/tennis";
    return ".tennis-data";
}

}  // namespace app
