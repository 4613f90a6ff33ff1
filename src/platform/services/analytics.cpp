#include "platform/services/analytics.h"

#include <nlohmann/json.hpp>

#include "platform/base/events.h"
#include "platform/base/json_depth.h"
#include "platform/base/log.h"
#include "platform/core/current.h"
#include "platform/device/clock.h"
#include "platform/device/http.h"
#include "platform/services/local/online_local.h"

namespace eng {

namespace {
constexpr const char* kQueueKey = "Analytics.queue";
constexpr const char* kSeqKey = "Analytics.seq";
constexpr const char* kCollectKey = "Analytics.collection";

nlohmann::json ReadQueue(PreferenceStore& prefs) {
    // The preference file is outside the program: it may have been damaged or edited.
    nlohmann::json q = ReadOutsideJson(prefs.GetString(kQueueKey, "[]"));
    if (!q.is_array()) {
        Log::Warning("the analytics queue was damaged; its events are lost");
        return nlohmann::json::array();
    }
    return q;
}
}  // namespace

Analytics::Analytics(Engine& engine) : engine_(engine) {}

void Analytics::Configure(std::string collectorUrl, std::string caBundle, double totalTimeout) {
    url_ = std::move(collectorUrl);
    caBundle_ = std::move(caBundle);
    timeout_ = totalTimeout;
}

void Analytics::SetAnalyticsCollectionEnabled(bool on) {
    collect_ = on ? 1 : 0;
    engine_.prefs().SetInt(kCollectKey, collect_);
}
bool Analytics::collectionEnabled() const {
    // Off until the user's consent (or a location that needs none) says otherwise.
    if (collect_ < 0) collect_ = engine_.prefs().GetInt(kCollectKey, 0) != 0 ? 1 : 0;
    return collect_ != 0;
}

bool Analytics::collectionChosen() const { return engine_.prefs().HasKey(kCollectKey); }

void Analytics::EnableUnlessRefused() {
    if (!collectionChosen()) SetAnalyticsCollectionEnabled(true);
}

void Analytics::LogEvent(std::string_view name) {
    Events::Emit("analytics", {{"name", std::string(name)}});
    if (!collectionEnabled()) return;
    PreferenceStore& prefs = engine_.prefs();
    nlohmann::json q = ReadQueue(prefs);
    int seq = prefs.GetInt(kSeqKey, 0) + 1;
    prefs.SetInt(kSeqKey, seq);
    q.push_back({{"seq", seq}, {"name", std::string(name)}, {"time", Utc::Now().Iso()}});
    if (q.size() > kMaxQueued) {
        q.erase(q.begin(), q.begin() + static_cast<std::ptrdiff_t>(q.size() - kMaxQueued));
        Log::Warning("the analytics queue is full; the oldest events were dropped");
    }
    prefs.SetString(kQueueKey, q.dump());
    maybeQueued_ = true;
}

std::size_t Analytics::queued() const { return ReadQueue(engine_.prefs()).size(); }

void Analytics::BeforeFrame() {
    if (inFlight_ || !maybeQueued_ || !collectionEnabled()) return;
    if (engine_.time().realtimeSinceStartup < retryAt_) return;
    SendBatch();
}

void Analytics::SendBatch() {
    nlohmann::json q = ReadQueue(engine_.prefs());
    if (q.empty()) {
        maybeQueued_ = false;
        return;
    }
    nlohmann::json batch = nlohmann::json::array();
    for (std::size_t i = 0; i < q.size() && i < kBatch; ++i) batch.push_back(q[i]);
    int lastSeq = batch.back().value("seq", 0);
    HttpRequestOptions req;
    req.method = "POST";
    req.url = url_;
    req.caBundle = caBundle_;
    req.totalTimeout = timeout_;
    req.headers = {{"Content-Type", "application/json"}};
    req.body = nlohmann::json{{"events", batch}}.dump();
    inFlight_ = true;
    // Callbacks run only inside a frame, while every extension lives.
    auto answered = [this, lastSeq](const HttpResponse& r) {
        inFlight_ = false;
        // A 2xx is the collector's word that it has the batch, whatever came with it
        // (an answer over the size cap is cut off, not refused): sending it again
        // would only count its events twice, every ten seconds for ever.
        const bool taken = r.result == HttpResult::Success || (r.status >= 200 && r.status <= 299);
        if (!taken) {
            Log::Warning("analytics events not sent: " + r.error);
            retryAt_ = engine_.time().realtimeSinceStartup + kRetrySeconds;
            return;
        }
        if (r.result != HttpResult::Success)
            Log::Warning("the analytics collector took the events but its answer was unusable: " + r.error);
        // Drop what the collector acknowledged; events logged meanwhile stay.
        nlohmann::json rest = nlohmann::json::array();
        for (auto& e : ReadQueue(engine_.prefs()))
            if (e.value("seq", 0) > lastSeq) rest.push_back(e);
        engine_.prefs().SetString(kQueueKey, rest.dump());
    };
    // No collector named: the local stand-in takes the batch.
    if (url_.empty())
        engine_.extension<local::LocalOnlineServices>().SendBatch(req.body, std::move(answered));
    else
        engine_.extension<HttpClient>().Send(std::move(req), std::move(answered));
}

}  // namespace eng
