// Reading what the game wrote: lines of a file or stream, the events of one type,
// and the log lines a capture holds. Shared so every test reads them the same way.
#pragma once

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/log.h"

namespace testing_support {

inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// The lines of one event type in an event stream, in order.
inline std::vector<std::string> EventLines(const std::string& stream, const std::string& type) {
    std::vector<std::string> out;
    for (auto& line : Lines(stream))
        if (line.find("\"type\":\"" + type + "\"") != std::string::npos) out.push_back(line);
    return out;
}

inline bool Has(std::string_view line, std::string_view part) { return line.find(part) != std::string_view::npos; }

// How many captured lines of `level` hold `part`.
inline int Says(const eng::LogCapture& log, eng::LogLevel level, std::string_view part) {
    int n = 0;
    for (const auto& l : log.lines()) n += l.level == level && Has(l.text, part);
    return n;
}

// The captured lines' texts, in order.
inline std::vector<std::string> LogTexts(const eng::LogCapture& log) {
    std::vector<std::string> out;
    for (const auto& l : log.lines()) out.push_back(l.text);
    return out;
}

}  // namespace testing_support
