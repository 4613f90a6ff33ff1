// The boot scene as shipped (assets/scenes/Boot.json) run launch after launch on
// one preference file, opening a small scene of our own instead of the match.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "persistence/save_store.h"
#include "platform/core/class_state.h"
#include "platform/device/clock.h"
#include "platform/device/device.h"
#include "platform/services/analytics.h"
#include "platform/services/consent.h"
#include "platform/services/local/consent_local.h"
#include "platform/services/local/online_local.h"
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
using shell::Loader;
using testing_support::SceneContext;
using testing_support::Tap;
using testing_support::TempDir;

namespace {

void ResetProcess() { eng::ResetAll(); }

// 2026-02-14 is day 45, 2026-02-15 day 46.
constexpr double kDay45 = 1771063200.0;  // 2026-02-14T10:00:00Z
constexpr double kDay = 86400.0;

// Two folders with different lifetimes make this work. `data` lives as long as the test and holds
// the preference file, so it carries state from one launch to the next; the context, with its
// engine, log and copy of the assets, is made anew by each Launch.
class BootTest : public ::testing::Test {
protected:
    void SetUp() override { ResetProcess(); }
    void TearDown() override {
        ctx.reset();
        ResetProcess();
    }
    // One start of the app: a fresh process on the same data folder.
    void Launch(const std::string& region, double now, const std::string& settings = "") {
        // The old engine goes before the new one is built, because both open the same prefs.db.
        // The static state is reset in between, so whatever the new launch knows of the last one
        // it has read from the file.
        ctx.reset();
        ResetProcess();
        ctx = std::make_unique<SceneContext>();
        eng::Engine& e = ctx->engine();
        // The shipped boot scene and resources, and a small first scene of our own.
        namespace fs = std::filesystem;
        // The assets are copied into the context's folder, so a test may delete or change one of
        // them for a single launch without touching the shipped files or a later launch.
        const fs::path assets = ctx->dir().path() / "assets";
        fs::create_directories(assets);
        // The boot's templates and the sound and model files they name.
        for (const char* folder : {"resources", "sounds", "models"})
            if (fs::exists(fs::path(TENNIS_ASSETS) / folder))
                fs::copy(fs::path(TENNIS_ASSETS) / folder, assets / folder, fs::copy_options::recursive);
        ctx->WriteScene("Boot", testing_support::Slurp(std::string(TENNIS_ASSETS) + "/scenes/Boot.json"));
        ctx->WriteScene("First", R"({"objects": [{"name": "Ground"}]})");
        e.SetScreenSize(1080, 1920);
        // Preferences, region, clock and settings all have to be in place before the boot scene is
        // loaded, because the boot sequence works from them.
        ASSERT_TRUE(e.prefs().Open(data.path().string() + "/prefs.db"));
        e.extension<eng::Device>().SetRegion(region);
        e.extension<eng::WallClock>().Set(now);
        // The extra settings are pasted in as bare JSON members without braces:
        // "localPartnerFails": true becomes {"sceneName": "First", "localPartnerFails": true}. The
        // scene name leads the loader to the small scene.
        shell::Settings::SetOverrideFile(
            data.Write("settings.json", "{\"sceneName\": \"First\"" + (settings.empty() ? "" : ", " + settings) + "}"));
        ASSERT_TRUE(e.LoadSceneNow("Boot")) << e.lastError();
        // The scene owns the loader; this pointer is replaced at each Launch. It can still be read
        // after the first scene opens because the Loader object is kept across that load.
        loader = e.Find("Loader")->GetComponent<Loader>();
    }
    // Steps until the first scene is open; the frames it took.
    int RunToFirstScene(int limit = 400) {
        for (int n = 1; n <= limit; ++n) {
            ctx->Step(1);
            if (ctx->engine().activeSceneName() == "First") return n;
        }
        // ADD_FAILURE is used because the ASSERT macros need a function returning void. The test
        // goes on with -1, which the callers that ignore the result do not notice, but it is
        // already marked as failed.
        ADD_FAILURE() << "the first scene never opened";
        return -1;
    }
    int AdvertStarts() {
        int n = 0;
        // rfind with position 0 tests for a prefix, so lines that merely mention the text further
        // in are not counted. The log belongs to the context, so the number covers the current
        // launch alone.
        for (const auto& l : ctx->log().lines()) n += l.text.rfind("USER ID: ", 0) == 0;
        return n;
    }
    std::optional<bool> AdConsent() { return ctx->engine().extension<eng::local::LocalAdNetwork>().userConsent(); }
    std::string Status() { return Loader::debugTextStatic ? Loader::debugTextStatic->text : "<no label>"; }
    eng::SceneObject* ReviewPanel() { return ctx->engine().Find("ManagerReview")->transform().Find("Review panel") ? &ctx->engine().Find("ManagerReview")->transform().Find("Review panel")->gameObject() : nullptr; }

