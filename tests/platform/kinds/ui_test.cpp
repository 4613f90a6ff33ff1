// The UI model: anchored rectangles, the safe area and the strips a banner
// takes, canvases that fit every window shape, fill amounts and alpha kept in
// range, buttons wired in scene data, taps from an input script, and the focus
// that keys and pads move.
#include "platform/kinds/ui.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/driver.h"
#include "support/scene_context.h"

using namespace eng;
using testing_support::SceneContext;

namespace {

// Counts calls of the operations a button can be wired to.
class ClickCounter : public Component {
    ENG_COMPONENT(ClickCounter)
public:
    // Public so the tests can read the counts directly; both start at 0 for each component made
    // from a scene.
    int sound = 0;
    int close = 0;
    ClickCounter() {
        // The string is what an onClick entry in scene data gives as its "call", so renaming it
        // here breaks the wiring in both menu scenes. OnClickHaptic is left unregistered because
        // the missing-operation test needs a name that finds nothing.
        RegisterCall("OnClickSound", [this] { ++sound; });
        RegisterCall("OnClickClose", [this] { ++close; });
    }
};

// Compares to a thousandth of a pixel, since anchors and scales go through float arithmetic. A
// failure is reported at these lines, so callers that loop over cases set a SCOPED_TRACE to tell
// which one it was.
void ExpectRect(const Rect& got, const Rect& want) {
    EXPECT_NEAR(got.x, want.x, 1e-3f);
    EXPECT_NEAR(got.y, want.y, 1e-3f);
    EXPECT_NEAR(got.width, want.width, 1e-3f);
    EXPECT_NEAR(got.height, want.height, 1e-3f);
}

// The cases fill this by position, so the order of the fields matters. Offsets and sizes are in
// canvas units before scaling, while the wanted rectangle is in pixels with y growing upwards from
// the bottom of the screen.
struct RectCase {
    const char* what;
    Vector2 anchorMin, anchorMax, pivot, anchoredPosition, sizeDelta;
    float scale;
    Rect want;
};

TEST(UIRectTest, PixelRectangleFromAnchorsAndOffsets) {
    // Every expected rectangle is worked out from this size. For the top left corner, the anchor
    // is at (0, 1920) and the offset puts the rectangle's top at 1910, so with a height of 50 its
    // y is 1860. At twice the scale the top is 1900, the height 100 and y 1800.
    const Rect screen{0, 0, 1080, 1920};
    const RectCase cases[] = {
        {"centred", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 100}, 1.f, {490, 910, 100, 100}},
        {"stretched with a margin", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-40, -40}, 1.f, {20, 20, 1040, 1880}},
        {"top left corner", {0, 1}, {0, 1}, {0, 1}, {10, -10}, {200, 50}, 1.f, {10, 1860, 200, 50}},
        {"top left at twice the scale", {0, 1}, {0, 1}, {0, 1}, {10, -10}, {200, 50}, 2.f, {20, 1800, 400, 100}},
        {"bottom bar", {0, 0}, {1, 0}, {0.5f, 0}, {0, 30}, {0, 120}, 1.f, {0, 30, 1080, 120}},
        {"knob moved right",
         {0.5f, 0.5f},
         {0.5f, 0.5f},
         {0.5f, 0.5f},
         {48, 0},
         {60, 60},
         1.f,
         {540 + 48 - 30, 930, 60, 60}},
    };
    for (const RectCase& c : cases) {
        SCOPED_TRACE(c.what);
        UIRect r;
        r.anchorMin = c.anchorMin;
        r.anchorMax = c.anchorMax;
        r.pivot = c.pivot;
        r.anchoredPosition = c.anchoredPosition;
        r.sizeDelta = c.sizeDelta;
        // The scale multiplies the offset and the size but not the anchors, which are fractions of
        // the parent rectangle.
        ExpectRect(r.PixelRect(screen, c.scale), c.want);
    }
    // Setting an offset moves that corner only.
    UIRect r;
    r.anchorMin = {0, 0};
    r.anchorMax = {1, 1};
    r.sizeDelta = {0, 0};
    // With anchors on the parent's corners the offsets are plain margins: 10 and 20 from the left
    // and bottom, 30 and 40 from the right and top. That leaves 1080 - 40 = 1040 by 1920 - 60 =
    // 1860. Reading both back shows that the second call left the first corner where it was.
    r.SetOffsetMin({10, 20});
    r.SetOffsetMax({-30, -40});
    EXPECT_EQ(r.offsetMin(), Vector2(10, 20));
    EXPECT_EQ(r.offsetMax(), Vector2(-30, -40));
    ExpectRect(r.PixelRect(screen), {10, 20, 1040, 1860});
}

