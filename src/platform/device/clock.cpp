/*
 * Runs a wall clock as a base reading plus the time elapsed since then on one of two sources, and
 * converts between Unix seconds and UTC calendar fields. Set stores base_ and origin_ together,
 * and Elapsed subtracts origin_ from the same source, so a change of source has to go through Set
 * again. The Utc functions read the WallClock of the current engine.
 */
#include "platform/device/clock.h"

#include <chrono>
#include <cmath>
#include <cstdio>

namespace eng {

namespace {
// A steady clock counts from an arbitrary point, so only the difference of two readings means
// anything.
double SteadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
double SystemSeconds() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}
}  // namespace

std::string UtcDateTime::Iso() const {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02dZ", year, month, day, hour, minute, second);
    return buf;
}

UtcDateTime ToUtc(double unixSeconds) {
    using namespace std::chrono;
    UtcDateTime u;
    // NaN and infinities become the start of 1970, since converting them to an integer is
    // undefined.
    if (!std::isfinite(unixSeconds)) unixSeconds = 0.0;
    // Truncated toward zero, as "whole seconds since 1970" is defined; the calendar
    // fields come from the floor so that times before 1970 still read correctly.
    u.unixSeconds = static_cast<std::int64_t>(std::trunc(unixSeconds));
    // For -0.5 the truncated unixSeconds is 0, while the floor is -1 and the calendar reads
    // 1969-12-31T23:59:59.
    auto secs = sys_seconds(seconds(static_cast<std::int64_t>(std::floor(unixSeconds))));
    auto dayPoint = floor<days>(secs);
    year_month_day ymd{dayPoint};
    hh_mm_ss<seconds> hms{secs - dayPoint};
    u.year = static_cast<int>(ymd.year());
    u.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
    u.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
    u.hour = static_cast<int>(hms.hours().count());
    u.minute = static_cast<int>(hms.minutes().count());
    u.second = static_cast<int>(hms.seconds().count());
    // The distance from 1 January is 0 on that day, hence the 1 added: 1 February gives 31 + 1 =
    // 32.
    u.dayOfYear = static_cast<int>((dayPoint - sys_days(ymd.year() / January / 1)).count()) + 1;
    return u;
}

bool ParseUtc(std::string_view text, std::int64_t& unixSeconds) {
    using namespace std::chrono;
    // Exactly YYYY-MM-DDTHH:MM:SSZ.
    if (text.size() != 20) return false;
    // A 'd' stands for a digit; the other characters must match themselves.
    static constexpr char kShape[] = "dddd-dd-ddTdd:dd:ddZ";
    for (std::size_t i = 0; i < 20; ++i) {
        char s = kShape[i], c = text[i];
        if (s == 'd' ? !(c >= '0' && c <= '9') : c != s) return false;
    }
    auto num = [&](std::size_t at, std::size_t n) {
        int v = 0;
        for (std::size_t i = 0; i < n; ++i) v = v * 10 + (text[at + i] - '0');
        return v;
    };
    int y = num(0, 4), mo = num(5, 2), d = num(8, 2), h = num(11, 2), mi = num(14, 2), s = num(17, 2);
    year_month_day ymd{year(y), month(static_cast<unsigned>(mo)), day(static_cast<unsigned>(d))};
    // ok() knows month lengths and leap years, so 30 February fails. A leap second written as 60
    // fails too, and unixSeconds is left untouched on failure.
    if (!ymd.ok() || h > 23 || mi > 59 || s > 59) return false;
    // 1970-01-02T00:00:01Z is day 1, so 86400 + 1 = 86401.
    unixSeconds = sys_days(ymd).time_since_epoch().count() * 86400LL + h * 3600LL + mi * 60LL + s;
    return true;
}

WallClock::WallClock(Engine& engine) : engine_(engine) { Set(SystemSeconds()); }

void WallClock::Set(double unixSeconds) {
    base_ = unixSeconds;
    origin_ = realTime_ ? SteadySeconds() : engine_.time().realtimeSinceStartup;
}

void WallClock::FollowRealTime(bool on) {
    if (on == realTime_) return;
    // Read before the flag changes, while origin_ still belongs to the old source; Set then
    // restarts from this reading on the new source, so the clock doesn't jump.
    double now = NowUnix();
    realTime_ = on;
    Set(now);
}

double WallClock::Elapsed() const {
    return (realTime_ ? SteadySeconds() : engine_.time().realtimeSinceStartup) - origin_;
}

double WallClock::NowUnix() const { return base_ + Elapsed(); }

namespace Utc {
UtcDateTime Now() { return Engine::Current().extension<WallClock>().Now(); }
double NowUnix() { return Engine::Current().extension<WallClock>().NowUnix(); }
std::int64_t NowSeconds() { return Now().unixSeconds; }
int DayOfYear() { return Now().dayOfYear; }
}  // namespace Utc

}  // namespace eng
