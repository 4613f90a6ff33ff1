/*
 * Keeps three maps of key to JSON text: defaults, fetched and active. Fetch fills the fetched map,
 * which no getter sees until Activate copies it over the active one and saves it in the preference
 * store, where Configure finds it at the next start. GetValue looks in the active map and then in
 * the defaults, and the typed getters interpret the text it returns. Configure must come before
 * Fetch, which uses the address, certificate bundle and timeout set there.
 */
#include "platform/services/config_service.h"

#include <nlohmann/json.hpp>

#include <cstdlib>

#include "platform/base/json_depth.h"
#include "platform/base/log.h"
#include "platform/device/http.h"
#include "platform/services/local/online_local.h"

namespace eng {

namespace {
constexpr const char* kCacheKey = "RemoteConfig.active";
constexpr const char* kFetchTimeKey = "RemoteConfig.fetchTime";
}  // namespace

const char* DependencyStatusName(DependencyStatus s) {
    switch (s) {
        case DependencyStatus::Available: return "Available";
        case DependencyStatus::UnavailableMissing: return "UnavailableMissing";
        case DependencyStatus::UnavailableInvalid: return "UnavailableInvalid";
    }
    return "UnavailableInvalid";
}

const char* LastFetchStatusName(LastFetchStatus s) {
    switch (s) {
        case LastFetchStatus::Success: return "Success";
        case LastFetchStatus::Failure: return "Failure";
        case LastFetchStatus::Pending: return "Pending";
    }
    return "Pending";
}

struct RemoteConfig::Impl {
    std::string url, caBundle;
    double timeout = 30.0;
    std::map<std::string, std::string> defaults, fetched, active;
    // True from a successful fetch until Activate takes the values, so a second Activate without a
    // new fetch reports no change.
    bool hasFetched = false;
    // Negative until a fetch succeeds in this run. It is not restored from the store, so the first
    // Fetch of a run asks the source whatever the expiry.
    double lastSuccess = -1.0;  // wall-clock seconds
    FetchInfo info;
    bool fetching = false;
};

RemoteConfig::RemoteConfig(Engine& engine) : engine_(engine), impl_(std::make_unique<Impl>()) {}
RemoteConfig::~RemoteConfig() = default;

// Empties the values before parsing, so a caller that gets false is left with an empty map, not
// with its old entries.
bool RemoteConfig::ParseDocument(const std::string& text, std::map<std::string, std::string>& values,
                                 std::string& error) {
    values.clear();
    // A server answer: a document nested deep enough would run the reader and every
    // later walk of it out of stack.
    nlohmann::json doc;
    std::string problem;
    if (!ParseOutsideJson(text, doc, problem)) return error = "the remote configuration is not JSON: " + problem, false;
    if (!doc.is_object()) return error = "the remote configuration is not a JSON object", false;
    // Each value is turned back into JSON text, so its type survives: {"a":"x","n":3} gives
    // "\"x\"" for a and "3" for n.
    for (auto it = doc.begin(); it != doc.end(); ++it) values[it.key()] = it.value().dump();
    return true;
}

void RemoteConfig::Configure(std::string url, std::string caBundle, double totalTimeout) {
    impl_->url = std::move(url);
    impl_->caBundle = std::move(caBundle);
    impl_->timeout = totalTimeout;
    // What the last run activated is what an offline start reads.
    std::string cached = engine_.prefs().GetString(kCacheKey, "");
    std::string error;
    if (!cached.empty() && !ParseDocument(cached, impl_->active, error)) {
        Log::Warning("the cached remote configuration is damaged and is not used");
        impl_->active.clear();
    }
    std::string when = engine_.prefs().GetString(kFetchTimeKey, "");
    char* end = nullptr;
    long long t = std::strtoll(when.c_str(), &end, 10);
    // The whole text has to be a number: for "12x" the parse stops at the x and the time is left
    // unset. Empty text needs its own test, because there the parse also ends on the terminator.
    if (!when.empty() && end && *end == '\0') impl_->info.fetchTime = ToUtc(static_cast<double>(t));
}

void RemoteConfig::CheckAndFixDependencies(std::function<void(DependencyStatus)> done) {
    // No address: the local stand-in serves the document.
    DependencyStatus s = !impl_->url.empty() && !impl_->url.starts_with("https://")
                             ? DependencyStatus::UnavailableInvalid
                             : DependencyStatus::Available;
    engine_.Post([done = std::move(done), s] { done(s); });
}

void RemoteConfig::SetDefaults(std::map<std::string, std::string> defaults, std::function<void(const AsyncTask&)> done) {
    impl_->defaults = std::move(defaults);
    engine_.Post([done = std::move(done)] { done(AsyncTask{"SetDefaultsAsync"}); });
}

void RemoteConfig::Fetch(double cacheExpirySeconds, std::function<void(const AsyncTask&)> done) {
    Impl& m = *impl_;
    double now = Utc::NowUnix();
    // With an expiry of 3600 and a success 600 seconds ago, the task completes without a request
    // and the fetched values stay as they are.
    if (cacheExpirySeconds > 0 && m.lastSuccess >= 0 && now - m.lastSuccess < cacheExpirySeconds) {
        engine_.Post([done = std::move(done)] { done(AsyncTask{"FetchAsync"}); });
        return;
    }
    m.info.lastFetchStatus = LastFetchStatus::Pending;
    HttpRequestOptions req;
    req.url = m.url;
    req.caBundle = m.caBundle;
    req.totalTimeout = m.timeout;
    req.headers = {{"Accept", "application/json"}};
    // The callback may come after the engine let this service go: it holds only what it needs.
    Impl* self = impl_.get();
    auto answered = [self, done = std::move(done)](const HttpResponse& r) {
        AsyncTask task{"FetchAsync"};
        std::string error = r.error;
        std::map<std::string, std::string> values;
        // The document is parsed only after a good transfer, so the error holds either the
        // transfer's reason or the parser's.
        bool ok = r.result == HttpResult::Success && ParseDocument(r.body, values, error);
        if (ok) {
            self->fetched = std::move(values);
            self->hasFetched = true;
            self->lastSuccess = Utc::NowUnix();
            self->info.lastFetchStatus = LastFetchStatus::Success;
            self->info.fetchTime = ToUtc(self->lastSuccess);
            self->info.error.clear();
        } else {
            // A failure leaves the fetched values and the time of the last success alone, so a
            // document fetched earlier can still be activated.
            self->info.lastFetchStatus = LastFetchStatus::Failure;
            self->info.error = error;
            task.isFaulted = true;
            Log::Warning("remote configuration fetch failed: " + error);
        }
        done(task);
    };
    if (m.url.empty())
        engine_.extension<local::LocalOnlineServices>().FetchConfig(std::move(answered));
    else
        engine_.extension<HttpClient>().Send(std::move(req), std::move(answered));
}

const FetchInfo& RemoteConfig::Info() const { return impl_->info; }

void RemoteConfig::Activate(std::function<void(bool changed)> done) {
    Impl& m = *impl_;
    // Has to be worked out before the active map is overwritten, or the two would always be equal.
    bool changed = m.hasFetched && m.fetched != m.active;
    if (m.hasFetched) {
        m.active = m.fetched;
        m.hasFetched = false;
        nlohmann::json doc = nlohmann::json::object();
        // Parsing the text back stores real JSON values. Stored as plain strings, a 3 would come
        // back from ParseDocument as "\"3\"", a string.
        for (auto& [k, v] : m.active) doc[k] = ReadOutsideJson(v);
        engine_.prefs().SetString(kCacheKey, doc.dump());
        // Saved together with the values, so a later start reads the fetch time that belongs to
        // its cached set.
        engine_.prefs().SetString(kFetchTimeKey, std::to_string(m.info.fetchTime.unixSeconds));
    }
    engine_.Post([done = std::move(done), changed] { done(changed); });
}

std::string RemoteConfig::GetValue(const std::string& key) const {
    if (auto it = impl_->active.find(key); it != impl_->active.end()) return it->second;
    if (auto it = impl_->defaults.find(key); it != impl_->defaults.end()) return it->second;
    return "";
}

// A JSON string comes back without its quotes, other valid JSON as its text (3 gives "3"), and
// text that does not parse as "".
std::string RemoteConfig::GetString(const std::string& key) const {
    std::string v = GetValue(key);
    nlohmann::json j = ReadOutsideJson(v);
    if (j.is_string()) return j.get<std::string>();
    return j.is_discarded() ? "" : v;
}

// True for a JSON true, the exact string "true" or a non-zero number. Anything else, a missing key
// included, is false.
bool RemoteConfig::GetBool(const std::string& key) const {
    nlohmann::json j = ReadOutsideJson(GetValue(key));
    if (j.is_boolean()) return j.get<bool>();
    if (j.is_string()) return j.get<std::string>() == "true";
    return j.is_number() && j.get<double>() != 0.0;
}

}  // namespace eng
