// The consent service with its first layer, the boot's consent answer, the cookie
// notice and the privacy control.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "persistence/save_store.h"
#include "platform/core/class_state.h"
#include "platform/device/device.h"
#include "platform/services/consent.h"
#include "platform/services/local/consent_local.h"
#include "shell/consent_screens.h"
#include "shell/loader.h"
#include "shell/menus.h"
#include "shell/settings.h"
#include "support/scene_context.h"
#include "support/taps.h"

using eng::ConsentStatus;
using eng::ServiceConsent;
using eng::local::LocalConsent;
using persistence::ManagerSave;
using testing_support::SceneContext;
using testing_support::Tap;

namespace {

// The order of the services matters: answers come back in it, so the tests read index 0 as
// "Adverts" and index 1 as "Analytics". The names also serve as row names in the layer's panel,
// which the taps use. US and JP are left out of bannerRegions on purpose, as the regions where no
// banner is expected.
const char* kSetup = R"({"asset": "ConsentSetup", "fields": {
    "bannerRegions": ["DE", "FR", "NO", "GB", "CH"],
    "services": [{"templateId": "fHczTMzX8", "name": "Adverts"}, {"templateId": "42vRvlulK96R-F", "name": "Analytics"}]}})";

// A file that cannot be opened gives an empty string and no error, so a wrong path shows up only
// when a later search in the text fails.
std::string Slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Base fixture for the consent and cookie tests. Each test gets its own engine in ctx, but the
// shell classes keep static state across tests in the process, so it is reset on both sides of a
// test.
class ConsentTest : public ::testing::Test {
protected:
    void SetUp() override {
        eng::ResetAll();
        // Start passes default options, so the setup has to lie at the path those options look
        // for. A test that wants it missing names another setupPath instead.
        ctx.WriteResource("Consent/Consent setup", kSetup);
        // The same size as the cookie scene's reference resolution, so canvas units and screen
        // pixels match one to one when a tap is aimed.
        ctx.engine().SetScreenSize(1080, 1920);
        // A fatal failure here makes gtest skip the test body, so no test runs without a scene.
        ASSERT_TRUE(ctx.LoadScene("Empty", R"({"objects": []})"));
    }
    // Runs before ctx is destroyed, so the reset happens while the engine still exists.
    void TearDown() override { eng::ResetAll(); }
    // The region is read when the service starts, so this has to be called before Start.
    void Region(const std::string& code) { ctx.engine().extension<eng::Device>().SetRegion(code); }
    // Starts the service and runs the frame its answer arrives in.
    std::optional<ConsentStatus> Start() {
        std::optional<ConsentStatus> got;
        // The callback writes to the local got by reference, which is why the answer has to arrive
        // within the single step below. The error callback is empty: a failed start comes back as
        // an empty optional and trips the caller's ASSERT_TRUE(Start()).
        eng::Consent().Initialize({}, [&](const ConsentStatus& s) { got = s; }, [](const std::string&) {});
        // EXPECT rather than ASSERT, because the ASSERT macros return void and cannot be used in a
        // function with a result.
        EXPECT_FALSE(got) << "answered in the same call";
        ctx.Step(1);
        return got;
    }
    // Builds a path below the layer's panel, so "Analytics" becomes kLayerName/Panel/Analytics.
    // The dimmer lies beside the panel, not in it, and its path is put together by hand where it
    // is needed.
    std::string Layer(const std::string& part) { return std::string(LocalConsent::kLayerName) + "/Panel/" + part; }
    SceneContext ctx;
};

TEST_F(ConsentTest, TheBannerIsRequiredByRegionAndWhereTheRegionCannotBeTold) {
    struct Case {
        const char* region;
        bool banner;
    } cases[] = {{"DE", true}, {"NO", true}, {"GB", true}, {"CH", true}, {"US", false}, {"JP", false}};
    // One engine serves all six regions, so each start has to look at the region again and not
    // keep the first verdict.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.region);
        Region(c.region);
        auto s = Start();
        ASSERT_TRUE(s);
        EXPECT_EQ(s->bannerRequired, c.banner);
        // Collecting does not depend on the banner. Nothing has been answered in this test, so US
        // and JP report true here as well.
        EXPECT_TRUE(s->shouldCollect);
    }
    // No --region and a locale without a country ("C"): asking is the safe side.
    ctx.engine().extension<LocalConsent>().SetRegionSource([] { return std::optional<std::string>(); });
    // The region source is now a function that returns nothing, which overrides the "JP" left by
    // the last case. Had that region still counted, bannerRequired would be false.
    auto s = Start();
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->bannerRequired);
}