    TempDir data;
    std::unique_ptr<SceneContext> ctx;
    Loader* loader = nullptr;
};

TEST_F(BootTest, FirstLaunchSavesCookieAndAsksNoReviewTheSecondChecksOneSecondAfterTheScene) {
    Launch("US", kDay45);
    EXPECT_TRUE(ctx->engine().Find("Loader/Loading panel")->activeSelf());
    EXPECT_FALSE(ctx->engine().Find("Loader")->transform().Find("Cookie panel")->gameObject().activeSelf());
    RunToFirstScene();
    // wasCookie tells what was stored before this launch, while the next line reads what is stored
    // now. On a first launch they differ, and the false value is what keeps the review check from
    // running.
    EXPECT_FALSE(loader->wasCookie);
    EXPECT_TRUE(ManagerSave::GetBool("cookie", false));
    EXPECT_FALSE(ctx->engine().Find("Loader")->transform().Find("Loading panel")->gameObject().activeSelf());
    ctx->Simulate(2.0);
    // Null means that the key was not touched at all. Reading it with GetBool and a default of
    // false could not tell that from a check that ran and stored false.
    EXPECT_EQ(ManagerSave::GetVar("review"), nullptr);  // the check never ran
    EXPECT_EQ(ManagerSave::GetInt("reviewDate", 0), 45);

    // The objects that live for the whole run came along into the first scene.
    for (const char* name : {"Loader", "SETTINGS", "Managers", "ManagerZorvane", "ManagerReview", "ManagerAudio", "CoffeeBreak"})
        EXPECT_NE(ctx->engine().Find(name), nullptr) << name;

    Launch("US", kDay45 + kDay);
    RunToFirstScene();
    EXPECT_TRUE(loader->wasCookie);
    // The check comes one second after the scene: nothing yet at 0.9 s, the panel at 1.1 s. The
    // flag is saved together with showing it.
    ctx->Simulate(0.9);
    EXPECT_FALSE(ReviewPanel()->activeSelf());
    EXPECT_FALSE(ManagerSave::GetBool("review", false));
    ctx->Simulate(0.2);
    EXPECT_TRUE(ReviewPanel()->activeSelf());
    EXPECT_TRUE(ManagerSave::GetBool("review", false));
}

TEST_F(BootTest, TheVellumValueHoldsTheKeysInTheOrderOfFirstTouch) {
    Launch("US", kDay45);
    RunToFirstScene();
    ctx->Simulate(1.0);
    // The app's engine has to be gone before a second store opens its database, so that what is
    // read is what a finished run left on disk.
    ctx.reset();
    eng::PreferenceStore store;
    ASSERT_TRUE(store.Open(data.path().string() + "/prefs.db"));
    // The clock is set to 10:00 on day 45, so the partner app's play-time window opened then.
    // The partner service's local stand-in answered the boot's ping with its id.
    EXPECT_EQ(store.GetString("Vellum"),
              "ZorvaneID::100001||cookie::t||ZorvReset::1771063200||ZorvTimer::0||reviewDate::45");
    store.Close();
    Launch("US", kDay45);
    RunToFirstScene();
    EXPECT_TRUE(ctx->log().Contains("Vellum found, Loading"));
    EXPECT_TRUE(loader->wasCookie);
}

TEST_F(BootTest, WithoutAPartnerIdTheBootWaitsFiveTimesHalfASecond) {
    Launch("JP", kDay45, "\"localPartnerFails\": true");
    double consentAt = -1;
    for (int n = 0; n < 400 && consentAt < 0; ++n) {
        ctx->Step(1);
        if (ctx->log().Contains("Geo Loc False")) consentAt = ctx->engine().time().time;
    }
    EXPECT_EQ(ctx->log().Count("ID not recieved yet, waiting"), 5);
    // Steps 1 to 4 are a frame each, then 2.5 s of waits, a frame, the consent start and its answer a frame on.
    EXPECT_GE(consentAt, 2.5);
    EXPECT_LT(consentAt, 2.5 + 8.0 / 60.0);
}

TEST_F(BootTest, APartnerIdArrivingInTheFirstWaitEndsItAfterOneLine) {
    Launch("JP", kDay45);
    while (ctx->log().Count("ID not recieved yet, waiting") == 0 && ctx->engine().time().frameCount < 60) ctx->Step(1);
    ASSERT_EQ(ctx->log().Count("ID not recieved yet, waiting"), 1);
    double waitStarted = ctx->engine().time().time;
    ctx->Step(3);
    // The flag is raised three frames into the wait but takes effect at its end: the half second
    // is not cut short, and the flag is looked at before another wait begins. Consent therefore
    // comes between 0.5 and about 0.58 s after the wait's log line.
    services::ManagerZorvane::hasRecievedID = true;  // the ping's answer saved the id
    double consentAt = -1;
    for (int n = 0; n < 200 && consentAt < 0; ++n) {
        ctx->Step(1);
        if (ctx->log().Contains("Geo Loc False")) consentAt = ctx->engine().time().time;
    }
    EXPECT_EQ(ctx->log().Count("ID not recieved yet, waiting"), 1);
    EXPECT_GE(consentAt - waitStarted, 0.5);
    EXPECT_LT(consentAt - waitStarted, 0.5 + 5.0 / 60.0);
}

// In a region without a banner this path ends at the "Geo Loc False" status, and no advert manager
// is created at all.
TEST_F(BootTest, NoBannerAtTheLocationStartsNoAdverts) {
    Launch("US", kDay45);
    RunToFirstScene();
    ctx->Simulate(1.0);
    EXPECT_TRUE(ctx->log().Contains("Geo Loc False"));
    EXPECT_EQ(Status(), "GEO LOC FALSE");
    EXPECT_EQ(AdvertStarts(), 0);
    EXPECT_EQ(services::ManagerAds::instance.get(), nullptr);
}

TEST_F(BootTest, AConsentServiceThatThrowsStartsAdvertsWithoutConsentAndTheSceneStillOpens) {
    Launch("DE", kDay45, "\"consentStartFails\": true");
    RunToFirstScene();
    EXPECT_EQ(AdvertStarts(), 1);
    // The optional tells three states apart: no answer handed to the network, a refusal and a
    // grant. A failed consent start must hand over an explicit refusal, not leave the answer open.
    EXPECT_EQ(AdConsent(), std::optional<bool>(false));
    EXPECT_EQ(Status(), "Consent service failed to start");
    EXPECT_FALSE(eng::Consent().firstLayerShown());
}

TEST_F(BootTest, BannerAndCollectShowTheFirstLayerAndNoAdvertsUntilItCloses) {
    Launch("DE", kDay45);
    RunToFirstScene();
    // The three seconds show that the adverts wait for the player's answer and do not start after
    // some delay of their own.
    ctx->Simulate(3.0);
    EXPECT_TRUE(eng::Consent().firstLayerShown());
    EXPECT_TRUE(ctx->log().Contains("Show first Layer"));
    EXPECT_EQ(Status(), "SHOULD COLLECT DATA");
    EXPECT_EQ(AdvertStarts(), 0);
    ASSERT_TRUE(Tap(*ctx, std::string(LocalConsent::kLayerName) + "/Panel/" + LocalConsent::kAcceptAll));
    EXPECT_EQ(AdvertStarts(), 1);
    EXPECT_EQ(AdConsent(), std::optional<bool>(true));
    EXPECT_TRUE(ctx->log().Contains("Ad service consent: True"));
    EXPECT_TRUE(ctx->log().Contains("Analytics consent: True"));
    EXPECT_TRUE(ctx->engine().extension<eng::Analytics>().collectionEnabled());

    // Already collected at the next launch: the stored answer, no layer.
    Launch("DE", kDay45);
    RunToFirstScene();
    ctx->Simulate(0.5);
    EXPECT_FALSE(eng::Consent().firstLayerShown());
    EXPECT_TRUE(ctx->log().Contains("Apply Consent"));
    EXPECT_EQ(Status(), "SHOULD APPLY CONSENT");
    EXPECT_EQ(AdvertStarts(), 1);
    EXPECT_EQ(AdConsent(), std::optional<bool>(true));
}

TEST_F(BootTest, StoredRefusalIsWhatTheAdvertsGet) {
    Launch("CH", kDay45);
    RunToFirstScene();
    ctx->Simulate(3.0);
    ASSERT_TRUE(Tap(*ctx, std::string(LocalConsent::kLayerName) + "/Panel/" + LocalConsent::kDenyAll));
    EXPECT_FALSE(ctx->engine().extension<eng::Analytics>().collectionEnabled());
    // The refusal was given in the previous launch, so what the network and the analytics receive
    // here can only come from the stored answer.
    Launch("CH", kDay45);
    RunToFirstScene();
    ctx->Simulate(0.5);
    EXPECT_EQ(AdConsent(), std::optional<bool>(false));
    EXPECT_TRUE(ctx->log().Contains("Ad service consent: False"));
    EXPECT_FALSE(ctx->engine().extension<eng::Analytics>().collectionEnabled());
}

TEST_F(BootTest, AListWithoutTheAdIdStartsNoneAndOneHoldingItTwiceStartsTwice) {
    Launch("US", kDay45);
    RunToFirstScene();
    // applyConsent goes by the ids in the list. Neither of these is the adverts' id, so a list
    // full of grants still starts nothing.
    Loader::applyConsent({{"42vRvlulK96R-F", true}, {"something else", true}});
    EXPECT_EQ(AdvertStarts(), 0);
    Loader::applyConsent({{"fHczTMzX8", true}, {"fHczTMzX8", false}});
    EXPECT_EQ(AdvertStarts(), 2);
    EXPECT_EQ(AdConsent(), std::optional<bool>(false));  // the second replaced the first
    // Two starts have each made a manager. A frame passes before the count, after which just one
    // of the two may be left.
    ctx->Step(1);
    EXPECT_EQ(ctx->engine().FindObjectsOfType<services::ManagerAds>().size(), 1u);
}

TEST_F(BootTest, TimerStopRoundsHalvesToTheEvenNeighbour) {
    Launch("US", kDay45);
    struct Case {
        double elapsed;
        // Rounding is to two places. 0.125 is 12.5 hundredths and goes to the even 12, 0.375 is
        // 37.5 and goes to the even 38; rounding halves up would give 0.13 for the first. Both are
        // exact in binary, so they are true halves. 1.237 is no half and simply goes to 1.24.
        const char* says;
    } cases[] = {{0.125, "Time Elapsed 0.12 seconds"}, {1.237, "Time Elapsed 1.24 seconds"},
                 {0.375, "Time Elapsed 0.38 seconds"}, {2.0, "Time Elapsed 2 seconds"}};
    for (const Case& c : cases) {
        ctx->engine().time().realtimeSinceStartup = 10.0;
        Loader::TimerInit();
        ctx->engine().time().realtimeSinceStartup = 10.0 + c.elapsed;
        Loader::TimerStop();
        EXPECT_TRUE(ctx->log().Contains(c.says)) << c.says;
        EXPECT_EQ(Status(), c.says);
    }
}

TEST_F(BootTest, TheBootSceneAgainRunsTheWholeSequenceWithOneOfEachKeptObject) {
    Launch("US", kDay45);
    RunToFirstScene();
    eng::SceneObject* settings = ctx->engine().Find("SETTINGS");
    // Scene 0 is the boot scene. Loading it brings a second copy of objects that were kept from
    // the first boot, which the counts below expect to be gone again.
    ctx->engine().LoadScene(0);
    ctx->Step(1);
    EXPECT_EQ(ctx->engine().activeSceneName(), "Boot");
    RunToFirstScene();
    // Each boot waits once, for the local partner service's answer a tenth of a second on.
    EXPECT_EQ(ctx->log().Count("ID not recieved yet, waiting"), 2);
    for (const char* name : {"Loader", "SETTINGS", "Managers", "ManagerZorvane", "ManagerReview", "ManagerAudio", "Advert panels"}) {
        int n = 0;
        // Just root objects are counted, so a child that happens to share one of the names does
        // not spoil the result.
        for (auto* o : ctx->engine().FindObjectsWithTag("Untagged")) n += o->name() == name && !o->transform().parent();
        EXPECT_EQ(n, 1) << name;
    }
    EXPECT_EQ(ctx->engine().Find("SETTINGS"), settings);  // the cached one stays
    // The loader is looked up again and not read through `loader`, so the check concerns the one
    // present after the second boot. It finds the cookie that the first boot saved.
    EXPECT_TRUE(ctx->engine().Find("Loader")->GetComponent<Loader>()->wasCookie);
}

}  // namespace

