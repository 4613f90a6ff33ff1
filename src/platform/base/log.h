// The debug log: normal, warning and error lines, to standard error and the event stream.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace eng {

enum class LogLevel { Normal, Warning, Error };
const char* LogLevelName(LogLevel level);

class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void OnLog(LogLevel level, std::string_view text) = 0;
};

namespace Log {
void Info(std::string_view text);
void Warning(std::string_view text);
void Error(std::string_view text);
void Write(LogLevel level, std::string_view text);
// An error that stops the run: an error line, echoed even with the echo off.
void Fatal(std::string_view text);

void AddSink(LogSink* sink);
void RemoveSink(LogSink* sink);
// Standard error echo; the headless driver and tests turn it down.
void SetEcho(bool on);
}  // namespace Log

// Collects every line written while it lives; for tests.
class LogCapture : public LogSink {
public:
    struct Line {
        LogLevel level;
        std::string text;
    };
    LogCapture();
    ~LogCapture() override;
    void OnLog(LogLevel level, std::string_view text) override;
    const std::vector<Line>& lines() const { return lines_; }
    bool Contains(std::string_view text) const;
    bool Contains(LogLevel level, std::string_view text) const;
    int Count(std::string_view text) const;
    void Clear() { lines_.clear(); }

private:
    std::vector<Line> lines_;
};

}  // namespace eng