TEST_F(ConsentTest, AcceptAllOnTheFirstLayerIsStoredPerServiceAndEndsTheCollecting) {
    std::string db = ctx.dir().path().string() + "/prefs.db";
    // Opened before the service starts, so that the answers are written to a file which a second
    // store can read later.
    ASSERT_TRUE(ctx.engine().prefs().Open(db));
    Region("DE");
    ASSERT_TRUE(Start());
    std::vector<ServiceConsent> answer;
    // Counts the calls, because the vector alone would look the same if the callback had run
    // twice.
    int answers = 0;
    eng::Consent().ShowFirstLayer([&](const std::vector<ServiceConsent>& c) {
        answer = c;
        ++answers;
    });
    // The layer is built in the frame after the request; a tap before this step would have nothing
    // to hit.
    ctx.Step(1);
    EXPECT_TRUE(eng::Consent().firstLayerShown());
    ASSERT_TRUE(Tap(ctx, Layer(LocalConsent::kAcceptAll)));
    // The answer is in as soon as the tap returns, whereas the layer is checked for removal one
    // frame later.
    EXPECT_EQ(answers, 1);
    ASSERT_EQ(answer.size(), 2u);
    EXPECT_EQ(answer[0].templateId, "fHczTMzX8");
    EXPECT_TRUE(answer[0].granted);
    EXPECT_EQ(answer[1].templateId, "42vRvlulK96R-F");
    EXPECT_TRUE(answer[1].granted);
    ctx.Step(1);
    EXPECT_FALSE(eng::Consent().firstLayerShown());
    EXPECT_EQ(ctx.engine().Find(LocalConsent::kLayerName), nullptr);

    // Read back from the file itself.
    ctx.engine().prefs().Close();
    // A separate store has no values cached from the engine, so what it returns must have reached
    // the file. The two take turns: the engine's store is closed before this one opens, and this
    // one is closed before the engine opens the file again.
    eng::PreferenceStore store;
    ASSERT_TRUE(store.Open(db));
    EXPECT_EQ(store.GetInt("Consent collected"), 1);
    // The key is "Consent " followed by the template id, with 1 for granted and 0 for denied.
    // "Consent collected" is a mark of its own that an answer was given at all.
    EXPECT_EQ(store.GetInt("Consent fHczTMzX8"), 1);
    EXPECT_EQ(store.GetInt("Consent 42vRvlulK96R-F"), 1);
    store.Close();
    ASSERT_TRUE(ctx.engine().prefs().Open(db));
    // A second start on the same file stands for the next launch. It has to report the stored
    // answers and no longer ask for collecting.
    auto s = Start();
    ASSERT_TRUE(s);
    EXPECT_FALSE(s->shouldCollect);
    ASSERT_EQ(s->consents.size(), 2u);
    EXPECT_TRUE(s->consents[0].granted);
}

