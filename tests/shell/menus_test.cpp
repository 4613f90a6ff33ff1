// Menu panels and their registry, the options panel's switches, the safe-area fit.
#include "shell/menus.h"
#include "platform/core/class_state.h"

#include <gtest/gtest.h>

#include "persistence/save_store.h"
#include "support/scene_context.h"
#include "support/taps.h"

using persistence::ManagerSave;
using shell::SafeArea;
using shell::UI_Menu;
using shell::UI_Options;
using testing_support::SceneContext;
using testing_support::Tap;

namespace {

// Paths here are plain strings read from the root: animSelf, both knob fields and the onClick
// targets must change along with any object they name. Main leaves menuName out and the two shops
// share one, which the naming tests rely on. The Sound knob sits at y 7 so that a slide writing y
// would show.
const char* kMenus = R"({"objects": [
  {"name": "Canvas", "components": [{"type": "Canvas", "referenceResolution": {"x": 1080, "y": 1920}}],
   "children": [
    {"name": "Main", "components": [{"type": "UIRect"}, {"type": "UI_Menu", "animSelf": "Canvas/Main"},
                                     {"type": "LegacyAnimation", "clip": "Open", "playAutomatically": false}]},
    {"name": "Shop A", "components": [{"type": "UIRect"}, {"type": "UI_Menu", "menuName": "Shop"}]},
    {"name": "Shop B", "components": [{"type": "UIRect"}, {"type": "UI_Menu", "menuName": "Shop"}]},
    {"name": "Options", "components": [
        {"type": "UIRect", "anchorMin": {"x": 0, "y": 0}, "anchorMax": {"x": 1, "y": 1}, "sizeDelta": {"x": 0, "y": 0}},
        {"type": "UI_Options", "soundRound": "Canvas/Options/Sound/Knob", "hapticsRound": "Canvas/Options/Haptics/Knob",
         "activatedColor": "#33CC55", "deactivatedColor": "#888888"}],
     "children": [
      {"name": "Sound", "components": [{"type": "UIRect", "anchoredPosition": {"x": 0, "y": 300}, "sizeDelta": {"x": 300, "y": 120}},
                                        {"type": "Image"},
                                        {"type": "Button", "onClick": [{"target": "Canvas/Options", "call": "OnClickSound"}]}],
       "children": [{"name": "Knob", "components": [{"type": "UIRect", "anchoredPosition": {"x": 0, "y": 7}, "sizeDelta": {"x": 90, "y": 90}},
                                                    {"type": "Image", "raycastTarget": false}]}]},
      {"name": "Haptics", "components": [{"type": "UIRect", "anchoredPosition": {"x": 0, "y": -300}, "sizeDelta": {"x": 300, "y": 120}},
                                          {"type": "Image"},
                                          {"type": "Button", "onClick": [{"target": "Canvas/Options", "call": "OnClickHaptic"}]}],
       "children": [{"name": "Knob", "components": [{"type": "UIRect", "sizeDelta": {"x": 90, "y": 90}},
                                                    {"type": "Image", "raycastTarget": false}]}]}
     ]}
  ]}
]})";

class MenusTest : public ::testing::Test {
protected:
    // The registry outlives a scene load, so without the reset first, panels of an earlier test
    // would still be counted. The screen takes the canvas's reference resolution, 1080 by 1920.
    void SetUp() override {
        eng::ResetAll();
        ManagerSave::Init();
        ctx.engine().SetScreenSize(1080, 1920);
        ASSERT_TRUE(ctx.LoadScene("Menus", kMenus)) << ctx.engine().lastError();
    }
    void TearDown() override { eng::ResetAll(); }
    // Looks up by object name, not by menu name, so "Shop B" can be told from "Shop A". It goes
    // through the registry and therefore finds hidden panels too; entries whose object is gone
    // test false and are passed over. Callers use the result unchecked, so the name must be one
    // from the loaded scene.
    eng::SceneObject* Panel(const std::string& name) {
        for (auto& m : UI_Menu::menuList())
            if (m && m->gameObject().name() == name) return &m->gameObject();
        return nullptr;
    }
    UI_Options* Options() { return Panel("Options")->GetComponent<UI_Options>(); }
    // The path is relative to the options panel: "Sound" becomes "Sound/Knob".
    eng::UIRect* Knob(const char* sw) { return Options()->transform().Find(std::string(sw) + "/Knob")->GetComponent<eng::UIRect>(); }
    eng::Color KnobColour(const char* sw) { return Knob(sw)->GetComponent<eng::Image>()->color; }
    SceneContext ctx;
};

