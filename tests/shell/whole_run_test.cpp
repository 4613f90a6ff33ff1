// The shipped game run as a player meets it: the boot scene as shipped, then the
// match, the results and the shop, on one preference file. What lives for the
// whole run (the partner manager and its popups, the resume panel, the privacy
// layer) is seen over whatever scene is up.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "match/game_manager.h"
#include "persistence/save_store.h"
#include "platform/device/clock.h"
#include "platform/device/device.h"
#include "platform/kinds/audio.h"
#include "platform/kinds/ui.h"
#include "platform/services/consent.h"
#include "platform/services/local/consent_local.h"
#include "services/ads.h"
#include "services/coffee_break.h"
#include "services/remote_config.h"
#include "services/zorvane.h"
#include "shell/audio_haptics.h"
#include "shell/loader.h"
#include "shell/menus.h"
#include "shell/review.h"
#include "shell/settings.h"
#include "support/run_binary.h"
#include "support/scene_context.h"
#include "support/taps.h"

using eng::local::LocalConsent;
using persistence::ManagerSave;
using services::ManagerAds;
using services::ManagerZorvane;
using testing_support::SceneContext;
using testing_support::Slurp;
using testing_support::Tap;
using testing_support::TempDir;

namespace {

void ResetProcess() {
    ManagerSave::ResetForTests();
    shell::Loader::ResetForTests();
    shell::Settings::ResetForTests();
    shell::UI_Menu::ResetForTests();
    shell::ManagerReview::ResetForTests();
    shell::ManagerAudio::ResetForTests();
    shell::ManagerHaptics::ResetForTests();
    ManagerAds::ResetForTests();
    services::CoffeeBreak::ResetForTests();
    ManagerZorvane::ResetForTests();
    services::ManagerRemoteConfig::ResetForTests();
}

constexpr double kNow = 1771063200.0;  // 2026-02-14T10:00:00Z

class WholeRunTest : public ::testing::Test {
protected:
    void SetUp() override { ResetProcess(); }
    void TearDown() override {
        ctx.reset();
        ResetProcess();
    }
    // A start of the shipped game on the data folder, up to its first scene (the match).
    void Launch(const std::string& region, const std::string& settings = "") {
        ctx.reset();
        ResetProcess();
        ctx = std::make_unique<SceneContext>();
        eng::Engine& e = ctx->engine();
        namespace fs = std::filesystem;
        fs::copy(TENNIS_ASSETS, ctx->dir().path() / "assets", fs::copy_options::recursive);
        ASSERT_TRUE(e.LoadBuildList());
        e.SetScreenSize(1080, 1920);
        ASSERT_TRUE(e.prefs().Open(data.path().string() + "/prefs.db"));
        e.extension<eng::Device>().SetRegion(region);
        e.extension<eng::WallClock>().Set(kNow);
        shell::Settings::SetOverrideFile(data.Write("settings.json", "{" + settings + "}"));
        ASSERT_TRUE(e.events().Open(events));
        ASSERT_TRUE(e.LoadSceneNow("Boot")) << e.lastError();
        ASSERT_TRUE(RunUntilScene("Match"));
    }
    bool RunUntilScene(const std::string& name, double seconds = 30.0) {
        for (int n = 0; n < static_cast<int>(seconds * 60); ++n) {
            if (ctx->engine().activeSceneName() == name) return true;
            ctx->Step(1);
        }
        ADD_FAILURE() << "the scene \"" << name << "\" never opened";
        return false;
    }
    // Answers the privacy layer as a player does.
    void AcceptAll() {
        ctx->Simulate(0.5);
        ASSERT_TRUE(eng::Consent().firstLayerShown());
        ASSERT_TRUE(Tap(*ctx, std::string(LocalConsent::kLayerName) + "/Panel/" + LocalConsent::kAcceptAll));
    }
    match::GameManager* Match() { return ctx->engine().FindObjectOfType<match::GameManager>(); }
    eng::SceneObject* Popup(const char* name) {
        ManagerZorvane* m = ManagerZorvane::Instance();
        if (!m) return nullptr;
        return std::string(name) == "balance" ? m->popUpBalance.get() : m->popUp20Minutes.get();
    }
    int Count(const std::string& tag) {
        std::string text = Slurp(events);
        int n = 0;
        for (auto at = text.find(tag); at != std::string::npos; at = text.find(tag, at + 1)) ++n;
        return n;
    }

