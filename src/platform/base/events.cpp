/*
 * Builds each event as one line of JSON text, fields in the order given, and hands it to the
 * watcher and then the file. Write reuses line_ as its buffer. A failure recorded in writeError_
 * silences later writes, the watcher's included, until Open clears it.
 */
#include "platform/base/events.h"

#include <cerrno>
#include <cstring>

#include <nlohmann/json.hpp>

namespace eng {
namespace {
void AppendNumber(std::string& out, double v) {
    char buf[32];
    // Four fixed decimals: 1.5 becomes 1.5000.
    std::snprintf(buf, sizeof buf, "%.4f", v);
    out += buf;
}
}  // namespace

EventStream::~EventStream() { Close(); }

bool EventStream::Open(const std::string& path) {
    Close();
    path_ = path;
    writeError_.clear();
    file_ = std::fopen(path.c_str(), "wb");
    return file_ != nullptr;
}

void EventStream::Close() {
    // Closing flushes what is buffered, so it can fail too; an earlier error is kept.
    if (file_ && std::fclose(file_) != 0 && writeError_.empty())
        writeError_ = "cannot write the event stream to " + path_ + ": " + std::strerror(errno);
    file_ = nullptr;
}

void EventStream::Write(long long frame, double time, std::string_view type, std::initializer_list<EventField> fields) {
    if (!IsOpen() || broken()) return;
    line_.clear();
    line_ += "{\"frame\":";
    line_ += std::to_string(frame);
    line_ += ",\"time\":";
    AppendNumber(line_, time);
    line_ += ",\"type\":";
    // With the replace handler, invalid UTF-8 becomes a substitute character instead of an
    // exception.
    line_ += nlohmann::json(std::string(type)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    for (const EventField& f : fields) {
        line_ += ",";
        line_ += nlohmann::json(std::string(f.key)).dump();
        line_ += ":";
        std::visit(
            [&](const auto& v) {
                using V = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<V, bool>) {
                    line_ += v ? "true" : "false";
                } else if constexpr (std::is_same_v<V, int>) {
                    line_ += std::to_string(v);
                } else if constexpr (std::is_same_v<V, double>) {
                    AppendNumber(line_, v);
                } else {
                    line_ += nlohmann::json(v).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
                }
            },
            f.value);
    }
    line_ += "}\n";
    if (watcher_ && depth_ == 0) watcher_(line_);
    if (!file_) return;
    // Flushed per line: a crash or kill still leaves everything up to it.
    errno = 0;
    // errno was cleared so that a stale code from elsewhere is not reported as the cause; if the
    // failure sets none, "write failed" stands in.
    if (std::fwrite(line_.data(), 1, line_.size(), file_) != line_.size() || std::fflush(file_) != 0)
        writeError_ = "cannot write the event stream to " + path_ + ": " +
                      (errno ? std::strerror(errno) : "write failed");
}

}  // namespace eng