TEST_F(ConsentTest, SwitchesAndSaveChoicesGiveEachServiceItsOwnAnswer) {
    Region("FR");
    ASSERT_TRUE(Start());
    std::vector<ServiceConsent> answer;
    eng::Consent().ShowFirstLayer([&](const std::vector<ServiceConsent>& c) { answer = c; });
    ctx.Step(1);
    // Both switches start off. One tap leaves Analytics on, two taps leave Adverts off, so saving
    // must give false at index 0 and true at index 1.
    ASSERT_TRUE(Tap(ctx, Layer("Analytics")));  // on
    ASSERT_TRUE(Tap(ctx, Layer("Adverts")));    // on
    ASSERT_TRUE(Tap(ctx, Layer("Adverts")));    // and off again
    EXPECT_TRUE(answer.empty());               // switches alone do not answer
    ASSERT_TRUE(Tap(ctx, Layer(LocalConsent::kSaveChoices)));
    ASSERT_EQ(answer.size(), 2u);
    EXPECT_FALSE(answer[0].granted);
    EXPECT_TRUE(answer[1].granted);
    // The default of -1 tells a stored 0 from a key that was never written, which matters for the
    // denied service on the next line.
    EXPECT_EQ(ctx.engine().prefs().GetInt("Consent 42vRvlulK96R-F", -1), 1);
    EXPECT_EQ(ctx.engine().prefs().GetInt("Consent fHczTMzX8", -1), 0);

    // Reopened, the layer starts from the stored answers; deny all clears them.
    eng::Consent().ShowFirstLayer([&](const std::vector<ServiceConsent>& c) { answer = c; });
    ctx.Step(1);
    // Analytics was saved as 1, so its switch must read "ON" before anything is tapped in the
    // reopened layer.
    EXPECT_EQ(ctx.engine().Find(Layer("Analytics/Switch/State"))->GetComponent<eng::Label>()->text, "ON");
    // Deny all has to win over the switch that is still on, both in the answer and in the stored
    // value.
    ASSERT_TRUE(Tap(ctx, Layer(LocalConsent::kDenyAll)));
    EXPECT_FALSE(answer[1].granted);
    EXPECT_EQ(ctx.engine().prefs().GetInt("Consent 42vRvlulK96R-F", -1), 0);
}

TEST_F(ConsentTest, TheLayerTakesEveryTapSoNothingUnderItIsPressed) {
    // The button is anchored from 0 to 1 with no size offset, so it fills the canvas. Wherever a
    // tap lands, it would press this button if the layer let it through.
    ASSERT_TRUE(ctx.LoadScene("Under", R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas"}],
        "children": [{"name": "Big button", "components": [{"type": "UIRect", "anchorMin": {"x": 0, "y": 0},
          "anchorMax": {"x": 1, "y": 1}, "sizeDelta": {"x": 0, "y": 0}}, {"type": "Image"}, {"type": "Button"}]}]}]})"));
    Region("DE");
    ASSERT_TRUE(Start());
    eng::Consent().ShowFirstLayer([](const std::vector<ServiceConsent>&) {});
    ctx.Step(1);
    // The dimmer is the part of the layer outside the panel. A tap there must be swallowed without
    // counting as an answer, so the layer stays up.
    ASSERT_TRUE(Tap(ctx, LocalConsent::kLayerName + std::string("/Dimmer")));
    EXPECT_EQ(ctx.engine().Find("Canvas/Big button")->GetComponent<eng::Button>()->clickCount(), 0);
    EXPECT_TRUE(eng::Consent().firstLayerShown());
}

// The two failures travel by different routes: a failed start throws out of Initialize itself,
// while a missing setup is reported through the error callback one frame later.
TEST_F(ConsentTest, AStartThatFailsThrowsAndAMissingSetupAnswersWithAnError) {
    eng::ConsentOptions fail;
    fail.failOnStart = true;
    EXPECT_THROW(eng::Consent().Initialize(fail, [](const ConsentStatus&) {}, [](const std::string&) {}),
                 std::exception);
    eng::ConsentOptions missing;
    missing.setupPath = "Consent/Nothing here";
    std::string error;
    bool ready = false;
    eng::Consent().Initialize(missing, [&](const ConsentStatus&) { ready = true; }, [&](const std::string& e) { error = e; });
    ctx.Step(1);
    EXPECT_FALSE(ready);
    EXPECT_EQ(error, "no consent setup \"Consent/Nothing here\"");
}

// --- the boot's side of the answer

TEST_F(ConsentTest, ApplyingConsentActsOnBothTemplateIdsInOrderAndIgnoresTheRest) {
    // One id appears twice with opposite values. Entries are applied one after the other without
    // merging, so the ad service is told True first and False last; "other" matches neither id and
    // leaves no line.
    shell::Loader::applyConsent({{"fHczTMzX8", true}, {"other", true}, {"42vRvlulK96R-F", false}, {"fHczTMzX8", false}});
    std::vector<std::string> said;
    // Keeps the log order, and would also pick up a consent line for the unknown id, so the
    // comparison proves both the order and the silence.
    for (const auto& l : ctx.log().lines())
        if (l.text.find("consent: ") != std::string::npos) said.push_back(l.text);
    EXPECT_EQ(said, (std::vector<std::string>{"Ad service consent: True", "Analytics consent: False",
                                              "Ad service consent: False"}));
}

