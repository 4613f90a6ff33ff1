// The wall clock: UTC date and time for every date- or window-dependent rule.
//
// It starts at the system time, or at `--now` when given, and then runs on: on the
// engine's unscaled frame time by default (so a run with the same frame times sees
// the same dates; the game runs it so, headless and in the window, where frame
// times are the measured gaps between frames), or on a steady real-time clock.
// Pausing the game (time scale 0) does not stop it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/engine.h"

namespace eng {

struct UtcDateTime {
    std::int64_t unixSeconds = 0;  // whole seconds since 1970-01-01 00:00:00 UTC, truncated toward zero
    int year = 1970, month = 1, day = 1;
    int hour = 0, minute = 0, second = 0;
    int dayOfYear = 1;  // 1 on 1 January
    // "2026-02-14T10:00:00Z"
    std::string Iso() const;
};

// Breaks a time in seconds since 1970 down into its UTC calendar fields.
UtcDateTime ToUtc(double unixSeconds);
// Reads "YYYY-MM-DDTHH:MM:SSZ" (a real calendar date, 24-hour time). False on anything else.
bool ParseUtc(std::string_view text, std::int64_t& unixSeconds);

class WallClock : public EngineExtension {
public:
    explicit WallClock(Engine& engine);

    // The clock reads `unixSeconds` now and runs on from here.
    void Set(double unixSeconds);
    // True: run on real time (the window); false: on the engine's unscaled frame time.
    void FollowRealTime(bool on);
    bool followsRealTime() const { return realTime_; }

    double NowUnix() const;
    UtcDateTime Now() const { return ToUtc(NowUnix()); }

private:
    double Elapsed() const;
    Engine& engine_;
    bool realTime_ = false;
    double base_ = 0.0;     // the clock's reading at the origin
    double origin_ = 0.0;   // frame time or steady seconds at the moment of Set
};

// The running engine's clock.
namespace Utc {
UtcDateTime Now();
double NowUnix();
// Whole seconds since 1970, truncated toward zero.
std::int64_t NowSeconds();
int DayOfYear();
}  // namespace Utc

}  // namespace eng
