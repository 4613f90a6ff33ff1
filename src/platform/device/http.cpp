#include "platform/device/http.h"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <mutex>

#include "platform/core/current.h"
#include "platform/base/events.h"
#include "platform/base/log.h"

namespace eng {

const char* HttpResultName(HttpResult r) {
    switch (r) {
        case HttpResult::InProgress: return "InProgress";
        case HttpResult::Success: return "Success";
        case HttpResult::ConnectionError: return "ConnectionError";
        case HttpResult::ProtocolError: return "ProtocolError";
        case HttpResult::DataProcessingError: return "DataProcessingError";
    }
    return "InProgress";
}

const HttpResponse& HttpRequest::response() const {
    static const HttpResponse none;
    return s_ ? s_->response : none;
}

void HttpRequest::Awaiter::await_suspend(std::coroutine_handle<Routine::promise_type> h) {
    Scheduler& sched = Engine::Current().scheduler();
    std::uint32_t slot = h.promise().slot;
    sched.SetRunning(slot, false);
    if (sched.ReapIfStopped(slot)) return;
    // Not on any wait list: the client puts it on the frame list when the answer is in.
    s->waitSlot = slot;
    s->waitGen = sched.Gen(slot);
}

namespace {

struct Transfer {
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    std::shared_ptr<detail::HttpState> state;
    std::string method, url;
    std::uint64_t n = 0;  // the request's number, for the tape
    std::size_t cap = 0;
    bool overCap = false;
    std::string statusLine;
    char errorText[CURL_ERROR_SIZE] = {};
};

std::size_t OnBody(char* data, std::size_t size, std::size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    std::size_t bytes = size * n;
    std::string& body = t->state->response.body;
    if (bytes > t->cap - std::min(t->cap, body.size())) {
        t->overCap = true;
        return 0;  // stops the transfer with a write error
    }
    body.append(data, bytes);
    return bytes;
}

std::size_t OnHeader(char* data, std::size_t size, std::size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    std::string_view line(data, size * n);
    if (line.starts_with("HTTP/")) {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
        t->statusLine = std::string(line.substr(0, 200));
    }
    return size * n;
}

// What a log or event line may show of an address: no query, which can carry tokens.
std::string Shown(const std::string& url) { return url.substr(0, url.find('?')); }

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

void CurlGlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// --- the system's trust store, read once

// curl reads the system's CA bundle (and its hashed folder) afresh for every new
// connection, which stalls the frame that starts it by tens of milliseconds. The
// store is built once (at start in a window, see PrepareTls; else at the first
// connection) from the same file and folder curl would use, and every connection
// that names no bundle of its own is handed that one store.
X509_STORE* SystemTrustStore() {
    static X509_STORE* store = []() -> X509_STORE* {
        CURL* probe = curl_easy_init();
        if (!probe) return nullptr;
        char* file = nullptr;
        char* folder = nullptr;
        curl_easy_getinfo(probe, CURLINFO_CAINFO, &file);
        curl_easy_getinfo(probe, CURLINFO_CAPATH, &folder);
        X509_STORE* s = X509_STORE_new();
        bool any = false;
        if (s && file && *file) any = X509_STORE_load_file(s, file) == 1 || any;
        if (s && folder && *folder) any = X509_STORE_load_path(s, folder) == 1 || any;
        if (s && !any) any = X509_STORE_set_default_paths(s) == 1;
        curl_easy_cleanup(probe);
        // As curl sets up a store it reads itself: a trusted intermediate ends the chain.
        if (s && any) X509_STORE_set_flags(s, X509_V_FLAG_PARTIAL_CHAIN);
        if (s && !any) {
            Log::Warning("HTTPS: the system's trusted certificates cannot be read; each request reads them itself");
            X509_STORE_free(s);
            return nullptr;
        }
        return s;
    }();
    return store;
}

CURLcode HandStore(CURL*, void* sslCtx, void* store) {
    SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(sslCtx), static_cast<X509_STORE*>(store));
    return CURLE_OK;
}

// Points a transfer that names no bundle at the store read at start. False (the
// transfer then reads the system's files as curl does) when curl cannot take it.
bool UseSystemTrustStore(CURL* e) {
    X509_STORE* store = SystemTrustStore();
    if (!store) return false;
    if (curl_easy_setopt(e, CURLOPT_SSL_CTX_FUNCTION, &HandStore) != CURLE_OK) return false;
    curl_easy_setopt(e, CURLOPT_SSL_CTX_DATA, store);
    curl_easy_setopt(e, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(e, CURLOPT_CAPATH, nullptr);
    return true;
}

// --- the event of a finished request, sent or not

void EmitHttpEvent(const std::string& method, const std::string& url, HttpResult result, long status) {
    Events::Emit("http", {{"method", method},
                          {"url", Shown(url)},
                          {"result", std::string(HttpResultName(result))},
                          {"status", static_cast<int>(status)}});
}

}  // namespace

struct HttpClient::Impl {
    CURLM* multi = nullptr;
    std::vector<std::unique_ptr<Transfer>> live;
    // Requests refused before they started: they finish at the next poll.
    struct Refused {
        std::shared_ptr<detail::HttpState> state;
        std::string why, method, url;
    };
    std::vector<Refused> refused;
    // Answered in process, each due at a real time.
    struct LocalAnswer {
        std::shared_ptr<detail::HttpState> state;
        HttpResponse answer;
        double due = 0.0;
    };
    std::vector<LocalAnswer> local;
    std::vector<std::shared_ptr<detail::HttpState>> finished;  // scratch
    // Replaying: requests waiting for their recorded answers, by number.
    struct Taped {
        std::uint64_t n;
        std::shared_ptr<detail::HttpState> state;
        std::string method, url;
    };
    std::vector<Taped> taped;
    std::vector<std::pair<std::uint64_t, HttpResponse>> due;  // scratch
};

HttpClient::HttpClient(Engine& engine) : engine_(engine), impl_(std::make_unique<Impl>()) {
    CurlGlobalInit();
    impl_->multi = curl_multi_init();
}

void HttpClient::PrepareTls() { SystemTrustStore(); }

HttpClient::~HttpClient() {
    for (auto& t : impl_->live) {
        curl_multi_remove_handle(impl_->multi, t->easy);
        curl_easy_cleanup(t->easy);
        curl_slist_free_all(t->headers);
    }
    impl_->live.clear();
    if (impl_->multi) curl_multi_cleanup(impl_->multi);
}

std::size_t HttpClient::pending() const {
    return impl_->live.size() + impl_->refused.size() + impl_->local.size() + impl_->taped.size();
}

HttpRequest HttpClient::AnswerLocally(HttpResponse answer, double delaySeconds,
                                      std::function<void(const HttpResponse&)> onDone) {
    auto state = std::make_shared<detail::HttpState>();
    state->onDone = std::move(onDone);
    double due = engine_.time().realtimeSinceStartup + (delaySeconds > 0.0 ? delaySeconds : 0.0);
    impl_->local.push_back({state, std::move(answer), due});
    return HttpRequest(state);
}

// Local answers that are due join this poll's finished requests.
void HttpClient::FinishLocalAnswers() {
    Impl& m = *impl_;
    const double now = engine_.time().realtimeSinceStartup;
    for (std::size_t i = 0; i < m.local.size();) {
        if (m.local[i].due > now + 1e-9) {
            ++i;
            continue;
        }
        m.local[i].state->response = std::move(m.local[i].answer);
        m.finished.push_back(m.local[i].state);
        m.local.erase(m.local.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

HttpRequest HttpClient::Send(HttpRequestOptions req, std::function<void(const HttpResponse&)> onDone) {
    auto state = std::make_shared<detail::HttpState>();
    state->onDone = std::move(onDone);
    HttpRequest handle(state);
    auto refuse = [&](std::string why) {
        impl_->refused.push_back({state, std::move(why), req.method, req.url});
        return handle;
    };
    if (req.method != "GET" && req.method != "POST") return refuse("unsupported method " + req.method);
    if (req.url.empty()) return refuse("no address to send the request to");
    if (!engine_.networkReachable()) return refuse("the network is unreachable");
    if (HasLineBreak(req.url)) return refuse("the address holds a line break");
    for (auto& [name, value] : req.headers)
        if (name.empty() || HasLineBreak(name) || HasLineBreak(value) || name.find(':') != std::string::npos)
            return refuse("the header \"" + name + "\" cannot be sent");
    ++sent_;
    if (tape_ && tape_->Replaying()) {
        impl_->taped.push_back({sent_, state, req.method, req.url});
        return handle;
    }

    auto t = std::make_unique<Transfer>();
    t->state = state;
    t->method = req.method;
    t->url = req.url;
    t->cap = req.maxResponseBytes;
    t->n = sent_;
    CURL* e = curl_easy_init();
    if (!e) return refuse("cannot start a request");
    t->easy = e;
    curl_easy_setopt(e, CURLOPT_URL, req.url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!req.caBundle.empty()) {
        // Only the named bundle is trusted, not the system's folder besides it.
        // (curl keeps a named bundle's store between connections itself.)
        curl_easy_setopt(e, CURLOPT_CAINFO, req.caBundle.c_str());
        curl_easy_setopt(e, CURLOPT_CAPATH, nullptr);
    } else {
        UseSystemTrustStore(e);
    }
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::max(0.001, req.connectTimeout) * 1000.0));
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max(0.001, req.totalTimeout) * 1000.0));
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(req.maxResponseBytes));
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &OnHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errorText);
    curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
    curl_easy_setopt(e, CURLOPT_USERAGENT, "tennis");
    bool hasType = false;
    for (auto& [name, value] : req.headers) {
        // curl drops "Name:" with nothing after it; "Name;" sends the empty header.
        std::string line = value.empty() ? name + ";" : name + ": " + value;
        t->headers = curl_slist_append(t->headers, line.c_str());
        std::string lower = name;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        hasType = hasType || lower == "content-type";
    }
    if (req.method == "POST") {
        if (!hasType) t->headers = curl_slist_append(t->headers, "Content-Type: application/x-www-form-urlencoded");
        curl_easy_setopt(e, CURLOPT_POST, 1L);
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.body.size()));
        curl_easy_setopt(e, CURLOPT_COPYPOSTFIELDS, req.body.c_str());
    } else {
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    }
    if (t->headers) curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);
    if (curl_multi_add_handle(impl_->multi, e) != CURLM_OK) {
        curl_easy_cleanup(e);
        curl_slist_free_all(t->headers);
        return refuse("cannot start a request");
    }
    impl_->live.push_back(std::move(t));
    return handle;
}

