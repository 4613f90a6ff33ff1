// HTTPS requests on libcurl's multi interface, driven from the frame loop: a
// request never blocks a frame, and no thread of ours waits on a socket. Each
// frame's start moves the transfers on; a finished request runs its callback
// and wakes the routine that awaits it, both on the main thread, that frame.
//
//   HttpRequest r = Http::Send({.method = "POST", .url = url, .headers = {{"Authorization", id}}});
//   co_await r;
//   if (r.response().result == HttpResult::Success) ...
//
// Only https is spoken, the peer's certificate and host name are always checked
// (against the named CA bundle, else the system's), redirects are not followed
// (a 3xx is a protocol error like any status outside 2xx), and a body larger than
// the cap is an error rather than a truncated success.
#pragma once

#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/engine.h"

namespace eng {

enum class HttpResult { InProgress, Success, ConnectionError, ProtocolError, DataProcessingError };
// "InProgress", "Success", "ConnectionError", "ProtocolError", "DataProcessingError"
const char* HttpResultName(HttpResult r);

struct HttpRequestOptions {
    std::string method = "GET";  // "GET" or "POST"
    std::string url;
    // Sent as given; an empty value is sent as an empty header, not left out.
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;                // POST only
    std::string caBundle;            // PEM file of the CAs to trust; "" the system's
    double connectTimeout = 10.0;    // seconds to have a connection
    double totalTimeout = 30.0;      // seconds for the whole request
    std::size_t maxResponseBytes = 1u << 20;
};

struct HttpResponse {
    HttpResult result = HttpResult::InProgress;
    long status = 0;    // 0 when no answer came
    std::string body;   // empty unless an answer came within the cap
    std::string error;  // the reason, "" on success
};

namespace detail {
struct HttpState {
    HttpResponse response;
    std::function<void(const HttpResponse&)> onDone;
    std::uint32_t waitSlot = 0, waitGen = 0;  // the awaiting routine, if any
};
}  // namespace detail

// A handle on one request; copies share it. It keeps its answer after the
// transfer's own resources are gone (they are freed as soon as it ends).
class HttpRequest {
public:
    HttpRequest() = default;
    bool valid() const { return static_cast<bool>(s_); }
    bool done() const { return s_ && s_->response.result != HttpResult::InProgress; }
    const HttpResponse& response() const;

    struct Awaiter {
        std::shared_ptr<detail::HttpState> s;
        bool await_ready() const noexcept { return !s || s->response.result != HttpResult::InProgress; }
        void await_suspend(std::coroutine_handle<Routine::promise_type> h);
        void await_resume() const noexcept {}
    };
    // Inside a routine: resumes on the frame whose start saw the request finish.
    Awaiter operator co_await() const { return Awaiter{s_}; }

private:
    friend class HttpClient;
    explicit HttpRequest(std::shared_ptr<detail::HttpState> s) : s_(std::move(s)) {}
    std::shared_ptr<detail::HttpState> s_;
};

// A recording's hold on the requests. Recording, it sees every answer that came
// from the network; replaying, no request leaves the device: each one that would
// have been sent waits until the tape hands over its recorded answer.
class HttpTape {
public:
    virtual ~HttpTape() = default;
    // Recording: the run's `n`-th sent request (from 1) finished with `answer`.
    virtual void Finished(std::uint64_t /*n*/, const HttpResponse& /*answer*/) {}
    // Replaying: true while the tape answers instead of the network.
    virtual bool Replaying() const { return false; }
    // Replaying: the answers due this frame, in the order they came, appended to `due`.
    virtual void Due(std::vector<std::pair<std::uint64_t, HttpResponse>>& /*due*/) {}
};

class HttpClient : public EngineExtension {
public:
    explicit HttpClient(Engine& engine);
    ~HttpClient() override;
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Starts the request; it finishes during a later frame. While the engine reports
    // no network route, every request fails that way. `onDone` may run after
    // the component that asked is gone: capture a Ref, not `this`. A request that cannot
    // be started (bad method, a header with a line break) finishes at the next
    // frame's start with a ConnectionError, the same way as a failed one.
    HttpRequest Send(HttpRequestOptions req, std::function<void(const HttpResponse&)> onDone = {});
    // A request answered in process (the local stand-ins of the online services): it
    // finishes like a sent one, at the first frame start `delaySeconds` of real time
    // or more from now, with `answer`. Nothing goes over the network and no `http`
    // event is written for it.
    HttpRequest AnswerLocally(HttpResponse answer, double delaySeconds,
                              std::function<void(const HttpResponse&)> onDone = {});
    // Reads the system's trust store now rather than at the first connection, whose
    // frame it would stall by tens of milliseconds; a window does this at start.
    void PrepareTls();
    // Moves the transfers on without waiting; finished ones complete here.
    void Poll();
    // Requests not finished yet, answered in process or not.
    std::size_t pending() const;
    // The recording's or the replay's tape, or nullptr (the network as it is).
    void SetTape(HttpTape* tape) { tape_ = tape; }

    void BeforeFrame() override { Poll(); }

private:
    void FinishLocalAnswers();
    struct Impl;
    Engine& engine_;
    std::unique_ptr<Impl> impl_;
    HttpTape* tape_ = nullptr;
    std::uint64_t sent_ = 0;  // requests that got past the checks, for the tape
};

namespace Http {
inline HttpRequest Send(HttpRequestOptions req, std::function<void(const HttpResponse&)> onDone = {}) {
    return Engine::Current().extension<HttpClient>().Send(std::move(req), std::move(onDone));
}
}  // namespace Http

}  // namespace eng
