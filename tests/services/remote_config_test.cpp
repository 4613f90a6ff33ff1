// Remote configuration and analytics against a real HTTPS server on loopback:
// the start-up chain and its log, offline starts, a build without an address,
// and analytics events that survive a restart and are sent once each.
#include "services/remote_config.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "persistence/save_store.h"
#include "platform/core/class_state.h"
#include "platform/device/clock.h"
#include "platform/device/http.h"
#include "platform/services/analytics.h"
#include "platform/services/local/online_local.h"
#include "services/zorvane.h"
#include "shell/settings.h"
#include "support/frame_loop.h"
#include "support/run_binary.h"
#include "support/scene_context.h"
#include "support/text.h"
#include "support/tls_server.h"

using namespace testing_support;
using persistence::ManagerSave;
using services::ManagerRemoteConfig;

namespace {

// Starts the app one or more times against a recording HTTPS server and checks the log, the active
// configuration and the analytics queue. Each Launch builds a new engine over the fixture's data
// folder, so what one launch stores is there for the next, while the server outlives them and
// keeps its list of requests. Tests choose the server's answers through the fixture's fields, call
// ManagerRemoteConfig, then run frames until a log line or an empty queue shows the outcome.
// Launches share global engine state that is reset around them, so one must end before the next
// begins.
void ResetAll() { eng::ResetAll(); }

// One launch of the app: its own engine on the shared data folder.
struct Launch {
    Launch(const std::string& dataDir, const nlohmann::json& settings, bool online = true) {
        ResetAll();
        ctx = std::make_unique<SceneContext>();
        ctx->engine().prefs().Open(dataDir + "/prefs.db");
        std::int64_t t = 0;
        eng::ParseUtc("2026-02-14T10:00:00Z", t);
        // The wall clock is fixed before the scene loads, so the fetch time in the log can be
        // predicted to the minute.
        ctx->engine().extension<eng::WallClock>().Set(static_cast<double>(t));
        // The network is switched off by an input script, and one frame is run so that this has
        // taken effect before the scene and its services load.
        if (!online) {
            eng::InputScript script;
            std::string error;
            EXPECT_TRUE(script.Parse("{\"time\": 0.0, \"network\": false}\n", "offline.jsonl", error)) << error;
            ctx->driver().SetScript(std::move(script));
            ctx->Step(1);
        }
        // The nested braces become JSON arrays holding one object and one component. The component
        // is a copy of the settings, so adding "type" to it leaves the caller's value alone.
        nlohmann::json scene = {{"objects", {{{"name", "SETTINGS"}, {"components", {settings}}}}}};
        scene["objects"][0]["components"][0]["type"] = "Settings";
        EXPECT_TRUE(ctx->LoadScene("Boot", scene.dump())) << ctx->engine().lastError();
        ManagerSave::Init();
    }
    ~Launch() {
        // The context is destroyed first, while the global state it may still use is in place; the
        // reset then clears that state for the next launch.
        ctx.reset();
        ResetAll();
    }
    eng::LogCapture& log() { return ctx->log(); }
    // Frames until the condition holds.
    void RunUntil(const std::function<bool()>& done, double seconds = 20.0) {
        // Running out of time is recorded as a failure but does not end the test, so the checks
        // after the call still run.
        EXPECT_TRUE(RunFramesUntil(*ctx, done, seconds).reached);
    }
    // For outcomes without a log line to wait for. The first two steps give requests a chance to
    // start, since otherwise pending() could be 0 at once and end the wait too early; the last two
    // let the answers be handled.
    void RunWhileBusy() {
        auto& http = ctx->engine().extension<eng::HttpClient>();
        ctx->Step(2);
        RunUntil([&] { return http.pending() == 0; });
        ctx->Step(2);
    }
    std::unique_ptr<SceneContext> ctx;
};

class RemoteConfigTest : public ::testing::Test {
protected:
    void TearDown() override { ResetAll(); }
    nlohmann::json Settings(bool withConfig = true, bool withCollector = true) {
        nlohmann::json s = {{"caBundle", server.caBundle()}};
        if (withConfig) s["remoteConfigUrl"] = server.url("/config");
        if (withCollector) s["analyticsUrl"] = server.url("/collect");
        return s;
    }
    int Requests(const std::string& path) {
        int n = 0;
        for (auto& r : server.requests()) n += r.path == path;
        return n;
    }
    // Every event the collector took, in the order it took them.
    std::vector<std::string> Collected() {
        // Requests are read whatever status they were answered with, so events in a refused batch
        // are listed too, and again when they are resent.
        std::vector<std::string> names;
        for (auto& r : server.requests())
            if (r.path == "/collect") {
                nlohmann::json doc = nlohmann::json::parse(r.body);
                for (auto& e : doc["events"]) names.push_back(e["name"]);
            }
        return names;
    }
    std::vector<std::string> Lines(eng::LogCapture& log) { return testing_support::LogTexts(log); }

