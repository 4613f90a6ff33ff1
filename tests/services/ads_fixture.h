// A boot-like scene for the advert tests: SETTINGS with its own unit ids, the
// loader with a resume panel, "Managers", and (on request) the shipped advert
// panels; the class-wide advert state is reset around each test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "persistence/save_store.h"
#include "platform/core/class_state.h"
#include "platform/services/local/ad_network.h"
#include "platform/services/local/online_local.h"
#include "services/ads.h"
#include "services/coffee_break.h"
#include "services/zorvane.h"
#include "shell/loader.h"
#include "shell/settings.h"
#include "support/run_binary.h"
#include "support/scene_context.h"

namespace testing_support {

// Log lines with the game time they were written at.
class TimedLog : public eng::LogSink {
public:
    explicit TimedLog(eng::Engine& e) : engine_(e) { eng::Log::AddSink(this); }
    ~TimedLog() override { eng::Log::RemoveSink(this); }
    void OnLog(eng::LogLevel, std::string_view text) override {
        lines.emplace_back(engine_.time().time, std::string(text));
    }
    std::vector<double> TimesOf(const std::string& text) const {
        std::vector<double> out;
        for (const auto& [t, line] : lines)
            if (line == text) out.push_back(t);
        return out;
    }
    std::vector<std::pair<double, std::string>> lines;

private:
    eng::Engine& engine_;
};

class AdsTest : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset() { eng::ResetAll(); }

    // `settings` is laid into the SETTINGS component (a JSON object's members, without braces);
    // `zorvane` is the boot's "ManagerZorvane" object, popups and all.
    void Boot(
        const std::string& settings = "", bool panels = false,
        const std::string& zorvane = R"({"name": "ManagerZorvane", "components": [{"type": "ManagerZorvane"}]})") {
        if (panels)
            ctx.WriteResource("Templates/Advert panels",
                              Slurp(std::string(TENNIS_ASSETS) + "/resources/Templates/Advert panels.json"));
        // The loader is disabled: its advert flags are what these tests need, not the boot it would run.
        std::string scene = R"({"objects": [
            {"name": "SETTINGS", "components": [{"type": "Settings", "sceneName": "Match",
                "adsSdkKey": "key-1", "adsBANNER_ID": "b", "adsINTER_ID": "i", "adsRW_ID": "r",
                "adsBANNER_LIMIT_ID": "bl", "adsINTER_LIMIT_ID": "il", "adsRW_LIMIT_ID": "rl")" +
                            (settings.empty() ? "" : ", " + settings) + R"(}]},
            {"name": "Loader", "components": [{"type": "Loader", "enabled": false, "menuAppResume": "Resume panel"}]},
            {"name": "Resume panel"},
            {"name": "Managers"},
            )" + zorvane + R"(
        ]})";
        ASSERT_TRUE(ctx.LoadScene("Boot", scene)) << ctx.engine().lastError();
        ctx.engine().prefs().Open((ctx.dir().path() / "prefs.db").string());
        persistence::ManagerSave::Init();
        if (panels) {
            eng::Template t = ctx.engine().resources().GetTemplate("Templates/Advert panels");
            ASSERT_TRUE(t);
            ctx.engine().Instantiate(t);
        }
    }
    // Init, then frames until the first loads have been answered.
    void StartAdverts(double seconds = 1.1) {
        services::ManagerAds::Init(true);
        ctx.Simulate(seconds);
    }
    // As the boot does: these live for the whole run.
    void KeepBootObjects() {
        for (const char* name : {"SETTINGS", "Loader", "Managers", "ManagerZorvane"})
            eng::KeepAcrossLoads(ctx.engine().Find(name));
    }
    void BecomePartnerUser() { persistence::ManagerSave::SetString("ZorvaneID", "4711", true); }
    eng::local::LocalAdNetwork& network() { return ctx.engine().extension<eng::local::LocalAdNetwork>(); }
    eng::SceneObject* resumePanel() { return shell::Loader::menuAppResumeStatic.get(); }
    // Partner pings sent so far (no partner host is set: the local stand-in answers them).
    int Pings() {
        ctx.Step(2);
        return ctx.engine().extension<eng::local::LocalOnlineServices>().pings();
    }
    // Runs the frames an input script asks for (times are unscaled seconds since start).
    void Script(const std::string& lines) {
        eng::InputScript s;
        std::string error;
        ASSERT_TRUE(s.Parse(lines, "script", error)) << error;
        ctx.driver().SetScript(std::move(s));
    }

    SceneContext ctx;
    TimedLog timed{ctx.engine()};
};

}  // namespace testing_support
