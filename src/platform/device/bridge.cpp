/*
 * Turns vibration and activity requests into events, and answers package questions from the list
 * of installed names. The vibrate methods hold no state of their own: each passes a call name and
 * its arguments to Record, which picks one of two event shapes. Arguments a call doesn't have go
 * in as fillers, such as -1 for amplitude.
 */
#include "platform/device/bridge.h"

#include <algorithm>

#include "platform/core/current.h"
#include "platform/base/events.h"

namespace eng {

std::string AndroidBridge::OperatingSystem() const {
    return "Android OS (local stand-in) / API-" + std::to_string(apiLevel_);
}

// The pattern text alone picks the shape: without one, the event carries ms and amplitude and
// drops repeat; with one, it carries pattern and repeat and drops the other two.
void AndroidBridge::Record(const char* call, std::string pattern, long long ms, int repeat, int amplitude) {
    if (pattern.empty())
        Events::Emit("vibrate", {{"call", std::string(call)},
                                 {"ms", static_cast<double>(ms)},
                                 {"amplitude", amplitude},
                                 {"api", apiLevel_}});
    else
        Events::Emit("vibrate",
                     {{"call", std::string(call)}, {"pattern", std::move(pattern)}, {"repeat", repeat}, {"api", apiLevel_}});
}

namespace {
std::string Join(const std::vector<long long>& p) {
    std::string s;
    // The comma goes before each number but the first, so {0, 100, 50} gives "0,100,50" and an
    // empty list gives "".
    for (std::size_t i = 0; i < p.size(); ++i) s += (i ? "," : "") + std::to_string(p[i]);
    return s;
}
}  // namespace

void AndroidBridge::Vibrate(long long milliseconds) { Record("vibrate", "", milliseconds, -1, -1); }
void AndroidBridge::Vibrate(const std::vector<long long>& pattern, int repeat) {
    Record("vibrate pattern", Join(pattern), 0, repeat, -1);
}
void AndroidBridge::VibrateOneShot(long long milliseconds, int amplitude) {
    Record("createOneShot", "", milliseconds, -1, amplitude);
}
void AndroidBridge::VibrateWaveform(const std::vector<long long>& pattern, int repeat) {
    Record("createWaveform", Join(pattern), 0, repeat, -1);
}
void AndroidBridge::VibrateDefault() { Record("default", "", 0, -1, -1); }

bool AndroidBridge::IsPackageInstalled(std::string_view package) const {
    return std::find(installed_.begin(), installed_.end(), package) != installed_.end();
}

std::optional<Intent> AndroidBridge::GetLaunchIntentForPackage(std::string_view package) const {
    if (!IsPackageInstalled(package)) return std::nullopt;
    // The action keeps the default set in Intent, so only the package is filled in.
    Intent i;
    i.package = std::string(package);
    return i;
}

void AndroidBridge::StartActivity(const Intent& intent) {
    Events::Emit("activity", {{"action", intent.action}, {"package", intent.package}});
}

}  // namespace eng