TEST_F(MenusTest, PanelsRegisterInOrderAndStartHidden) {
    // The options panel counts as the fourth menu, since UI_Options registers in the same list.
    // The size is asserted, not just expected, because the loop below indexes up to 3.
    ASSERT_EQ(UI_Menu::menuList().size(), 4u);
    const char* order[] = {"Main", "Shop A", "Shop B", "Options"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(UI_Menu::menuList()[i]->gameObject().name(), order[i]);
        EXPECT_FALSE(UI_Menu::menuList()[i]->gameObject().activeSelf());
    }
}

TEST_F(MenusTest, AnEmptyMenuNameMeansTheObjectsName) {
    UI_Menu* main = UI_Menu::GetMenu("Main");
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->MenuName(), "Main");
    UI_Menu::Open("Main");
    EXPECT_TRUE(Panel("Main")->activeSelf());
    EXPECT_EQ(UI_Menu::currentMenu, "Main");
    // The shop panels are known by their menuName only.
    EXPECT_EQ(UI_Menu::GetMenu("Shop")->gameObject().name(), "Shop A");
    // A miss in GetMenu returns null and also logs the error checked next.
    EXPECT_EQ(UI_Menu::GetMenu("Shop A"), nullptr);
    EXPECT_TRUE(ctx.log().Contains(eng::LogLevel::Error, "No menu found for : Shop A"));
}

TEST_F(MenusTest, TwoPanelsOfOneNameOpenTogether) {
    UI_Menu::Open("Main");
    // The names move twice here. From current "Main", Shop A makes previous "Main" and current
    // "Shop"; Shop B then copies "Shop" into previous, so "Main" is lost.
    UI_Menu::Open("Shop");
    EXPECT_TRUE(Panel("Shop A")->activeSelf());
    EXPECT_TRUE(Panel("Shop B")->activeSelf());
    EXPECT_FALSE(Panel("Main")->activeSelf());
    // Each matching panel moves the names on: both now hold "Shop".
    EXPECT_EQ(UI_Menu::previousMenu, "Shop");
    EXPECT_EQ(UI_Menu::currentMenu, "Shop");
}

TEST_F(MenusTest, ReopeningTheOpenPanelReplaysItsAnimation) {
    auto* anim = Panel("Main")->GetComponent<eng::LegacyAnimation>();
    UI_Menu::Open("Main");
    // Moves the clip off zero, otherwise the time check after the second Open would pass without a
    // restart.
    ctx.Step(10);
    EXPECT_GT(anim->time(), 0.f);
    UI_Menu::Open("Main");
    EXPECT_TRUE(Panel("Main")->activeSelf());
    // The clip has playAutomatically off, so both plays come from the two Open calls.
    EXPECT_EQ(anim->playCount(), 2);
    EXPECT_EQ(anim->time(), 0.f);
    EXPECT_EQ(UI_Menu::previousMenu, "Main");
}

TEST_F(MenusTest, OpeningAnUnknownNameClosesEverythingAndKeepsTheNames) {
    UI_Menu::Open("Main");
    // Only a matching panel writes the names, while each one that doesn't match is hidden. After a
    // miss currentMenu can therefore name a panel that is no longer shown.
    UI_Menu::Open("Nowhere");
    for (auto& m : UI_Menu::menuList()) EXPECT_FALSE(m->gameObject().activeSelf());
    EXPECT_EQ(UI_Menu::currentMenu, "Main");
    EXPECT_EQ(ctx.log().Count("No menu found"), 0);
}