TEST(UIRectTest, ScreenRectGoesThroughParentsAndTheCanvasScale) {
    SceneContext ctx;
    // Twice the canvas's reference of 540 x 960 on both axes, so the scale is 2 whichever side the
    // canvas matches.
    ctx.engine().SetScreenSize(1080, 1920);
    ASSERT_TRUE(ctx.LoadScene("Menu", R"({"objects": [{"name": "Canvas", "components": [
        {"type": "Canvas", "referenceResolution": {"x": 540, "y": 960}}],
      "children": [{"name": "Panel", "components": [{"type": "UIRect",
          "anchorMin": {"x": 0, "y": 0}, "anchorMax": {"x": 1, "y": 0.5}, "sizeDelta": {"x": -20, "y": -20}}],
        "children": [{"name": "Knob", "components": [{"type": "UIRect", "anchoredPosition": {"x": -48, "y": 0},
          "sizeDelta": {"x": 40, "y": 40}}]}]}]}]})"))
        << ctx.engine().lastError();
    auto* canvas = ctx.engine().Find("Canvas")->GetComponent<Canvas>();
    EXPECT_FLOAT_EQ(canvas->scaleFactor(), 2.f);
    // The anchors give the lower half of the screen, 1080 x 960. The sizeDelta of -20 becomes -40
    // pixels at scale 2, shared between both sides as a margin of 20.
    ExpectRect(ctx.engine().Find("Canvas/Panel")->GetComponent<UIRect>()->ScreenRect(), {20, 20, 1040, 920});
    // Panel centre (540, 480), knob 96 px left of it, 80 px square.
    ExpectRect(ctx.engine().Find("Canvas/Panel/Knob")->GetComponent<UIRect>()->ScreenRect(), {404, 440, 80, 80});
}

TEST(SafeAreaTest, DefaultsToTheScreenAndFitsARectangle) {
    SceneContext ctx;
    ctx.engine().SetScreenSize(1080, 2340);
    // Until an area is set, the whole screen counts as safe.
    ExpectRect(Screen::safeArea(), {0, 0, 1080, 2340});

    const Rect notch{0, 60, 1080, 2180};
    ASSERT_TRUE(Screen::SetSafeArea(notch));
    ExpectRect(Screen::safeArea(), notch);
    // What a safe-area fit does: anchors from the area, offsets left at zero.
    UIRect fit;
    Rect a = Screen::safeArea();
    // Dividing by the screen size turns the pixel area into anchor fractions, so the bottom edge
    // at 60 becomes 60 / 2340. With no sizeDelta left over, the rectangle must land on the area
    // again.
    fit.anchorMin = {a.x / 1080.f, a.y / 2340.f};
    fit.anchorMax = {a.xMax() / 1080.f, a.yMax() / 2340.f};
    fit.sizeDelta = {0, 0};
    ExpectRect(fit.PixelRect({0, 0, 1080, 2340}), notch);

    // Kept inside a screen that got smaller; bad areas are refused and said so.
    ctx.engine().SetScreenSize(1080, 1920);
    // The area set earlier reached up to 60 + 2180 = 2240. On a screen 1920 high it is cut there,
    // which leaves 1920 - 60 = 1860; its lower edge stays at 60.
    ExpectRect(Screen::safeArea(), {0, 60, 1080, 1860});
    EXPECT_FALSE(Screen::SetSafeArea({0, 0, -5, 100}));
    EXPECT_FALSE(Screen::SetSafeArea({0, 0, std::numeric_limits<float>::quiet_NaN(), 100}));
    // One message for each refused call, the negative width and the NaN width alike.
    EXPECT_EQ(ctx.log().Count("safe area ignored: it needs a finite width and height above 0"), 2);
    // A refused area must leave the one in force untouched rather than reset it.
    ExpectRect(Screen::safeArea(), {0, 60, 1080, 1860});
    // Drops the area that was set, so the safe area follows the full screen again.
    Screen::ResetSafeArea();
    ExpectRect(Screen::safeArea(), {0, 0, 1080, 1920});
}

