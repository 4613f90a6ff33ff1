// The JSON-lines event stream (--events FILE): log lines, scene loads, preference
// writes, time-scale changes and whatever the game reports, each stamped with the
// frame number and game time. Same seed and input give the same bytes.
#pragma once

#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

namespace eng {

using EventValue = std::variant<bool, int, double, std::string>;
struct EventField {
    const char* key;
    EventValue value;
};

class EventStream {
public:
    ~EventStream();
    bool Open(const std::string& path);
    void Close();
    bool IsOpen() const { return file_ != nullptr; }
    void Write(long long frame, double time, std::string_view type, std::initializer_list<EventField> fields);

private:
    std::FILE* file_ = nullptr;
    std::string line_;
};

namespace Events {
// No-op when no stream is open.
void Emit(std::string_view type, std::initializer_list<EventField> fields = {});
}  // namespace Events

}  // namespace eng