TEST_F(MenusTest, RegisteringTwiceChangesNothing) {
    UI_Menu::Open("Main");
    eng::SceneObject* main = Panel("Main");
    // A second creation call, as a copy or a re-activation might make.
    main->GetComponent<UI_Menu>()->OnCreate();
    EXPECT_EQ(UI_Menu::menuList().size(), 4u);
    // Hiding belongs to the first registration only; a repeat that hid the panel again would close
    // an open menu.
    EXPECT_TRUE(main->activeSelf());
}

TEST_F(MenusTest, PanelsOfAnUnloadedSceneAreSkipped) {
    ASSERT_TRUE(ctx.LoadScene("Other", R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas"}],
        "children": [{"name": "Main", "components": [{"type": "UIRect"}, {"type": "UI_Menu"}]}]}]})"));
    // Four entries from the first scene plus the new Main make five.
    ASSERT_EQ(UI_Menu::menuList().size(), 5u);  // never emptied
    UI_Menu::Open("Main");
    UI_Menu* main = UI_Menu::GetMenu("Main");
    ASSERT_NE(main, nullptr);
    // Two entries were registered as "Main"; the scene handle proves that the lookup passed over
    // the dead one, which comes first in the list.
    EXPECT_EQ(main->gameObject().sceneHandle(), ctx.engine().Find("Canvas")->sceneHandle());
    EXPECT_TRUE(main->gameObject().activeSelf());
}

TEST_F(MenusTest, NothingSavedShowsBothKnobsOffAndTheFirstTapSavesTrue) {
    UI_Menu::Open("Options");
    for (const char* sw : {"Sound", "Haptics"}) {
        EXPECT_EQ(Knob(sw)->anchoredPosition.x, UI_Options::kKnobOff) << sw;
        EXPECT_EQ(KnobColour(sw), Options()->deactivatedColor) << sw;
    }
    EXPECT_EQ(Knob("Sound")->anchoredPosition.y, 7.f);  // y is never touched

    ASSERT_TRUE(Tap(ctx, "Canvas/Options/Sound"));
    // The default passed is the opposite of the expected value, so a missing key can't pass for a
    // saved one.
    EXPECT_TRUE(ManagerSave::GetBool("audio", false));
    // Both switches share one preference string: "::" parts key from value and "||" parts the
    // entries. Haptics is written as false although only Sound was tapped.
    EXPECT_EQ(ctx.engine().prefs().GetString("Vellum"), "haptics::f||audio::t");
    EXPECT_EQ(KnobColour("Sound"), Options()->activatedColor);  // colour first, then the slide
    // Six fixed steps of 0.02 s take 0.12 s, so half a second covers the whole slide.
    ctx.Simulate(0.5);
    EXPECT_EQ(Knob("Sound")->anchoredPosition.x, UI_Options::kKnobOn);
    EXPECT_EQ(Knob("Sound")->anchoredPosition.y, 7.f);
    EXPECT_EQ(Knob("Haptics")->anchoredPosition.x, UI_Options::kKnobOff);
}