TEST(ImageTest, FillAmountIsKeptWithinZeroAndOne) {
    // Besides values outside the range, the cases hold both ends, which must pass unchanged, NaN,
    // which must read as 0, and infinity, which must read as 1.
    const struct {
        float set, read;
    } cases[] = {{1.3f, 1.f},    {-0.2f, 0.f}, {0.25f, 0.25f},
                 {1.f, 1.f},     {0.f, 0.f},   {std::numeric_limits<float>::quiet_NaN(), 0.f},
                 {INFINITY, 1.f}};
    Image img;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set);
        // Starts each case from a value that none of them expects, so a setter that ignored its
        // input, NaN for example, would still read 0.5 and fail.
        img.SetFillAmount(0.5f);
        img.SetFillAmount(c.set);
        EXPECT_EQ(img.fillAmount(), c.read);
    }
    // From data too.
    SceneContext ctx;
    ASSERT_TRUE(ctx.LoadScene("Bar", R"({"objects": [
        {"name": "Over", "components": [{"type": "Image", "fillMethod": "horizontal", "fillAmount": 1.3}]},
        {"name": "Under", "components": [{"type": "Image", "fillAmount": -0.2}]}]})"))
        << ctx.engine().lastError();
    // Loading has to apply the same limits as the setter: 1.3 in the scene reads as 1, and -0.2 as
    // 0.
    EXPECT_EQ(ctx.engine().Find("Over")->GetComponent<Image>()->fillAmount(), 1.f);
    EXPECT_EQ(ctx.engine().Find("Over")->GetComponent<Image>()->fillMethod, FillMethod::Horizontal);
    EXPECT_EQ(ctx.engine().Find("Under")->GetComponent<Image>()->fillAmount(), 0.f);
}

TEST(CanvasGroupTest, AlphaIsClampedAndMultipliesThroughParents) {
    SceneContext ctx;
    ASSERT_TRUE(ctx.LoadScene("Panel", R"({"objects": [{"name": "Tournament", "components": [
        {"type": "CanvasGroup", "alpha": 0.5}],
      "children": [{"name": "Cup", "components": [{"type": "CanvasGroup", "alpha": 1.7}],
        "children": [{"name": "Icon", "components": [{"type": "Image"}]}]},
        {"name": "Alone", "components": [{"type": "CanvasGroup", "alpha": 0.4, "ignoreParentGroups": true}]}]}]})"))
        << ctx.engine().lastError();
    auto* cup = ctx.engine().Find("Tournament/Cup")->GetComponent<CanvasGroup>();
    // The 1.7 in the scene is cut to 1 before it multiplies; otherwise the effective alpha below
    // would be 0.85 instead of 0.5.
    EXPECT_EQ(cup->alpha(), 1.f);
    EXPECT_FLOAT_EQ(cup->EffectiveAlpha(), 0.5f);
    cup->SetAlpha(0.5f);
    // The icon has no group of its own, so it takes the product of the groups above it: 0.5 from
    // Cup times 0.5 from Tournament.
    EXPECT_FLOAT_EQ(EffectiveAlpha(*ctx.engine().Find("Tournament/Cup/Icon")), 0.25f);
    cup->SetAlpha(-1.f);
    EXPECT_EQ(cup->alpha(), 0.f);
    // ignoreParentGroups stops the walk upwards, so this stays 0.4 where the parent's 0.5 would
    // have made it 0.2.
    EXPECT_FLOAT_EQ(ctx.engine().Find("Tournament/Alone")->GetComponent<CanvasGroup>()->EffectiveAlpha(), 0.4f);
}

TEST(LabelTest, TextColourAndShadowFromData) {
    SceneContext ctx;
    ASSERT_TRUE(ctx.LoadScene("Title", R"({"objects": [{"name": "Title", "components": [{"type": "Label",
        "text": "Winner", "color": "#FFFFFF", "fontSize": 64, "alignment": "middleCenter",
        "shadow": true, "shadowColor": [0.2, 0, 0.4, 1]}]}]})"))
        << ctx.engine().lastError();
    auto* l = ctx.engine().Find("Title")->GetComponent<Label>();
    EXPECT_EQ(l->text, "Winner");
    // Colours can be written in two ways in scene data: a hex string, as here, or an array of four
    // components, as the shadow colour below.
    EXPECT_EQ(l->color, Color::White());
    EXPECT_EQ(l->fontSize, 64);
    EXPECT_EQ(l->alignment, TextAlignment::MiddleCenter);
    EXPECT_TRUE(l->shadow);
    EXPECT_EQ(l->shadowColor, Color(0.2f, 0.f, 0.4f, 1.f));
}