void HttpClient::Poll() {
    Impl& m = *impl_;
    if (m.live.empty() && m.refused.empty() && m.local.empty() && m.taped.empty()) return;
    m.finished.clear();
    FinishLocalAnswers();
    for (auto& r : m.refused) {
        r.state->response.result = HttpResult::ConnectionError;
        r.state->response.error = r.why;
        // Refused here or failed on the way, each request leaves the same trace.
        EmitHttpEvent(r.method, r.url, HttpResult::ConnectionError, 0);
        m.finished.push_back(r.state);
    }
    m.refused.clear();
    if (!m.live.empty()) {
        int running = 0;
        curl_multi_perform(m.multi, &running);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(m.multi, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            CURL* e = msg->easy_handle;
            CURLcode code = msg->data.result;
            auto it = std::find_if(m.live.begin(), m.live.end(), [e](auto& t) { return t->easy == e; });
            if (it == m.live.end()) continue;
            Transfer& t = **it;
            HttpResponse& r = t.state->response;
            long status = 0;
            curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
            r.status = status;
            if (t.overCap || code == CURLE_FILESIZE_EXCEEDED) {
                r.result = HttpResult::ConnectionError;
                r.error = "the answer is larger than " + std::to_string(t.cap) + " bytes";
                r.body.clear();
            } else if (code != CURLE_OK) {
                r.result = HttpResult::ConnectionError;
                r.error = t.errorText[0] ? std::string(t.errorText) : std::string(curl_easy_strerror(code));
                r.body.clear();
            } else if (status < 200 || status > 299) {
                r.result = HttpResult::ProtocolError;
                r.error = t.statusLine.empty() ? "HTTP " + std::to_string(status) : t.statusLine;
            } else {
                r.result = HttpResult::Success;
            }
            EmitHttpEvent(t.method, t.url, r.result, status);
            if (tape_) tape_->Finished(t.n, r);
            curl_multi_remove_handle(m.multi, e);
            curl_easy_cleanup(e);
            curl_slist_free_all(t.headers);
            m.finished.push_back(t.state);
            m.live.erase(it);
        }
    }
    if (!m.taped.empty() && tape_) {
        m.due.clear();
        tape_->Due(m.due);
        for (auto& [n, answer] : m.due) {
            auto it = std::find_if(m.taped.begin(), m.taped.end(), [n = n](auto& t) { return t.n == n; });
            if (it == m.taped.end()) continue;  // a replay gone another way; its events tell
            it->state->response = std::move(answer);
            const HttpResponse& r = it->state->response;
            EmitHttpEvent(it->method, it->url, r.result, r.status);
            m.finished.push_back(it->state);
            m.taped.erase(it);
        }
    }
    // Callbacks last: they may start new requests.
    auto done = std::move(m.finished);
    m.finished.clear();
    Scheduler& sched = engine_.scheduler();
    for (auto& s : done) {
        if (s->waitSlot && sched.Alive(s->waitSlot, s->waitGen)) sched.Wait(s->waitSlot, WaitKind::Frame, 0.0);
        s->waitSlot = 0;
        if (s->onDone) {
            auto fn = std::move(s->onDone);
            s->onDone = nullptr;
            fn(s->response);
        }
    }
}

}  // namespace eng
