/*
 * Sends each line to standard error when the echo is on, and then to every registered sink. Info,
 * Warning and Error pass through Write, which obeys the echo setting, while Fatal forces the echo.
 * LogCapture is a sink that registers itself for its own lifetime.
 */
#include "platform/base/log.h"

#include <algorithm>
#include <cstdio>

namespace eng {
namespace {
// Built on first use, so a static sink in another source file can register during start-up, and
// the list then outlives that sink.
std::vector<LogSink*>& Sinks() {
    static std::vector<LogSink*> sinks;
    return sinks;
}
bool g_echo = true;
}  // namespace

const char* LogLevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Normal: return "normal";
        case LogLevel::Warning: return "warning";
        case LogLevel::Error: return "error";
    }
    return "normal";
}

namespace Log {
namespace {
void Put(LogLevel level, std::string_view text, bool echo) {
    if (echo) {
        const char* prefix = level == LogLevel::Error ? "error: " : level == LogLevel::Warning ? "warning: " : "";
        // A string_view need not end in a null, so the precision bounds the read.
        std::fprintf(stderr, "%s%.*s\n", prefix, static_cast<int>(text.size()), text.data());
    }
    // A sink may remove itself while we walk: iterate over a snapshot.
    auto snapshot = Sinks();
    for (LogSink* s : snapshot) s->OnLog(level, text);
}
}  // namespace
void Write(LogLevel level, std::string_view text) { Put(level, text, g_echo); }
// Quiet hides the chatter, never the line that says why the run stops.
void Fatal(std::string_view text) { Put(LogLevel::Error, text, true); }
void Info(std::string_view text) { Write(LogLevel::Normal, text); }
void Warning(std::string_view text) { Write(LogLevel::Warning, text); }
void Error(std::string_view text) { Write(LogLevel::Error, text); }
void AddSink(LogSink* sink) { Sinks().push_back(sink); }
void RemoveSink(LogSink* sink) {
    auto& s = Sinks();
    // Drops every entry for this sink; an unknown one changes nothing. AddSink keeps duplicates,
    // so a sink added twice hears each line twice until this.
    s.erase(std::remove(s.begin(), s.end(), sink), s.end());
}
void SetEcho(bool on) { g_echo = on; }
}  // namespace Log

LogCapture::LogCapture() { Log::AddSink(this); }
LogCapture::~LogCapture() { Log::RemoveSink(this); }
void LogCapture::OnLog(LogLevel level, std::string_view text) { lines_.push_back({level, std::string(text)}); }
// Matches a whole line, not a part: "disk" does not find "disk full".
bool LogCapture::Contains(std::string_view text) const { return Count(text) > 0; }
bool LogCapture::Contains(LogLevel level, std::string_view text) const {
    return std::any_of(lines_.begin(), lines_.end(), [&](const Line& l) { return l.level == level && l.text == text; });
}
int LogCapture::Count(std::string_view text) const {
    return static_cast<int>(std::count_if(lines_.begin(), lines_.end(), [&](const Line& l) { return l.text == text; }));
}

}  // namespace eng