// A canvas with a sound button in the middle of a 1080 x 1920 screen
// (440..640 x 860..1060), wired to the counter on "Managers".
const char* kMenu = R"({"objects": [
  {"name": "Managers", "components": [{"type": "ClickCounter"}]},
  {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    {"name": "Options", "components": [{"type": "CanvasGroup"}, {"type": "UIRect",
        "anchorMin": {"x": 0, "y": 0}, "anchorMax": {"x": 1, "y": 1}, "sizeDelta": {"x": 0, "y": 0}}],
     "children": [
      {"name": "Sound", "components": [{"type": "UIRect", "sizeDelta": {"x": 200, "y": 200}}, {"type": "Image"},
        {"type": "Button", "onClick": [{"target": "Managers", "call": "OnClickSound"}]}],
       "children": [{"name": "Text", "components": [{"type": "UIRect"}, {"type": "Label", "text": "Sound"}]}]},
      {"name": "Broken", "components": [{"type": "UIRect", "anchoredPosition": {"x": 0, "y": -400}},
        {"type": "Button", "onClick": [{"target": "Managers", "call": "OnClickHaptic"},
                                       {"target": "Managers", "call": "OnClickClose"}]}]}]}]}]})";

// Loads the button menu afresh for each test and looks up the parts the tests work with.
class ButtonTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Has to come before LoadScene, because the scene names ClickCounter as a component type.
        ctx.engine().registry().Register<ClickCounter>();
        ctx.engine().SetScreenSize(1080, 1920);
        // If the load fails, this ends SetUp and the test body is not run, so the pointers below
        // are not used while null.
        ASSERT_TRUE(ctx.LoadScene("Menu", kMenu)) << ctx.engine().lastError();
        counter = ctx.engine().Find("Managers")->GetComponent<ClickCounter>();
        sound = ctx.engine().Find("Canvas/Options/Sound")->GetComponent<Button>();
        group = ctx.engine().Find("Canvas/Options")->GetComponent<CanvasGroup>();
    }
    // Only hands the script to the driver; the pointer events happen when the test steps frames
    // afterwards. A failed parse marks the test as failed but returns from this helper only.
    void Tap(const std::string& script) {
        InputScript s;
        std::string error;
        ASSERT_TRUE(s.Parse(script, "tap.jsonl", error)) << error;
        ctx.driver().SetScript(std::move(s));
    }
    // Holds the engine whose scene the three pointers below look into, so they are borrowed and
    // must not be deleted or kept past a scene change.
    SceneContext ctx;
    ClickCounter* counter = nullptr;
    Button* sound = nullptr;
    CanvasGroup* group = nullptr;
};

TEST_F(ButtonTest, ClickFromSceneDataReachesTheNamedOperation) {
    sound->Click();
    EXPECT_EQ(counter->sound, 1);
    int heard = 0;
    // A listener added in code joins the calls wired in the scene instead of replacing them. The
    // second click therefore raises the counter to 2 and this count to 1.
    sound->AddListener([&] { ++heard; });
    sound->Click();
    EXPECT_EQ(counter->sound, 2);
    EXPECT_EQ(heard, 1);
}

TEST_F(ButtonTest, MissingOperationWarnsAndTheRestOfTheListRuns) {
    // The unknown operation comes first in this button's list, so a count of 1 for the second
    // entry shows that the list went on after the warning.
    ctx.engine().Find("Canvas/Options/Broken")->GetComponent<Button>()->Click();
    EXPECT_TRUE(ctx.log().Contains(
        LogLevel::Warning,
        R"(Button "Canvas/Options/Broken": no component on "Managers" has an operation "OnClickHaptic")"));
    EXPECT_EQ(counter->close, 1);
}