namespace {

// Analytics as the boot leaves them: what is queued, what the local collector took.
struct AnalyticsSeen {
    bool collecting;
    std::size_t queued, taken;
};

// These tests judge consent by its effect on one logged event: LogAnEventAndLook sends it and
// reports where it ended up. Fresh removes the stored answers, so a launch after it cannot owe its
// result to an earlier choice.
class BootConsentTest : public BootTest {
protected:
    // The next launch is a fresh install.
    void Fresh() {
        // The context goes first so that the database is closed before its files are removed. The
        // other three names are SQLite's companion files, which may hold saved data of their own;
        // remove() does not complain about those that are absent.
        ctx.reset();
        for (const char* f : {"prefs.db", "prefs.db-wal", "prefs.db-shm", "prefs.db-journal"})
            std::filesystem::remove(data.path() / f);
    }
    AnalyticsSeen LogAnEventAndLook() {
        services::ManagerRemoteConfig::RegisterPopup20();
        // The second gives a permitted event time to leave the queue for the collector. A count
        // taken at once could find it still queued and mistake delay for refusal.
        ctx->Simulate(1.0);
        auto& a = ctx->engine().extension<eng::Analytics>();
        return {a.collectionEnabled(), a.queued(),
                ctx->engine().extension<eng::local::LocalOnlineServices>().eventsTaken()};
    }
    void ExpectNothingCollected(const AnalyticsSeen& s) {
        EXPECT_FALSE(s.collecting);
        // An empty queue matters as much as an empty collector: an event held back in the queue
        // would be sent as soon as consent was given later.
        EXPECT_EQ(s.queued, 0u);
        EXPECT_EQ(s.taken, 0u);
    }
};

TEST_F(BootConsentTest, AFreshInstallBootsOnTheLocalServicesWithoutAnErrorLine) {
    Launch("JP", kDay45);
    int frames = RunToFirstScene();
    // One wait for the partner id, which the local partner service answers within it.
    EXPECT_EQ(ctx->log().Count("ID not recieved yet, waiting"), 1);
    // Sixty frames are one second. A boot that sat through all five waits would need more than 2.5
    // s, so this limit fails if the local service's answer is missed.
    EXPECT_LT(frames, 60);
    EXPECT_TRUE(ctx->log().Contains("NEW ID SAVED: 100001"));
    ctx->Simulate(1.0);
    EXPECT_TRUE(ctx->log().Contains("Remote config, fetch success"));
    for (const auto& l : ctx->log().lines()) EXPECT_NE(l.level, eng::LogLevel::Error) << l.text;
}

TEST_F(BootConsentTest, InABannerRegionAnalyticsCollectNothingUntilTheFirstLayerGrantsThem) {
    Launch("DE", kDay45);
    RunToFirstScene();
    ctx->Simulate(0.5);
    ASSERT_TRUE(eng::Consent().firstLayerShown());
    ExpectNothingCollected(LogAnEventAndLook());
    ASSERT_TRUE(Tap(*ctx, std::string(LocalConsent::kLayerName) + "/Panel/" + LocalConsent::kAcceptAll));
    AnalyticsSeen after = LogAnEventAndLook();
    EXPECT_TRUE(after.collecting);
    EXPECT_EQ(after.queued, 0u);
    EXPECT_EQ(after.taken, 1u);  // the one logged after the answer, and only that one
}

TEST_F(BootConsentTest, DeniedOrUnansweredAnalyticsStayOffOnEveryPath) {
    {
        SCOPED_TRACE("denied");
        Launch("DE", kDay45);
        RunToFirstScene();
        ctx->Simulate(0.5);
        ASSERT_TRUE(Tap(*ctx, std::string(LocalConsent::kLayerName) + "/Panel/" + LocalConsent::kDenyAll));
        ExpectNothingCollected(LogAnEventAndLook());
    }
    {
        SCOPED_TRACE("the consent service fails to start");
        // The refusal from the block above is still stored. Without a fresh install it would keep
        // analytics off by itself and this case would prove nothing about the failing service.
        Fresh();
        Launch("DE", kDay45, "\"consentStartFails\": true");
        RunToFirstScene();
        ExpectNothingCollected(LogAnEventAndLook());
    }
    {
        SCOPED_TRACE("the consent service answers with an error");
        Fresh();
        Launch("DE", kDay45);
        // The setup is removed from this launch's copy of the assets, after the boot scene has
        // loaded but before the boot reaches the consent step, which then reports the missing file
        // as an error.
        std::filesystem::remove(ctx->dir().path() / "assets/resources/Consent/Consent setup.json");
        RunToFirstScene();
        ctx->Simulate(0.5);
        EXPECT_TRUE(ctx->log().Contains(eng::LogLevel::Error,
                                        "Consent service error: no consent setup \"Consent/Consent setup\""));
        ExpectNothingCollected(LogAnEventAndLook());
    }
}

TEST_F(BootConsentTest, ARegionTheRulesetDoesNotKnowGetsTheBannerAndOneNeedingNoneCollects) {
    // An unknown region is treated like one that needs the banner, so doubt leads to asking. DE
    // stands beside it as a known banner region and has to give the same result.
    for (const char* region : {"ZZ", "DE"}) {
        SCOPED_TRACE(region);
        Fresh();
        Launch(region, kDay45);
        RunToFirstScene();
        ctx->Simulate(0.5);
        EXPECT_TRUE(ctx->log().Contains("Show first Layer"));
        EXPECT_TRUE(eng::Consent().firstLayerShown());
    }
    Fresh();
    Launch("US", kDay45);
    RunToFirstScene();
    ctx->Simulate(0.5);
    EXPECT_TRUE(ctx->log().Contains("Geo Loc False"));
    AnalyticsSeen us = LogAnEventAndLook();
    EXPECT_TRUE(us.collecting);
    EXPECT_EQ(us.taken, 1u);
}

TEST_F(BootConsentTest, AnEarlierRefusalHoldsWhereNoBannerIsNeeded) {
    Launch("DE", kDay45);
    RunToFirstScene();
    ctx->Simulate(0.5);
    ASSERT_TRUE(Tap(*ctx, std::string(LocalConsent::kLayerName) + "/Panel/" + LocalConsent::kDenyAll));
    // The US launch takes the path without a banner, which on a fresh install collects. The
    // refusal stored under DE is all that differs, so the stored answer must outweigh the region's
    // rule.
    Launch("US", kDay45 + kDay);
    RunToFirstScene();
    ctx->Simulate(0.5);
    ASSERT_TRUE(ctx->log().Contains("Geo Loc False"));
    ExpectNothingCollected(LogAnEventAndLook());
}

}  // namespace