TEST_F(MenusTest, TheKnobSlidesInSixFixedStepsAndLandsOnTheEnd) {
    UI_Menu::Open("Options");
    UI_Options* options = Options();
    eng::UIRect* knob = Knob("Haptics");
    std::vector<float> seen;
    // Called directly instead of through a tap, so no frame passes before the first sample.
    options->OnClickHaptic();
    seen.push_back(knob->anchoredPosition.x);
    for (int i = 0; i < 8; ++i) {
        ctx.engine().Frame(0.02f);  // exactly one fixed step a frame
        seen.push_back(knob->anchoredPosition.x);
    }
    // From -48 to 48 is 96 units, or 16 for each of six steps. The first value is the one before
    // any frame, and the last two show that the knob stays put after landing.
    std::vector<float> want = {-48.f, -32.f, -16.f, 0.f, 16.f, 32.f, 48.f, 48.f, 48.f};
    ASSERT_EQ(seen.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(seen[i], want[i], 1e-4f) << "step " << i;
}

TEST_F(MenusTest, ATapWhileSlidingEndsInTheSavedState) {
    UI_Menu::Open("Options");
    ASSERT_TRUE(Tap(ctx, "Canvas/Options/Sound"));  // on, sliding right
    ctx.Step(3);
    float midway = Knob("Sound")->anchoredPosition.x;
    // Strictly between the ends, which makes sure the second tap falls inside the first slide.
    EXPECT_GT(midway, UI_Options::kKnobOff);
    EXPECT_LT(midway, UI_Options::kKnobOn);
    ASSERT_TRUE(Tap(ctx, "Canvas/Options/Sound"));  // off again before the slide ended
    // Long enough for either slide to finish, so a leftover move to the right would show in the
    // final position.
    ctx.Simulate(1.0);
    EXPECT_FALSE(ManagerSave::GetBool("audio", true));
    EXPECT_EQ(Knob("Sound")->anchoredPosition.x, UI_Options::kKnobOff);
    EXPECT_EQ(KnobColour("Sound"), Options()->deactivatedColor);
}

TEST_F(MenusTest, OpeningTheOptionsSetsTheKnobsAtOnce) {
    ManagerSave::SetBool("haptics", true, true);
    UI_Menu::Open("Options");
    // No frame has run since Open, so the knob was placed directly and not slid.
    EXPECT_EQ(Knob("Haptics")->anchoredPosition.x, UI_Options::kKnobOn);
    EXPECT_EQ(KnobColour("Haptics"), Options()->activatedColor);
    EXPECT_EQ(Knob("Sound")->anchoredPosition.x, UI_Options::kKnobOff);
}

TEST(SafeAreaFitTest, AScreenWithoutCutOutsGivesTheWholeRange) {
    SceneContext ctx;
    ctx.engine().SetScreenSize(540, 960);
    // The anchors start at 0.3 and 0.6, away from the expected 0 and 1, so the fit has to write
    // them.
    ASSERT_TRUE(ctx.LoadScene("Safe", R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas"}],
        "children": [{"name": "Fit", "components": [{"type": "UIRect", "anchorMin": {"x": 0.3, "y": 0.3},
          "anchorMax": {"x": 0.6, "y": 0.6}, "sizeDelta": {"x": 12, "y": 0}}, {"type": "SafeArea"}]}]}]})"))
        << ctx.engine().lastError();
    auto* r = ctx.engine().Find("Canvas/Fit")->GetComponent<eng::UIRect>();
    EXPECT_EQ(r->anchorMin, (eng::Vector2{0.f, 0.f}));
    EXPECT_EQ(r->anchorMax, (eng::Vector2{1.f, 1.f}));
    EXPECT_EQ(r->sizeDelta, (eng::Vector2{12.f, 0.f}));  // offsets stay as set

    // A notch of 60 px at the top, as a phone would report it.
    ASSERT_TRUE(eng::Screen::SetSafeArea({0.f, 0.f, 540.f, 900.f}));
    // The fit is checked after a fresh load, so this says nothing of a safe area that changes
    // while the scene is up. The rect is fetched again because the earlier one belonged to the
    // replaced scene.
    ASSERT_TRUE(ctx.engine().LoadSceneNow("Safe"));
    r = ctx.engine().Find("Canvas/Fit")->GetComponent<eng::UIRect>();
    EXPECT_EQ(r->anchorMin, (eng::Vector2{0.f, 0.f}));
    EXPECT_FLOAT_EQ(r->anchorMax.x, 1.f);
    // The cut-out is at the top and y counts from the bottom, so only the upper anchor drops, to
    // 900 / 960 = 0.9375.
    EXPECT_FLOAT_EQ(r->anchorMax.y, 900.f / 960.f);
}

}  // namespace