TEST_F(ButtonTest, LockedButtonsIgnoreClicks) {
    // Three locks are tried one at a time: the button itself, the group above it, and an inactive
    // object. Each is lifted before the next is set, so each click is held back by one lock alone.
    sound->interactable = false;
    sound->Click();
    sound->interactable = true;
    group->interactable = false;
    sound->Click();
    group->interactable = true;
    sound->gameObject().SetActive(false);
    sound->Click();
    EXPECT_EQ(counter->sound, 0);
    sound->gameObject().SetActive(true);
    // With all three lifted, the same button works again, which shows the zero came from the locks
    // and not from broken wiring.
    sound->Click();
    EXPECT_EQ(counter->sound, 1);
}

TEST_F(ButtonTest, HitTestFindsTheButtonUnderThePointer) {
    UIEvents& ui = ctx.engine().extension<UIEvents>();
    // The centre is also covered by the Text child's label, which must not hide the button it
    // belongs to.
    EXPECT_EQ(ui.HitTest(540, 960), sound) << "through the label on top of it";
    EXPECT_EQ(ui.HitTest(440, 860), sound) << "edges count";
    // One pixel left of the edge tested above. The Options rectangle covers this point as well,
    // but it has neither an image nor a button to be hit.
    EXPECT_EQ(ui.HitTest(439, 960), nullptr);
    // The Broken button sits 400 below the centre, at 960 - 400 = 560, and is found although it
    // has no image.
    EXPECT_EQ(ui.HitTest(540, 560), ctx.engine().Find("Canvas/Options/Broken")->GetComponent<Button>());
    // Turning this off on the group takes everything under it out of hit testing, so the pointer
    // no longer counts as over the UI either.
    group->blocksRaycasts = false;
    EXPECT_EQ(ui.HitTest(540, 960), nullptr);
    EXPECT_FALSE(ui.IsPointerOverUI(540, 960));
}

