// Stand-ins for the Android services the framework calls through the engine's
// bridge: the vibrator, the package manager and starting an activity. Their
// answers come from the build settings (API level, installed packages); what the
// game asks of them goes to the event stream, so a run shows each vibration and
// each app it tried to open.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/engine.h"

namespace eng {

// What getLaunchIntentForPackage hands back: enough to start the app.
struct Intent {
    std::string action = "android.intent.action.MAIN";
    std::string package;
};

class AndroidBridge : public EngineExtension {
public:
    explicit AndroidBridge(Engine&) {}

    void SetApiLevel(int level) { apiLevel_ = level; }
    int ApiLevel() const { return apiLevel_; }
    // The operating-system text as a phone reports it, with "API-" and the level.
    std::string OperatingSystem() const;
    void SetInstalledPackages(std::vector<std::string> packages) { installed_ = std::move(packages); }
    const std::vector<std::string>& installedPackages() const { return installed_; }

    // --- the vibrator service
    bool HasVibrator() const { return true; }
    // vibrate(milliseconds), before API 26.
    void Vibrate(long long milliseconds);
    // vibrate(pattern, repeat), before API 26: a delay, then on and off durations; -1 plays once.
    void Vibrate(const std::vector<long long>& pattern, int repeat);
    // vibrate(VibrationEffect.createOneShot(ms, amplitude)), API 26 on; -1 is the default amplitude.
    void VibrateOneShot(long long milliseconds, int amplitude);
    // vibrate(VibrationEffect.createWaveform(pattern, repeat)), API 26 on.
    void VibrateWaveform(const std::vector<long long>& pattern, int repeat);
    // The engine's own short vibration.
    void VibrateDefault();

    // --- the package manager
    bool IsPackageInstalled(std::string_view package) const;
    // None when the package is not installed.
    std::optional<Intent> GetLaunchIntentForPackage(std::string_view package) const;

    // --- the current activity
    void StartActivity(const Intent& intent);

private:
    void Record(const char* call, std::string pattern, long long ms, int repeat, int amplitude);
    int apiLevel_ = 33;
    std::vector<std::string> installed_;
};

}  // namespace eng