    TempDir data;
    std::string events = (data.path() / "events.jsonl").string();
    std::unique_ptr<SceneContext> ctx;
};

TEST_F(WholeRunTest, OneManagerForTheWholeRunCountsAMinuteOfPlayOnce) {
    Launch("US");
    EXPECT_EQ(ctx->engine().FindObjectsOfType<ManagerZorvane>().size(), 1u);
    ManagerSave::SetZorvane20Timer(5);
    ManagerZorvane::currentTimer = 0.f;
    ctx->Simulate(59.5);
    EXPECT_EQ(ManagerSave::Zorvane20Timer(), 5);
    ctx->Simulate(1.0);
    EXPECT_EQ(ManagerSave::Zorvane20Timer(), 6);
    ctx->Simulate(60.0);
    EXPECT_EQ(ManagerSave::Zorvane20Timer(), 7);
}

// Every object the boot keeps alive is one of a kind: no scene brings a second copy.
TEST_F(WholeRunTest, NoSceneBringsACopyOfAnObjectTheBootKeeps) {
    Launch("US");
    std::vector<std::string> kept;
    for (eng::SceneObject* o : ctx->engine().FindObjectsWithTag("Untagged"))
        if (!o->transform().parent() && o->sceneHandle() == eng::SceneObject::kPersistent) kept.push_back(o->name());
    ASSERT_FALSE(kept.empty());
    for (const char* scene : {"Match", "Bonus", "Dance scene", "Player shop"}) {
        SCOPED_TRACE(scene);
        ctx->engine().LoadScene(scene);
        ctx->Step(2);
        for (const std::string& name : kept) {
            int n = 0;
            for (eng::SceneObject* o : ctx->engine().FindObjectsWithTag("Untagged"))
                n += o->name() == name && !o->transform().parent();
            EXPECT_EQ(n, 1) << name;
        }
    }
}

TEST_F(WholeRunTest, APingAnsweredAfterTheMatchsInterstitialShowsItsPopupInFullOverTheResults) {
    Launch("DE", "\"localPartnerDelay\": 1.0, \"localAdCloseSeconds\": 2");
    AcceptAll();
    ctx->Simulate(1.5);  // the first advert loads
    match::GameManager* gm = Match();
    ASSERT_NE(gm, nullptr);
    gm->StartRoutine(gm->Done(true));
    ASSERT_TRUE(RunUntilScene("Dance scene"));
    const double resultsAt = ctx->engine().time().realtimeSinceStartup;
    eng::SceneObject* popup = Popup("balance");
    ASSERT_NE(popup, nullptr);
    // The ping went out as the advert closed; its answer comes a second later, over the results.
    double shownAt = -1.0;
    for (int n = 0; n < 180 && shownAt < 0; ++n) {
        ctx->Step(1);
        if (popup->activeInHierarchy()) shownAt = ctx->engine().time().realtimeSinceStartup;
    }
    ASSERT_GT(shownAt, 0.0) << "the balance popup never showed";
    EXPECT_GT(shownAt, resultsAt);
    EXPECT_EQ(ctx->engine().activeSceneName(), "Dance scene");
    ctx->Simulate(2.9);
    EXPECT_TRUE(popup->activeInHierarchy());
    EXPECT_NE(ctx->engine().Find("ManagerZorvane/Balance canvas/PopUp Balance/Balance content"), nullptr);
    ctx->Simulate(0.2);
    EXPECT_FALSE(popup->activeInHierarchy());
}

TEST_F(WholeRunTest, TheTwentiethMinuteReachedInTheShopShowsTheInvitationThere) {
    Launch("US");
    ASSERT_TRUE(ManagerZorvane::IsZorvane());  // the partner service answered the boot's ping
    ctx->engine().LoadScene("Player shop");
    ASSERT_TRUE(RunUntilScene("Player shop"));
    ManagerSave::SetZorvane20Timer(19);
    ManagerZorvane::currentTimer = 59.9f;
    ctx->Step(10);
    EXPECT_EQ(ManagerSave::Zorvane20Timer(), 20);
    EXPECT_EQ(Count(R"("type":"analytics","name":"popup_20_show")"), 1);
    eng::SceneObject* invitation = Popup("invitation");
    ASSERT_NE(invitation, nullptr);
    EXPECT_TRUE(invitation->activeInHierarchy());
    // Seen on top of the shop: a tap on its button is the button's.
    eng::SceneObject* button =
        ctx->engine().Find("ManagerZorvane/Balance canvas/PopUp 20 Minutes/Invitation content/Download button");
    ASSERT_NE(button, nullptr);
    eng::Rect r = button->GetComponent<eng::UIRect>()->ScreenRect();
    EXPECT_EQ(ctx->engine().extension<eng::UIEvents>().HitTest(r.x + r.width / 2, r.y + r.height / 2),
              button->GetComponent<eng::Button>());
}

TEST_F(WholeRunTest, TheResumePanelOverTheReviveOfferLeavesTheOfferPaused) {
    Launch("DE", "\"localAdCloseSeconds\": 2");
    AcceptAll();
    ctx->Simulate(1.5);
    match::GameManager* gm = Match();
    ASSERT_NE(gm, nullptr);
    // The second-chance offer stops the game.
    gm->LosePoint();
    for (int n = 0; n < 600 && !(gm->screenRevive.get() && gm->screenRevive->activeInHierarchy()); ++n) {
        gm->LosePoint();
        ctx->Simulate(0.5);
    }
    ASSERT_TRUE(gm->screenRevive.get() && gm->screenRevive->activeInHierarchy());
    ASSERT_EQ(eng::Time::timeScale(), 0.f);
    // The player leaves the app for a while and comes back.
    ManagerAds::appResumeTimer = 31.f;
    long long f = ctx->engine().time().frameCount;
    eng::InputScript s;
    std::string error;
    ASSERT_TRUE(s.Parse("{\"frame\": " + std::to_string(f + 1) +
                            ", \"focus\": false}\n{\"frame\": " + std::to_string(f + 2) + ", \"focus\": true}\n",
                        "focus.jsonl", error))
        << error;
    ctx->driver().SetScript(std::move(s));
    ctx->Step(3);
    ASSERT_TRUE(shell::Loader::menuAppResumeStatic->activeInHierarchy());
    ASSERT_TRUE(Tap(*ctx, "Loader/Resume panel/Continue"));
    EXPECT_FALSE(shell::Loader::menuAppResumeStatic->activeInHierarchy());
    EXPECT_EQ(eng::Time::timeScale(), 0.f);  // the offer still waits for its answer
    EXPECT_TRUE(gm->screenRevive->activeInHierarchy());
    // Away from the offer, the same panel gives the running game back.
    gm->OnClickContinue();
    ASSERT_TRUE(RunUntilScene("Dance scene"));
    ctx->Simulate(1.0);
    ASSERT_EQ(eng::Time::timeScale(), 1.f);
    ManagerAds::appResumeTimer = 31.f;
    f = ctx->engine().time().frameCount;
    eng::InputScript again;
    ASSERT_TRUE(again.Parse("{\"frame\": " + std::to_string(f + 1) +
                                ", \"focus\": false}\n{\"frame\": " + std::to_string(f + 2) + ", \"focus\": true}\n",
                            "focus.jsonl", error));
    ctx->driver().SetScript(std::move(again));
    ctx->Step(3);
    ASSERT_TRUE(shell::Loader::menuAppResumeStatic->activeInHierarchy());
    EXPECT_EQ(eng::Time::timeScale(), 0.f);
    ASSERT_TRUE(Tap(*ctx, "Loader/Resume panel/Continue"));
    EXPECT_EQ(eng::Time::timeScale(), 1.f);
}

// A swipe anywhere while the privacy layer is up (its dimmer, its panel, over the
// match's own cards) is the layer's: nothing is served or played behind it.
TEST_F(WholeRunTest, ThePrivacyLayerTakesEveryInputWhileItIsUp) {
    Launch("DE");
    ctx->Simulate(0.5);
    ASSERT_TRUE(eng::Consent().firstLayerShown());
    auto swipeAt = [&](float x, float y) {
        long long f = ctx->engine().time().frameCount;
        std::string script;
        for (int i = 0; i <= 8; ++i)
            script += "{\"frame\": " + std::to_string(f + 1 + i) + ", \"" +
                      (i == 0   ? "down"
                       : i == 8 ? "up"
                                : "move") +
                      "\": [" + std::to_string(x) + ", " + std::to_string(y - 40.f * i) + "]}\n";
        eng::InputScript s;
        std::string error;
        ASSERT_TRUE(s.Parse(script, "swipe.jsonl", error)) << error;
        ctx->driver().SetScript(std::move(s));
        ctx->Step(12);
    };
    const int strokesBefore = Count(R"("who":"player")");
    for (int round = 0; round < 3; ++round) {
        swipeAt(540.f, 1800.f);  // the dimmer, low on the screen where a thumb plays
        swipeAt(540.f, 1000.f);  // the dialog's panel
        swipeAt(200.f, 400.f);   // high up, over the match's cards
        ctx->Simulate(2.0);
    }
    EXPECT_TRUE(eng::Consent().firstLayerShown());
    EXPECT_EQ(Count(R"("who":"player")"), strokesBefore);
    // Answered, the same swipes play.
    ASSERT_TRUE(Tap(*ctx, std::string(LocalConsent::kLayerName) + "/Panel/" + LocalConsent::kAcceptAll));
    ctx->Simulate(1.0);
    for (int round = 0; round < 6; ++round) {
        swipeAt(540.f, 1800.f);
        ctx->Simulate(2.0);
    }
    EXPECT_GT(Count(R"("who":"player")"), strokesBefore);
}

// Every button press taps, a tap on the screen and a press by key alike, through
// the manager the boot keeps; the options panel's sound switch off keeps it silent.
TEST_F(WholeRunTest, EveryButtonPressTapsWhileTheSoundSwitchIsOn) {
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on ? "sound on" : "sound off");
        Launch("US");
        ManagerSave::SetBool("audio", on, true);
        auto taps = [this] {
            int n = 0;
            for (const auto& v : ctx->engine().extension<eng::AudioMixer>().Voices())
                n += v.clip && v.clip->file == "sounds/ui_tap.ogg" && v.gain > 0.f;
            return n;
        };
        ctx->Step(2);
        EXPECT_EQ(taps(), 0);
        auto* pause = ctx->engine().Find("Canvas/Pause button")->GetComponent<eng::Button>();
        ASSERT_TRUE(Tap(*ctx, "Canvas/Pause button"));
        ASSERT_EQ(pause->clickCount(), 1) << "the tap missed the pause button";
        EXPECT_EQ(taps(), on ? 1 : 0);
        ctx->Simulate(1.0);  // that tap is over
        EXPECT_EQ(taps(), 0);
        ASSERT_TRUE(ctx->engine().extension<eng::UIFocus>().Move(eng::FocusMove::Next));
        ASSERT_TRUE(ctx->engine().extension<eng::UIFocus>().Submit());  // Return on the focused button
        ctx->Step();
        EXPECT_EQ(taps(), on ? 1 : 0);
    }
}

}  // namespace