TEST(ButtonTapTest, InputScriptTapOnTheButtonClicksIt) {
    // A click needs both the press and the release on the button. Moving a little in between is
    // fine, as in the first case, but sliding off before the release or sliding on after the press
    // gives none.
    const struct {
        const char* what;
        const char* script;
        int clicks;
    } cases[] = {
        {"tap inside", "{\"frame\": 2, \"down\": [540, 960]}\n{\"frame\": 4, \"up\": [545, 950]}\n", 1},
        {"two taps",
         "{\"frame\": 2, \"down\": [500, 900]}\n{\"frame\": 3, \"up\": [500, 900]}\n"
         "{\"frame\": 6, \"down\": [600, 1000]}\n{\"frame\": 7, \"up\": [600, 1000]}\n",
         2},
        {"released outside", "{\"frame\": 2, \"down\": [540, 960]}\n{\"frame\": 4, \"up\": [540, 100]}\n", 0},
        {"pressed outside",
         "{\"frame\": 2, \"down\": [100, 960]}\n{\"frame\": 3, \"move\": [540, 960]}\n"
         "{\"frame\": 4, \"up\": [540, 960]}\n",
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new context for each case, so the counter starts at 0 and the script's frame numbers
        // count from the start.
        SceneContext ctx;
        ctx.engine().registry().Register<ClickCounter>();
        ctx.engine().SetScreenSize(1080, 1920);
        ASSERT_TRUE(ctx.LoadScene("Menu", kMenu)) << ctx.engine().lastError();
        InputScript script;
        std::string error;
        ASSERT_TRUE(script.Parse(c.script, "tap.jsonl", error)) << error;
        ctx.driver().SetScript(std::move(script));
        // Must run past the last event of the longest script, which is at frame 7.
        ctx.Step(10);
        EXPECT_EQ(ctx.engine().Find("Managers")->GetComponent<ClickCounter>()->sound, c.clicks);
    }
}

TEST_F(ButtonTest, PanelOnTopBlocksTheTap) {
    // Created after Options under the same canvas, so it lies on top of it.
    SceneObject* cover = CreateObject("Cover", &ctx.engine().Find("Canvas")->transform());
    UIRect* r = cover->AddComponent<UIRect>();
    r->anchorMin = {0, 0};
    r->anchorMax = {1, 1};
    r->sizeDelta = {0, 0};
    // An image is enough to stop a tap, with no button on it.
    cover->AddComponent<Image>();
    Tap("{\"frame\": 2, \"down\": [540, 960]}\n{\"frame\": 3, \"up\": [540, 960]}\n");
    ctx.Step(5);
    EXPECT_EQ(counter->sound, 0);
    // The cover stays where it is and keeps its image, but pointer tests now pass through it to
    // the button below.
    cover->GetComponent<Image>()->raycastTarget = false;
    // Frame numbers go on from the start of the context, not from when a script is set. Five
    // frames have already been stepped, so this tap comes at 7 and 8.
    Tap("{\"frame\": 7, \"down\": [540, 960]}\n{\"frame\": 8, \"up\": [540, 960]}\n");
    ctx.Step(5);
    EXPECT_EQ(counter->sound, 1);
}

// A banner is 50 dp high whatever the window's width, and the layout area is
// what it leaves: every root canvas lays itself out there.
TEST(LayoutAreaTest, BannerStripsAreFiftyDpAndCanvasesKeepAboveThem) {
    // The wanted dp is the shorter side divided by 360, and not below 1: 1280 x 720 gives 720 /
    // 360 = 2, while 200 x 300 stays at 1.
    const struct {
        int w, h;
        float dp;
    } cases[] = {{360, 640, 1.f},   {540, 960, 1.5f}, {768, 1024, 768.f / 360.f}, {1280, 720, 2.f}, {2560, 1080, 3.f},
                 {3840, 2160, 6.f}, {200, 300, 1.f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        SceneContext ctx;
        ctx.engine().SetScreenSize(c.w, c.h);
        ASSERT_TRUE(ctx.LoadScene("Menu", R"({"objects": [
            {"name": "Fitted", "components": [{"type": "Canvas"}]},
            {"name": "Whole", "components": [{"type": "Canvas", "fitLayoutArea": false}]}]})"))
            << ctx.engine().lastError();
        DeviceScreen& screen = ctx.engine().extension<DeviceScreen>();
        EXPECT_FLOAT_EQ(screen.dp(), c.dp);
        const float w = static_cast<float>(c.w), h = static_cast<float>(c.h);
        ExpectRect(screen.layoutArea(), {0, 0, w, h});

        // The arguments are the bottom and top strips in dp. They are set after the scene has
        // loaded, so the canvases must follow the change without a reload.
        screen.SetCoveredEdges(50.f, 0.f);
        // Strips are whole pixels: at 768 x 1024 the dp is 2.133, so 50 dp is 106.67 and rounds to
        // 107.
        const float strip = std::round(50.f * c.dp);
        EXPECT_FLOAT_EQ(screen.coveredBottomPixels(), strip);
        // The limit is met exactly at 200 x 300, where the strip is 50 of 300 pixels.
        EXPECT_LE(strip / h, 50.f / 300.f) << "never more of the screen than on the smallest phone";
        ExpectRect(screen.layoutArea(), {0, strip, w, h - strip});
        ExpectRect(ctx.engine().Find("Fitted")->GetComponent<Canvas>()->pixelRect(), {0, strip, w, h - strip});
        // With fitLayoutArea off, a canvas keeps the whole window, the part under the banner
        // included.
        ExpectRect(ctx.engine().Find("Whole")->GetComponent<Canvas>()->pixelRect(), {0, 0, w, h});

        // A banner at the top as well, inside a notched safe area.
        screen.SetCoveredEdges(50.f, 50.f);
        ASSERT_TRUE(screen.SetSafeArea({10, 20, w - 20, h - 60}));
        // Strips and safe area overlap rather than add up: on each edge the one reaching further
        // in wins. At 1280 x 720 the strip is 100, so the bottom is max(20, 100) = 100, the top is
        // min(680, 620) = 620, and the height is 520.
        ExpectRect(screen.layoutArea(),
                   {10, std::max(20.f, strip), w - 20, std::min(h - 40, h - strip) - std::max(20.f, strip)});
        // Needed before the next checks, which expect the full window.
        screen.ResetSafeArea();
        // Nonsense widths read as nothing taken; strips that leave nothing fall back to the safe area.
        screen.SetCoveredEdges(std::numeric_limits<float>::quiet_NaN(), -5.f);
        ExpectRect(screen.layoutArea(), {0, 0, w, h});
        // Far taller than any of the windows, so no room would be left; the safe area, here the
        // whole window, is used instead.
        screen.SetCoveredEdges(1e6f, 0.f);
        ExpectRect(screen.layoutArea(), {0, 0, w, h});
    }
}

// An expanding canvas fits its whole reference rectangle into any shape of
// window, so a layout that is right at its reference is inside every window.
TEST(LayoutAreaTest, ExpandingCanvasFitsTheReferenceInEveryShape) {
    const struct {
        int w, h;
    } shapes[] = {{540, 960}, {768, 1024}, {1280, 720}, {2560, 1080}, {3840, 2160}, {360, 640}};
    for (const auto& s : shapes) {
        SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
        SceneContext ctx;
        ctx.engine().SetScreenSize(s.w, s.h);
        // Set before the scene loads, so the canvas has the strip to deal with from its first
        // layout.
        ctx.engine().extension<DeviceScreen>().SetCoveredEdges(50.f, 0.f);
        ASSERT_TRUE(ctx.LoadScene("Menu", R"({"objects": [{"name": "Canvas", "components": [
            {"type": "Canvas", "referenceResolution": {"x": 1080, "y": 1920}, "screenMatchMode": "expand"}],
          "children": [
            {"name": "Frame", "components": [{"type": "UIRect", "sizeDelta": {"x": 1080, "y": 1920}}]},
            {"name": "Corner", "components": [{"type": "UIRect", "anchorMin": {"x": 1, "y": 0},
               "anchorMax": {"x": 1, "y": 0}, "anchoredPosition": {"x": -90, "y": 90}, "sizeDelta": {"x": 120, "y": 120}}]}]}]})"))
            << ctx.engine().lastError();
        const Rect area = Screen::layoutArea();
        const Rect frame = ctx.engine().Find("Canvas/Frame")->GetComponent<UIRect>()->ScreenRect();
        // The hundredth of a pixel allows for float rounding in the scale.
        EXPECT_GE(frame.x, area.x - 0.01f);
        EXPECT_GE(frame.y, area.y - 0.01f);
        EXPECT_LE(frame.xMax(), area.xMax() + 0.01f);
        EXPECT_LE(frame.yMax(), area.yMax() + 0.01f);
        // One side fills the area exactly.
        EXPECT_TRUE(std::fabs(frame.width - area.width) < 0.01f || std::fabs(frame.height - area.height) < 0.01f);
        // A corner control stays in its corner, above the banner.
        const Rect corner = ctx.engine().Find("Canvas/Corner")->GetComponent<UIRect>()->ScreenRect();
        // The control is anchored to the corner of the area, not of the reference frame. It spans
        // 30 to 150 units in from the right and bottom edges, so it stays near them even where the
        // window is much wider than the frame.
        EXPECT_GE(corner.y, area.y);
        EXPECT_LE(corner.xMax(), area.xMax());
        EXPECT_GT(corner.x, area.x + area.width / 2);
    }
}

