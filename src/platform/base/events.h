// The JSON-lines event stream (--events FILE): log lines, scene loads, preference
// writes, time-scale changes and whatever the game reports, each stamped with the
// frame number and game time. Same seed and input give the same bytes.
#pragma once

#include <cstdio>
#include <functional>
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
    // True while the stream goes somewhere: a file or a watcher.
    bool IsOpen() const { return file_ != nullptr || watcher_ != nullptr; }
    // Sees every line written, file or not (a recording hashes the stream); nullptr stops it.
    void SetWatcher(std::function<void(std::string_view line)> watcher) { watcher_ = std::move(watcher); }
    // While one is alive, lines go to the file but not to the watcher: what a
    // front end says about itself (the window's sound card) is not the game's,
    // and a replay without that front end cannot write it again.
    class Unwatched {
    public:
        Unwatched() { ++depth_; }
        ~Unwatched() { --depth_; }
        Unwatched(const Unwatched&) = delete;
        Unwatched& operator=(const Unwatched&) = delete;
    };
    void Write(long long frame, double time, std::string_view type, std::initializer_list<EventField> fields);
    // A write failed (a full disk, a closed pipe): nothing more is written, and
    // the run ends with `writeError()` as its message.
    bool broken() const { return !writeError_.empty(); }
    const std::string& writeError() const { return writeError_; }

private:
    static inline thread_local int depth_ = 0;  // Unwatched scopes open
    std::FILE* file_ = nullptr;
    std::string path_;
    std::string line_;
    std::string writeError_;
    std::function<void(std::string_view)> watcher_;
};

}  // namespace eng