// --- the cookie notice

const char* kCookieScene = R"({"objects": [
  {"name": "SETTINGS", "components": [{"type": "Settings", "urlPrivacy": "https://example.com/privacy"}]},
  {"name": "Canvas", "components": [{"type": "Canvas", "referenceResolution": {"x": 1080, "y": 1920}}], "children": [
    {"name": "Cookie", "components": [{"type": "UIRect", "anchorMin": {"x": 0, "y": 0}, "anchorMax": {"x": 1, "y": 1},
        "sizeDelta": {"x": 0, "y": 0}}, {"type": "UI_Cookie", "buttonContinue": "Canvas/Cookie/Continue"}], "children": [
      {"name": "Privacy", "components": [{"type": "UIRect", "anchoredPosition": {"x": 0, "y": 400}, "sizeDelta": {"x": 400, "y": 120}},
        {"type": "Image"}, {"type": "Button", "onClick": [{"target": "Canvas/Cookie", "call": "OnClickPP"}]}]},
      {"name": "Accept", "components": [{"type": "UIRect", "anchoredPosition": {"x": 0, "y": 0}, "sizeDelta": {"x": 400, "y": 120}},
        {"type": "Image"}, {"type": "Button", "onClick": [{"target": "Canvas/Cookie", "call": "OnClickAccept"}]}]},
      {"name": "Continue", "components": [{"type": "UIRect", "anchoredPosition": {"x": 0, "y": -400}, "sizeDelta": {"x": 400, "y": 120}},
        {"type": "Image"}, {"type": "Button", "onClick": [{"target": "Canvas/Cookie", "call": "OnClickContinue"}]}]}
    ]},
    {"name": "GDPR", "components": [{"type": "UIRect"}, {"type": "UI_GDPR"}], "children": [
      {"name": "Arrow", "components": [{"type": "UIRect"}]},
      {"name": "Privacy button", "components": [{"type": "UIRect"}]}
    ]},
    {"name": "Settings button", "components": [{"type": "UIRect", "anchoredPosition": {"x": 0, "y": -800}, "sizeDelta": {"x": 200, "y": 120}},
      {"type": "Image"}, {"type": "Button", "onClick": [{"target": "Canvas/GDPR", "call": "OnClickSettings"}]}]}
  ]}
]})";

// Adds the cookie scene to the consent fixture. Tests call Open first, since cookie is null until
// then.
class CookieTest : public ConsentTest {
protected:
    void Open(const std::string& region) {
        Region(region);
        // The notice decides by the saved "cookie" flag, so the region and the save are both in
        // place before its Init runs.
        ManagerSave::Init();
        ASSERT_TRUE(ctx.LoadScene("Cookie", kCookieScene)) << ctx.engine().lastError();
        cookie = ctx.engine().Find("Canvas/Cookie");
        cookie->GetComponent<shell::UI_Cookie>()->Init();
    }
    // Goes through the transform because the engine's Find sees active objects only, and Continue
    // is hidden in several of the checks.
    eng::SceneObject* Continue() { return cookie->transform().Find("Continue") ? &cookie->transform().Find("Continue")->gameObject() : nullptr; }
    // Belongs to the loaded scene and is valid until the next load. It is kept so that the notice
    // can still be examined after it has closed, when Find would no longer return it.
    eng::SceneObject* cookie = nullptr;
};

TEST_F(CookieTest, InTheUnitedStatesWithNothingSavedItClosesByItselfAfterOneFrame) {
    Open("US");
    // Init alone does not close the notice; the closing and the saving of the flag come with the
    // next frame.
    EXPECT_TRUE(cookie->activeSelf());
    ctx.Step(1);
    EXPECT_TRUE(ManagerSave::GetBool("cookie", false));
    EXPECT_FALSE(cookie->activeSelf());
}

TEST_F(CookieTest, InTheUnitedStatesWithCookieSetItStaysOpenWithContinueHidden) {
    ManagerSave::Init();
    // Set before Open, which runs ManagerSave::Init again, so the flag has to survive that second
    // Init. With it set the outcome is the reverse of the test above: the notice stays open.
    ManagerSave::SetBool("cookie", true, true);
    Open("US");
    ctx.Step(5);
    EXPECT_TRUE(cookie->activeSelf());
    EXPECT_FALSE(Continue()->activeSelf());
}