// Two rows of buttons under a panel that covers the lower one: the focus only
// reaches what a tap could, goes in reading order, presses, and goes back.
const char* kFocusMenu = R"({"objects": [
  {"name": "Managers", "components": [{"type": "ClickCounter"}]},
  {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    {"name": "Hidden", "components": [{"type": "UIRect", "anchoredPosition": {"x": 0, "y": -600}, "sizeDelta": {"x": 200, "y": 100}},
       {"type": "Image"}, {"type": "Button", "onClick": [{"target": "Managers", "call": "OnClickClose"}]}]},
    {"name": "Panel", "components": [{"type": "UIRect", "anchorMin": {"x": 0, "y": 0}, "anchorMax": {"x": 1, "y": 1},
       "sizeDelta": {"x": 0, "y": 0}}, {"type": "Image"}], "children": [
      {"name": "Right", "components": [{"type": "UIRect", "anchoredPosition": {"x": 300, "y": 200}, "sizeDelta": {"x": 200, "y": 100}},
         {"type": "Image"}, {"type": "Button", "onClick": [{"target": "Managers", "call": "OnClickSound"}]}]},
      {"name": "Left", "components": [{"type": "UIRect", "anchoredPosition": {"x": -300, "y": 200}, "sizeDelta": {"x": 200, "y": 100}},
         {"type": "Image"}, {"type": "Button", "onClick": [{"target": "Managers", "call": "OnClickSound"}]}]},
      {"name": "Close", "components": [{"type": "UIRect", "anchoredPosition": {"x": 0, "y": -200}, "sizeDelta": {"x": 200, "y": 100}},
         {"type": "Image"}, {"type": "Button", "back": true, "onClick": [{"target": "Managers", "call": "OnClickClose"}]}]}]}]}]})";

