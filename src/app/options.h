// The command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace app {

struct Options {
    bool help = false;
    bool version = false;
    bool headless = false;
    std::uint64_t seed = 1;
    float fps = 60.f;
    std::optional<long long> frames;
    std::optional<double> seconds;
    std::string inputFile;
    std::string eventsFile;
    std::string dataDir;
    std::string scene;
    std::string assetsDir;
    std::string settingsFile;
    bool quiet = false;
    // The simulated player (headless).
    bool autoplay = false;
    float skill = 0.7f;
    int points = 0;  // 0: one match
    bool revive = false;  // take the revive offer once a match, with its advert
    // The window.
    int windowWidth = 0, windowHeight = 0;  // 0: the phone's portrait shape, as large as the desktop allows
    bool fullscreen = false;
    std::string screenshot;
    std::string fontFile;
    bool frameCap = true;
    bool stats = false;
    bool emptyWindow = false;  // --empty-window, not in the help: measures the bare window
    bool smoothing = false;    // --smooth-edges: the edge smoothing pass where there is no multisampling
    bool clearEachFrame = false;  // --clear-each-frame: the window cleared before every frame, whatever renders it
    // The device and its clock.
    std::optional<long long> now;  // --now: seconds since 1970 the wall clock starts at
    std::string region;            // --region: ISO 3166 code, upper case; "" takes the locale's
    bool noAdvId = false;          // --no-adv-id: a device without an advertising id
    // Recordings.
    std::string recordFile;  // --record: keep this run's recording here
    std::string replayFile;  // --replay: play this recording back
    bool noRecord = false;   // --no-record: the window keeps no recording of this run
    // The balance report.
    int simulate = 0;           // --simulate N: matches per skill; 0: no report
    std::vector<float> skills;  // --skill X,Y,..: the skills it plays at
    int jobs = 1;               // --jobs: processes playing at once
    std::string outDir;         // --out: where the report goes
    int shardIndex = 0;         // --shard I/K: play only the I-th of K slices of the matches
    int shardCount = 0;         // 0: not a shard
    std::vector<std::string> merge;  // --merge DIR..: shard folders to make one report of
};

// One row of the command line's table: the parser, --help, the README's
// command-line block and the manual page are all made from these rows.
enum OptionNeeds : unsigned { kWindowOnly = 1, kAutoplayOnly = 2 };
struct OptionSpec {
    const char* name;  // "--seed"
    const char* arg;   // "N", or "" for a switch; "DIR..." takes every value up to the next option
    const char* help;  // lines joined by '\n', as --help shows them
    unsigned needs;    // OptionNeeds: what the option only goes with
    bool (*apply)(Options&, const std::string& value, std::string& error);
};
const std::vector<OptionSpec>& OptionTable();

// Fills `out`; on a bad command line returns false with a one-line message.
bool ParseOptions(const std::vector<std::string>& args, Options& out, std::string& error);
std::string HelpText();
// The manual page (roff, section 6) of the same options.
std::string ManPage(const std::string& version);
// --data-dir, else $XDG_DATA_HOME/tennis, else ~/.local/share/tennis.
std::string DataDir(const Options& o);

}  // namespace app