TEST_F(CookieTest, InGermanyItWaitsForAcceptAndContinue) {
    std::string events = ctx.dir().path().string() + "/events.jsonl";
    // The log has to be open before the taps, since the url events are read back from this file.
    ASSERT_TRUE(ctx.engine().events().Open(events));
    Open("DE");
    ctx.Step(5);
    EXPECT_TRUE(cookie->activeSelf());
    EXPECT_FALSE(Continue()->activeSelf());
    EXPECT_FALSE(ManagerSave::GetBool("cookie", false));
    // Tapped twice on purpose: the link may be opened again and again, and each tap must leave an
    // event of its own.
    ASSERT_TRUE(Tap(ctx, "Canvas/Cookie/Privacy"));
    ASSERT_TRUE(Tap(ctx, "Canvas/Cookie/Privacy"));
    ASSERT_TRUE(Tap(ctx, "Canvas/Cookie/Accept"));
    EXPECT_TRUE(Continue()->activeSelf());
    ASSERT_TRUE(Tap(ctx, "Canvas/Cookie/Continue"));
    EXPECT_TRUE(cookie->activeSelf());  // closes on the next frame
    ctx.Step(1);
    EXPECT_FALSE(cookie->activeSelf());
    EXPECT_TRUE(ManagerSave::GetBool("cookie", false));
    // Closed before reading, so that the whole log is on disk.
    ctx.engine().events().Close();
    std::string ev = Slurp(events);
    std::size_t first = ev.find(R"("type":"url","url":"https://example.com/privacy")");
    ASSERT_NE(first, std::string::npos) << ev;
    // Searching from first + 1 skips the first match, so a hit here proves a second event.
    EXPECT_NE(ev.find(R"("type":"url","url":"https://example.com/privacy")", first + 1), std::string::npos);
}

TEST_F(CookieTest, TheSettingsButtonTogglesBothPartsOfAnEmptyPrivacyControl) {
    Open("DE");
    auto* gdpr = ctx.engine().Find("Canvas/GDPR")->GetComponent<shell::UI_GDPR>();
    // The scene gives UI_GDPR no fields, so both parts have to be found among its children by the
    // control itself.
    ASSERT_NE(gdpr->ArrowGDPR(), nullptr);
    EXPECT_EQ(gdpr->ArrowGDPR()->name(), "Arrow");
    EXPECT_EQ(gdpr->ButtonGDPR()->name(), "Privacy button");
    // The settings button lies outside the control, so it can still be tapped while the two parts
    // are hidden.
    ASSERT_TRUE(Tap(ctx, "Canvas/Settings button"));
    EXPECT_FALSE(gdpr->ArrowGDPR()->activeSelf());
    EXPECT_FALSE(gdpr->ButtonGDPR()->activeSelf());
    ASSERT_TRUE(Tap(ctx, "Canvas/Settings button"));
    EXPECT_TRUE(gdpr->ArrowGDPR()->activeSelf());
    EXPECT_TRUE(gdpr->ButtonGDPR()->activeSelf());
}

TEST_F(CookieTest, ThePrivacyButtonTwiceAppliesConsentAtEachDismissal) {
    Open("DE");
    ASSERT_TRUE(Start());
    auto* gdpr = ctx.engine().Find("Canvas/GDPR")->GetComponent<shell::UI_GDPR>();
    // The first round accepts all and the second denies all. Each dismissal applies one value to
    // both services, so each of the four log lines must appear exactly once; applying an answer
    // twice would make a count 2.
    for (int i = 0; i < 2; ++i) {
        gdpr->OnClickGDPR();
        ctx.Step(1);
        ASSERT_TRUE(eng::Consent().firstLayerShown());
        ASSERT_TRUE(Tap(ctx, Layer(i == 0 ? LocalConsent::kAcceptAll : LocalConsent::kDenyAll)));
    }
    EXPECT_EQ(ctx.log().Count("Ad service consent: True"), 1);
    EXPECT_EQ(ctx.log().Count("Ad service consent: False"), 1);
    EXPECT_EQ(ctx.log().Count("Analytics consent: True"), 1);
    EXPECT_EQ(ctx.log().Count("Analytics consent: False"), 1);
}

}  // namespace