TEST(UIFocusTest, KeysMoveTheFocusOverWhatATapCouldReachAndPressIt) {
    SceneContext ctx;
    ctx.engine().registry().Register<ClickCounter>();
    ctx.engine().SetScreenSize(1080, 1920);
    ASSERT_TRUE(ctx.LoadScene("Menu", kFocusMenu)) << ctx.engine().lastError();
    // Looks the button up by name on each call and gives null when the object is not found.
    auto button = [&](const char* name) {
        SceneObject* o = ctx.engine().Find(std::string("Canvas/Panel/") + name);
        return o ? o->GetComponent<Button>() : nullptr;
    };
    auto* counter = ctx.engine().Find("Managers")->GetComponent<ClickCounter>();
    UIFocus& focus = ctx.engine().extension<UIFocus>();

    // Reading order; the covered button is out of reach.
    EXPECT_EQ(focus.Reachable(), (std::vector<Button*>{button("Left"), button("Right"), button("Close")}));
    EXPECT_EQ(focus.focused(), nullptr) << "hidden until a key is used";
    // With nothing focused there is nothing to press, and the false tells the caller so.
    EXPECT_FALSE(focus.Submit());

    // The first key only brings the focus up on the first button in reading order. PressUiKey
    // returns true when the UI made use of the key.
    EXPECT_TRUE(PressUiKey(ctx.engine(), kKeyTab));
    EXPECT_EQ(focus.focused(), button("Left"));
    EXPECT_TRUE(PressUiKey(ctx.engine(), kKeyRight));
    EXPECT_EQ(focus.focused(), button("Right"));
    EXPECT_TRUE(PressUiKey(ctx.engine(), kKeyDown));
    EXPECT_EQ(focus.focused(), button("Close"));
    EXPECT_TRUE(PressUiKey(ctx.engine(), kKeyTab));
    EXPECT_EQ(focus.focused(), button("Left")) << "Tab goes round";
    // Going back from the first button wraps round to the last one, the reverse of the Tab before
    // it.
    EXPECT_TRUE(PressUiKey(ctx.engine(), kKeyBackTab));
    EXPECT_EQ(focus.focused(), button("Close"));
    EXPECT_TRUE(PressUiKey(ctx.engine(), kKeyUp));
    // Left and Right are equally far from Close, 300 to either side, so the test does not fix
    // which one Up picks. The Left key that follows must end on Left from both.
    EXPECT_NE(focus.focused(), button("Close"));
    EXPECT_TRUE(PressUiKey(ctx.engine(), kKeyLeft));
    EXPECT_EQ(focus.focused(), button("Left"));
    EXPECT_TRUE(PressUiKey(ctx.engine(), kKeyReturn));
    EXPECT_EQ(counter->sound, 1);

    // Escape presses the way back wherever the focus is.
    EXPECT_TRUE(PressUiKey(ctx.engine(), kKeyEscape));
    EXPECT_EQ(counter->close, 1);

    // The panel closes: the focus moves to what is up now.
    ctx.engine().Find("Canvas/Panel")->SetActive(false);
    // No key is pressed in between: asking for the focus is enough to find that the old button is
    // gone and that Hidden, no longer covered, can be reached.
    EXPECT_EQ(focus.focused(), ctx.engine().Find("Canvas/Hidden")->GetComponent<Button>());
    EXPECT_FALSE(focus.Back()) << "no way back on this one";

    // A pointer press hides it again.
    InputScript script;
    std::string error;
    ASSERT_TRUE(
        script.Parse("{\"frame\": 2, \"down\": [10, 10]}\n{\"frame\": 3, \"up\": [10, 10]}\n", "tap.jsonl", error))
        << error;
    ctx.driver().SetScript(std::move(script));
    ctx.Step(4);
    EXPECT_EQ(focus.focused(), nullptr);
    // Return finds no focus and is reported as unused. Hidden is wired to the close operation too,
    // so the count staying at 1 below confirms that it was not pressed.
    EXPECT_FALSE(PressUiKey(ctx.engine(), kKeyReturn));
    EXPECT_EQ(counter->close, 1);
}

}  // namespace