    // Declaration order matters here. The server needs the folder's path when it is built, and its
    // handler reads the mutex and the answer fields, so they must exist before it and be destroyed
    // after it.
    TempDir data;
    std::mutex mu;
    int collectorStatus = 200;
    std::string collectorBody = "{}";
    std::string document = R"({"displayPopup": true, "other": 3})";
    TlsServer server{data.path().string(), [this](const HttpRequestSeen& r) {
                         // The lock lets a test change the answers while the server is running.
                         // Paths other than "/config" get the collector's answer.
                         std::lock_guard<std::mutex> lock(mu);
                         if (r.path == "/config") return HttpReply{HttpReply::Answer, 200, document, {}};
                         return HttpReply{HttpReply::Answer, collectorStatus, collectorBody, {}};
                     }};
};

// The chain's lines from "Fetching data..." on, in order.
std::vector<std::string> ChainFrom(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    bool on = false;
    for (auto& l : lines) {
        // Once set, the flag stays set, so lines before the first fetch are dropped. Later lines
        // must still match a chain prefix, which lets other log output come in between without
        // upsetting the comparison.
        on = on || l == "Fetching data...";
        if (on && (l == "Fetching data..." || l.starts_with("Remote data loaded") || l.starts_with("Remote config") ||
                   l.starts_with("PopUp value")))
            out.push_back(l);
    }
    return out;
}

TEST_F(RemoteConfigTest, AnOnlineStartFetchesActivatesAndLogsTheOutcome) {
    // Both rounds use the same data folder, so the round without an id has to come first; the id
    // saved in the second would otherwise still be there.
    for (bool partner : {false, true}) {
        SCOPED_TRACE(partner ? "partner user" : "no partner id");
        Launch app(data.path().string(), Settings());
        if (partner) ManagerSave::SetZorvaneID("42");
        ManagerRemoteConfig::Init();
        // The logged value follows the partner id. Without one it is False, although the served
        // document says true.
        app.RunUntil([&] { return app.log().Count(partner ? "PopUp value : True" : "PopUp value : False") == 1; });
        auto& rc = app.ctx->engine().extension<eng::RemoteConfig>();
        std::string when = rc.Info().fetchTime.Iso();
        // Only the minute is compared, because the clock moves on while frames run. The exact text
        // is then reused to build the expected log line.
        EXPECT_TRUE(when.starts_with("2026-02-14T10:00:")) << when;
        EXPECT_EQ(ChainFrom(Lines(app.log())),
                  (std::vector<std::string>{"Fetching data...", "Remote data loaded and ready (last fetch time " + when + ").",
                                            "Remote config, fetch success",
                                            partner ? "PopUp value : True" : "PopUp value : False"}));
        // The server's value is active but steers nothing.
        EXPECT_TRUE(rc.GetBool("displayPopup"));
        EXPECT_EQ(rc.GetValue("other"), "3");
        ASSERT_NE(ManagerRemoteConfig::instance.get(), nullptr);
        EXPECT_NE(ManagerRemoteConfig::instance.get()->app, nullptr);
    }
    EXPECT_EQ(Requests("/config"), 2);
}

TEST_F(RemoteConfigTest, AnOfflineStartHasTheLastActivatedValuesAndNoSuccessLine) {
    {
        Launch app(data.path().string(), Settings());
        ManagerRemoteConfig::Init();
        app.RunUntil([&] { return app.log().Contains("Remote config, fetch success"); });
    }
    // The server now offers the opposite value, so a true read later can only come from what the
    // first launch stored.
    document = R"({"displayPopup": false})";
    Launch app(data.path().string(), Settings(), false);
    ManagerRemoteConfig::Init();
    app.RunWhileBusy();
    app.ctx->Simulate(1.0);
    EXPECT_TRUE(app.log().Contains("Fetching data..."));
    EXPECT_FALSE(app.log().Contains("Remote config, fetch success"));
    EXPECT_EQ(app.log().Count("PopUp value : False"), 0);
    auto& rc = app.ctx->engine().extension<eng::RemoteConfig>();
    EXPECT_EQ(rc.Info().lastFetchStatus, eng::LastFetchStatus::Failure);
    EXPECT_TRUE(rc.GetBool("displayPopup"));  // from the cache, not the server's new value
    // The single request belongs to the first launch; the offline one never reached the server.
    EXPECT_EQ(Requests("/config"), 1);
}

TEST_F(RemoteConfigTest, BadDocumentsAreNotActivated) {
    // The array and the quoted text are valid JSON but not objects, while the other two do not
    // parse at all. Both kinds must stop the chain before its success line.
    for (const char* doc : {"[1, 2]", "not json", "\"text\"", ""}) {
        SCOPED_TRACE(doc);
        document = doc;
        Launch app(data.path().string(), Settings());
        ManagerRemoteConfig::Init();
        app.RunWhileBusy();
        EXPECT_TRUE(app.log().Contains("Fetching data..."));
        EXPECT_FALSE(app.log().Contains("Remote config, fetch success"));
    }
}

TEST_F(RemoteConfigTest, WithoutAddressesTheLocalStandInsServeAndNothingGoesOut) {
    Launch app(data.path().string(), Settings(false, false));
    auto& local = app.ctx->engine().extension<eng::local::LocalOnlineServices>();
    eng::AnalyticsService::SetAnalyticsCollectionEnabled(true);  // as the consent answer does
    ManagerRemoteConfig::Init();
    ManagerRemoteConfig::RegisterPopup20();
    app.RunUntil([&] { return app.log().Contains("Remote config, fetch success"); });
    auto& a = app.ctx->engine().extension<eng::Analytics>();
    app.RunUntil([&] { return a.queued() == 0 && !a.sending(); });
    // Running without addresses is a normal setup, so the log must not hold a single error line.
    for (auto& l : app.log().lines()) EXPECT_NE(l.level, eng::LogLevel::Error) << l.text;
    std::string when = app.ctx->engine().extension<eng::RemoteConfig>().Info().fetchTime.Iso();
    EXPECT_EQ(
        ChainFrom(Lines(app.log())),
        (std::vector<std::string>{"Fetching data...", "Remote data loaded and ready (last fetch time " + when + ").",
                                  "Remote config, fetch success", "PopUp value : False"}));
    EXPECT_EQ(local.fetches(), 1);
    EXPECT_EQ(local.eventsTaken(), 1u);
    // The fixture's server is running throughout, so an empty list shows that both services were
    // answered inside the app.
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(RemoteConfigTest, TheLocalStandInsAnswerAsTheSettingsSay) {
    {
        nlohmann::json s = Settings(false, false);
        s["localConfigAnswer"] = R"({"displayPopup": true})";
        s["localConfigDelay"] = 2.0;
        Launch app(data.path().string(), s);
        ManagerRemoteConfig::Init();
        app.ctx->Simulate(1.5);
        EXPECT_FALSE(app.log().Contains("Remote config, fetch success"));  // not before its delay
        // The checks lie on both sides of the two-second delay, at about 1.5 and 2.5 seconds.
        app.ctx->Simulate(1.0);
        EXPECT_TRUE(app.log().Contains("Remote config, fetch success"));
        // GetValue returns text, so the JSON boolean true comes back as "true", just as the number
        // 3 comes back as "3" in the online test.
        EXPECT_EQ(app.ctx->engine().extension<eng::RemoteConfig>().GetValue("displayPopup"), "true");
    }
    {
        nlohmann::json s = Settings(false, false);
        s["localConfigFails"] = true;
        s["localAnalyticsFails"] = true;
        Launch app(data.path().string(), s);
        eng::AnalyticsService::SetAnalyticsCollectionEnabled(true);
        ManagerRemoteConfig::Init();
        ManagerRemoteConfig::RegisterPopup20();
        app.ctx->Simulate(1.0);
        EXPECT_TRUE(
            app.log().Contains(eng::LogLevel::Warning,
                               "remote configuration fetch failed: the local remote configuration is set to fail"));
        EXPECT_FALSE(app.log().Contains("Remote config, fetch success"));
        EXPECT_TRUE(app.log().Contains(eng::LogLevel::Warning,
                                       "analytics events not sent: the local analytics collector is set to fail"));
        EXPECT_EQ(app.ctx->engine().extension<eng::Analytics>().queued(), 1u);  // kept for a later try
    }
}

TEST_F(RemoteConfigTest, ADocumentNestedThousandsDeepIsRefusedWithoutACrash) {
    // The brackets are balanced, so depth is the only thing wrong with this document. Parsing
    // 100000 levels by recursion could use up the stack, which is why the limit of 64 has to apply
    // during parsing.
    document = "{\"a\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
    Launch app(data.path().string(), Settings());
    ManagerRemoteConfig::Init();
    app.RunWhileBusy();
    EXPECT_TRUE(app.log().Contains("Fetching data..."));
    EXPECT_TRUE(app.log().Contains(eng::LogLevel::Warning,
                                   "remote configuration fetch failed: the remote configuration is not JSON: nested "
                                   "deeper than 64 levels"));
    EXPECT_FALSE(app.log().Contains("Remote config, fetch success"));
}

TEST_F(RemoteConfigTest, FetchWithoutAManagerMakesOneThatThenRunsTheChain) {
    Launch app(data.path().string(), Settings());
    // Init is left out on purpose. The direct call creates the manager and logs the error, and the
    // new manager then runs the chain by itself, which is why "Fetching data..." appears only
    // once.
    ManagerRemoteConfig::CallFetchRemote();
    EXPECT_TRUE(app.log().Contains("RemoteConfigManager, instance not created, creating one"));
    EXPECT_TRUE(app.log().Contains(eng::LogLevel::Error,
                                   "Remote config is not initialized: its services must not be used before the "
                                   "dependency check has set them up."));
    app.RunUntil([&] { return app.log().Contains("Remote config, fetch success"); });
    EXPECT_EQ(app.log().Count("Fetching data..."), 1);
    // Init again replaces the manager's object.
    eng::SceneObject* first = &ManagerRemoteConfig::instance.get()->gameObject();
    ManagerRemoteConfig::Init();
    app.ctx->Step(1);
    // The old pointer is only compared and never followed, since its object may already be gone
    // after the step.
    EXPECT_NE(&ManagerRemoteConfig::instance.get()->gameObject(), first);
    EXPECT_EQ(app.ctx->engine().FindObjectsOfType<ManagerRemoteConfig>().size(), 1u);
}

TEST_F(RemoteConfigTest, AnalyticsEventsSurviveARestartAndReachTheCollectorOnceEachInOrder) {
    {
        Launch app(data.path().string(), Settings(), false);  // no network: queued only
        eng::AnalyticsService::SetAnalyticsCollectionEnabled(true);  // the user's consent, kept
        ManagerRemoteConfig::RegisterPopup20();
        ManagerRemoteConfig::RegisterPopup20Clicked();
        app.RunWhileBusy();
        EXPECT_EQ(app.ctx->engine().extension<eng::Analytics>().queued(), 2u);
    }
    EXPECT_EQ(Requests("/collect"), 0);
    {
        // Collection is not switched on again here: both the consent and the two queued events
        // must come from the data folder.
        Launch app(data.path().string(), Settings());
        auto& a = app.ctx->engine().extension<eng::Analytics>();
        app.RunUntil([&] { return a.queued() == 0 && !a.sending(); });
        ManagerRemoteConfig::RegisterPopup20();
        app.RunUntil([&] { return a.queued() == 0 && !a.sending(); });
        // The extra second gives a mistaken second send time to show up in the list checked below.
        app.ctx->Simulate(1.0);
    }
    EXPECT_EQ(Collected(), (std::vector<std::string>{"popup_20_show", "popup_20_clicked", "popup_20_show"}));
}

TEST_F(RemoteConfigTest, AFailedSendKeepsTheEventsUntilTheCollectorTakesThem) {
    // With status 500 the batch reaches the server but does not count as delivered, so the event
    // has to stay in the queue.
    collectorStatus = 500;
    Launch app(data.path().string(), Settings());
    eng::AnalyticsService::SetAnalyticsCollectionEnabled(true);
    auto& a = app.ctx->engine().extension<eng::Analytics>();
    ManagerRemoteConfig::RegisterPopup20();
    app.RunWhileBusy();
    EXPECT_EQ(a.queued(), 1u);
    {
        std::lock_guard<std::mutex> lock(mu);
        collectorStatus = 200;
    }
    // A failed batch is not retried until the retry interval has passed, so the clock is moved
    // just beyond it before waiting for the queue to empty.
    app.ctx->Simulate(eng::Analytics::kRetrySeconds + 0.5);
    app.RunUntil([&] { return a.queued() == 0 && !a.sending(); });
    EXPECT_EQ(Collected(), (std::vector<std::string>{"popup_20_show", "popup_20_show"}));  // refused once, then taken
}

TEST_F(RemoteConfigTest, NothingIsQueuedOrSentBeforeTheConsentIsKnown) {
    Launch app(data.path().string(), Settings());  // a fresh install: no answer yet
    auto& a = app.ctx->engine().extension<eng::Analytics>();
    EXPECT_FALSE(a.collectionEnabled());
    // An event registered before the answer is discarded, not held back: after consent only the
    // later click reaches the collector.
    ManagerRemoteConfig::RegisterPopup20();
    app.ctx->Simulate(2.0);
    EXPECT_EQ(a.queued(), 0u);
    EXPECT_EQ(Requests("/collect"), 0);
    eng::AnalyticsService::SetAnalyticsCollectionEnabled(true);  // the first layer answered, analytics granted
    ManagerRemoteConfig::RegisterPopup20Clicked();
    // The queue is also empty before anything is sent, so the request count is part of the
    // condition.
    app.RunUntil([&] { return a.queued() == 0 && !a.sending() && Requests("/collect") == 1; });
    EXPECT_EQ(Collected(), (std::vector<std::string>{"popup_20_clicked"}));
}

TEST_F(RemoteConfigTest, ATwoHundredOverTheSizeCapCountsAsTakenAndIsNotSentAgain) {
    // This is 1048577 bytes, one more than the cap. The status is still 200, so the events count
    // as delivered even though the body cannot be used.
    collectorBody = std::string((1u << 20) + 1, 'x');
    Launch app(data.path().string(), Settings());
    eng::AnalyticsService::SetAnalyticsCollectionEnabled(true);
    auto& a = app.ctx->engine().extension<eng::Analytics>();
    ManagerRemoteConfig::RegisterPopup20();
    app.RunUntil([&] { return Requests("/collect") == 1 && !a.sending(); });
    // Three retry intervals are long enough for a resend to happen if the events had been kept.
    app.ctx->Simulate(3 * eng::Analytics::kRetrySeconds);
    EXPECT_EQ(a.queued(), 0u);
    EXPECT_EQ(Collected(), (std::vector<std::string>{"popup_20_show"}));
    EXPECT_TRUE(app.log().Contains(eng::LogLevel::Warning,
                                   "the analytics collector took the events but its answer was unusable: the answer is "
                                   "larger than 1048576 bytes"));
}

TEST_F(RemoteConfigTest, NothingIsSentOrKeptWithCollectionOff) {
    std::string events = data.path().string() + "/events.jsonl";
    {
        Launch app(data.path().string(), Settings());
        // The engine's own event file is separate from the analytics queue and records each
        // registered event even with collection off, which shows that both calls were really made.
        ASSERT_TRUE(app.ctx->engine().events().Open(events));
        eng::AnalyticsService::SetAnalyticsCollectionEnabled(false);
        ManagerRemoteConfig::RegisterPopup20();
        ManagerRemoteConfig::RegisterPopup20();
        app.ctx->Simulate(1.0);
        EXPECT_EQ(app.ctx->engine().extension<eng::Analytics>().queued(), 0u);
        // The file is closed before it is read below, so that both records are in it.
        app.ctx->engine().events().Close();
    }
    std::string stream = Slurp(events);
    std::size_t first = stream.find(R"("type":"analytics","name":"popup_20_show")");
    ASSERT_NE(first, std::string::npos) << stream;
    // Searching from one past the first match requires a second record, one for each of the two
    // calls.
    EXPECT_NE(stream.find(R"("type":"analytics","name":"popup_20_show")", first + 1), std::string::npos);
    {
        Launch app(data.path().string(), Settings());  // the switch is kept
        EXPECT_FALSE(app.ctx->engine().extension<eng::Analytics>().collectionEnabled());
        ManagerRemoteConfig::RegisterPopup20Clicked();
        app.ctx->Simulate(1.0);
    }
    // Checked after both launches, so it covers the events registered before the restart as well
    // as the one after it.
    EXPECT_EQ(Requests("/collect"), 0);
}

}  // namespace
