// Local stand-ins for the game's online services: the partner reward service's
// ping, the remote-configuration document and the analytics collector. A build
// that names no host or address for a service is served by its stand-in, in
// process, so a fresh install boots and plays with every service answering; as
// soon as a build names one, the requests go out over HTTPS instead.
//
// Each stand-in answers after a delay (real seconds, counted from the request)
// with an answer or, when set to fail, a connection error, exactly as a request
// through the HTTPS client finishes: at the start of a later frame, on the main
// thread, waking the routine that awaits it.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "platform/core/engine.h"
#include "platform/core/fields.h"
#include "platform/device/http.h"

namespace eng::local {

struct LocalServiceSettings {
    float delaySeconds = 0.1f;  // from the request to its answer, real time
    std::string answer;         // the body of a successful answer
    bool fails = false;         // answers with a connection error instead
};

class LocalOnlineServices : public EngineExtension {
public:
    explicit LocalOnlineServices(Engine& engine);

    // The partner service answers with a partner id, so the boot need not wait for one.
    static constexpr const char* kPartnerAnswer = R"({"id":100001})";
    // An empty document: every value keeps its default.
    static constexpr const char* kConfigAnswer = "{}";

    void ConfigurePartner(LocalServiceSettings s) { partner_ = std::move(s); }
    void ConfigureConfig(LocalServiceSettings s) { config_ = std::move(s); }
    // The collector's answer body is "{}"; only its delay and failure are set.
    void ConfigureAnalytics(LocalServiceSettings s) { analytics_ = std::move(s); }
    const LocalServiceSettings& partner() const { return partner_; }
    const LocalServiceSettings& config() const { return config_; }
    const LocalServiceSettings& analytics() const { return analytics_; }

    using Done = std::function<void(const HttpResponse&)>;
    HttpRequest Ping(Done onDone = {});
    HttpRequest FetchConfig(Done onDone = {});
    // A batch as the collector gets it: {"events": [...]}.
    HttpRequest SendBatch(const std::string& body, Done onDone = {});

    // What each stand-in was asked so far (a failed answer counts too).
    int pings() const { return pings_; }
    int fetches() const { return fetches_; }
    int batches() const { return batches_; }
    // Events the collector took in batches that it answered with success.
    std::size_t eventsTaken() const { return eventsTaken_; }

private:
    HttpRequest Answer(const LocalServiceSettings& s, const std::string& what, Done onDone);
    Engine& engine_;
    LocalServiceSettings partner_{0.1f, kPartnerAnswer, false};
    LocalServiceSettings config_{0.1f, kConfigAnswer, false};
    LocalServiceSettings analytics_{0.1f, "{}", false};
    int pings_ = 0, fetches_ = 0, batches_ = 0;
    std::size_t eventsTaken_ = 0;
};

}  // namespace eng::local
