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
    bool smoothing = true;     // --no-smoothing: no edge smoothing pass
    // The device and its clock.
    std::optional<long long> now;  // --now: seconds since 1970 the wall clock starts at
    std::string region;            // --region: ISO 3166 code, upper case; "" takes the locale's
    bool noAdvId = false;          // --no-adv-id: a device without an advertising id
};

// Fills `out`; on a bad command line returns false with a one-line message.
bool ParseOptions(const std::vector<std::string>& args, Options& out, std::string& error);
std::string HelpText();
// --data-dir, else $XDG_DATA_HOME/tennis, else ~/.local/share/tennis.
std::string DataDir(const Options& o);

}  // namespace app
