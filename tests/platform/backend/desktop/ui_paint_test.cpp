// The UI as the window draws it: image fills, label layout, canvas-group alpha,
// canvas order, and panels the presenter hides.
#include "platform/backend/desktop/ui_paint.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support/scene_context.h"

using namespace eng;
using eng::desktop::FillTriangles;
using eng::desktop::FontAtlas;
using eng::desktop::Point2;
using eng::desktop::Presenter;
using eng::desktop::UiPainter;
using testing_support::SceneContext;

namespace {

// Adds up half the absolute cross product of each triple of points, so the winding of a triangle
// does not matter. Triangles that overlap are counted twice, so an area that matches the expected
// share also speaks against overlaps.
double Area(const std::vector<Point2>& t) {
    double a = 0;
    for (std::size_t i = 0; i + 2 < t.size(); i += 3)
        a += std::abs((t[i + 1].x - t[i].x) * (t[i + 2].y - t[i].y) - (t[i + 2].x - t[i].x) * (t[i + 1].y - t[i].y)) / 2;
    return a;
}

// Takes the sign of the point against the three edges of each triangle: mixed signs mean outside,
// and a zero, on an edge, counts as inside. Both windings work, since only a mixture of signs
// rules a triangle out.
bool Covers(const std::vector<Point2>& t, float x, float y) {
    for (std::size_t i = 0; i + 2 < t.size(); i += 3) {
        auto side = [&](Point2 a, Point2 b) { return (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x); };
        float d1 = side(t[i], t[i + 1]), d2 = side(t[i + 1], t[i + 2]), d3 = side(t[i + 2], t[i]);
        bool neg = d1 < 0 || d2 < 0 || d3 < 0, pos = d1 > 0 || d2 > 0 || d3 > 0;
        if (!(neg && pos)) return true;
    }
    return false;
}

}  // namespace

TEST(DesktopFill, CoversTheFilledShareOnTheRightSide) {
    // Spans x 100 to 300 and y 50 to 130 with its centre at (200, 90). Here y grows upwards, so
    // the points at y 70 are the low ones.
    const Rect r{100, 50, 200, 80};
    // Points at a quarter of the way in from each side of the rectangle.
    const Point2 left{150, 90}, right{250, 90}, bottom{200, 70}, top{200, 110};
    // One point in the middle of each quadrant, well away from the edges a quarter-step radial
    // fill cuts along, so rounding there cannot change the result.
    const Point2 lowLeft{150, 70}, lowRight{250, 70}, upLeft{150, 110}, upRight{250, 110};
    struct Case {
        const char* name;
        FillMethod method;
        float amount;
        // For the straight fills 0 is the left or bottom and 1 the right or top. The radial rows
        // use 0 for the bottom, 1 for the right and 2 for the top.
        int origin;
        bool clockwise;
        std::vector<Point2> in, out;
    };
    // A radial fill sweeps round the centre from its origin. A quarter clockwise from the bottom
    // goes towards the left and so covers the lower left quadrant alone; three quarters clockwise
    // from the right pass lower right, lower left and upper left, leaving the upper right bare.
    const Case cases[] = {
        {"none ignores the amount", FillMethod::None, 0.3f, 0, true, {left, right, top, bottom}, {}},
        {"horizontal from the left", FillMethod::Horizontal, 0.5f, 0, true, {left}, {right}},
        {"horizontal from the right", FillMethod::Horizontal, 0.5f, 1, true, {right}, {left}},
        {"vertical from the bottom", FillMethod::Vertical, 0.5f, 0, true, {bottom}, {top}},
        {"vertical from the top", FillMethod::Vertical, 0.5f, 1, true, {top}, {bottom}},
        {"radial from the bottom, clockwise", FillMethod::Radial360, 0.25f, 0, true, {lowLeft},
         {lowRight, upLeft, upRight}},
        {"radial from the bottom, anticlockwise", FillMethod::Radial360, 0.25f, 0, false, {lowRight},
         {lowLeft, upLeft, upRight}},
        {"radial from the top, clockwise", FillMethod::Radial360, 0.25f, 2, true, {upRight}, {upLeft, lowLeft, lowRight}},
        {"radial three quarters from the right", FillMethod::Radial360, 0.75f, 1, true, {lowRight, lowLeft, upLeft},
         {upRight}},
        {"radial full", FillMethod::Radial360, 1.f, 3, false, {lowRight, lowLeft, upLeft, upRight}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto t = FillTriangles(r, c.method, c.amount, c.origin, c.clockwise);
        // The None method draws the whole rectangle whatever the amount, so its row with 0.3 still
        // expects 200 * 80 = 16000, while a horizontal half expects 8000.
        float share = c.method == FillMethod::None ? 1.f : c.amount;
        // Radial fills cut the rectangle by angle, not by area: only the ends are exact.
        if (c.method != FillMethod::Radial360 || share == 1.f) {
            EXPECT_NEAR(Area(t), share * r.width * r.height, 0.5);
        }
        for (Point2 p : c.in) EXPECT_TRUE(Covers(t, p.x, p.y)) << p.x << "," << p.y;
        for (Point2 p : c.out) EXPECT_FALSE(Covers(t, p.x, p.y)) << p.x << "," << p.y;
    }
    // Nothing to fill gives an empty list, whether the amount is zero or the rectangle has no
    // width, and not triangles without area.
    EXPECT_TRUE(FillTriangles(r, FillMethod::Radial360, 0.f, 0, true).empty());
    EXPECT_TRUE(FillTriangles({0, 0, 0, 10}, FillMethod::None, 1.f, 0, true).empty());
    // A half radial fill of a square is half its area whatever the origin.
    for (int origin = 0; origin < 4; ++origin)
        EXPECT_NEAR(Area(FillTriangles({0, 0, 10, 10}, FillMethod::Radial360, 0.5f, origin, true)), 50.0, 1e-3);
}

namespace {

// Loads a canvas scene, steps the presenter and paints, then reads the painter's vertices back
// instead of pixels.
class DesktopUiPaint : public ::testing::Test {
protected:
    void SetUp() override {
        // The tests rely on this size: (400, 300) is the middle of the screen, and a centred 400 x
        // 200 box lies at x 200 to 600 and y 200 to 400.
        ctx.engine().SetScreenSize(800, 600);
        ctx.UseGamePresentation();
        // Show starts false and shownBy names it, so a panel with this controller begins hidden.
        // The resource is written before a scene that refers to it is loaded.
        ctx.WriteResource("Animators/Panel", R"({"asset": "AnimatorController", "fields": {
            "bools": [{"name": "Show", "value": false}], "shownBy": "Show"}})");
    }
    bool Load(const std::string& objects) {
        bool ok = ctx.LoadScene("Ui", R"({"objects": [)" + objects + "]}");
        EXPECT_TRUE(ok) << ctx.engine().lastError();
        return ok;
    }
    // Runs one frame of a sixtieth of a second. The presenter is stepped first so that the painter
    // sees this frame's fades; tests that need time to pass call this repeatedly.
    void Paint() {
        std::vector<Animator*> anims = ctx.engine().FindObjectsOfType<Animator>();
        presenter.Update(anims, 1.f / 60, 1.f / 60);
        painter.Paint(ctx.engine());
    }
    // Every vertex of a given colour (r, g, b), with its alpha.
    std::vector<float> AlphasOf(float r, float g, float b) {
        // The tolerance of 0.001 is less than one step of an 8-bit channel (1/255, about 0.004),
        // so neighbouring colours do not match. The alpha is left out of the comparison, which is
        // what lets a faded item still be found by its colour.
        std::vector<float> out;
        for (const auto& v : painter.vertices())
            if (std::abs(v.r - r) < 1e-3f && std::abs(v.g - g) < 1e-3f && std::abs(v.b - b) < 1e-3f) out.push_back(v.a);
        return out;
    }
    SceneContext ctx;
    FontAtlas atlas;
    Presenter presenter;
    // Built from the atlas and the presenter, so it has to be declared after both: members are
    // initialised in the order of their declaration.
    UiPainter painter{atlas, presenter};
};

// Makes an object that fills its parent: the anchors span 0 to 1 on both axes and sizeDelta adds
// nothing. Components and children are lists without their brackets, and an empty one adds neither
// a comma nor a "children" field.
std::string Stretched(const std::string& name, const std::string& components, const std::string& children = "") {
    return R"({"name": ")" + name + R"(", "components": [{"type": "UIRect", "anchorMin": {"x": 0, "y": 0},
        "anchorMax": {"x": 1, "y": 1}, "sizeDelta": {"x": 0, "y": 0}})" +
           (components.empty() ? "" : ", " + components) + "]" + (children.empty() ? "" : R"(, "children": [)" + children + "]") +
           "}";
}

}  // namespace

// The Top canvas comes first in the scene but has the higher sorting order, so drawing in scene
// order would fail. Blue sits in a group that ignores its parents, inside the faded group that
// holds green.
TEST_F(DesktopUiPaint, CanvasGroupsFadeAndCanvasesDrawInSortingOrder) {
    ASSERT_TRUE(Load(R"({"name": "Top", "components": [{"type": "Canvas", "sortingOrder": 2}], "children": [)" +
                     Stretched("Red", R"({"type": "Image", "color": "#FF0000"})") + R"(]},
        {"name": "Bottom", "components": [{"type": "Canvas", "sortingOrder": 1}], "children": [)" +
                     Stretched("Faded", R"({"type": "CanvasGroup", "alpha": 0.5})",
                          Stretched("Green", R"({"type": "Image", "color": "#00FF00"})") + "," +
                              Stretched("Alone", R"({"type": "CanvasGroup", "alpha": 0.8, "ignoreParentGroups": true})",
                                   Stretched("Blue", R"({"type": "Image", "color": "#0000FF80"})"))) +
                     "]}"));
    Paint();
    auto red = AlphasOf(1, 0, 0), green = AlphasOf(0, 1, 0), blue = AlphasOf(0, 0, 1);
    // Six vertices are the two triangles of one plain rectangle, so each image was drawn exactly
    // once.
    ASSERT_EQ(red.size(), 6u);
    ASSERT_EQ(green.size(), 6u);
    ASSERT_EQ(blue.size(), 6u);
    EXPECT_NEAR(green[0], 0.5f, 1e-3f);
    // 0.8 * 128 / 255 is about 0.40. Had the outer group's 0.5 been multiplied in as well, it
    // would be about 0.20, far outside the tolerance.
    EXPECT_NEAR(blue[0], 0.8f * 128 / 255.f, 1e-2f);  // its own group only, times its colour's alpha
    // The lower sorting order comes first, so the red canvas draws over it.
    const auto& v = painter.vertices();
    EXPECT_NEAR(v.front().g, 1.f, 1e-3f);
    EXPECT_NEAR(v.back().r, 1.f, 1e-3f);
}

// Button and Panel both fill the screen and the panel comes later, so once shown it lies over the
// button at the point that is tapped.
TEST_F(DesktopUiPaint, HiddenPanelIsNotDrawnAndLetsTapsThrough) {
    ASSERT_TRUE(Load(R"({"name": "Canvas", "components": [{"type": "Canvas"}], "children": [)" +
                     Stretched("Button", R"({"type": "Image", "color": "#FFFFFF"}, {"type": "Button"})") + "," +
                     Stretched("Panel",
                          R"({"type": "Image", "color": "#000000"}, {"type": "CanvasGroup"},
                             {"type": "Animator", "controller": "Animators/Panel"})") +
                     "]}"));
    auto& ui = ctx.engine().extension<UIEvents>();
    Animator* panel = ctx.engine().Find("Canvas/Panel")->GetComponent<Animator>();
    Button* button = ctx.engine().Find("Canvas/Button")->GetComponent<Button>();
    CanvasGroup* group = ctx.engine().Find("Canvas/Panel")->GetComponent<CanvasGroup>();
    // The model alone lets the hidden panel's taps through, painted or not, and
    // painting changes nothing of the game's state.
    EXPECT_EQ(ui.HitTest(400, 300), button);
    Paint();
    EXPECT_TRUE(AlphasOf(0, 0, 0).empty());
    EXPECT_EQ(ui.HitTest(400, 300), button);
    EXPECT_TRUE(group->blocksRaycasts);

    panel->SetBool("Show", true);
    // The panel has an image but no Button, so the hit test finds no button to return. No frame is
    // painted between SetBool and this check: taps follow the flag, not the fade.
    EXPECT_EQ(ui.HitTest(400, 300), nullptr);  // shown: it takes the taps at once
    // Thirty frames make half a second of presenter time, by which the alpha must have reached
    // one.
    for (int i = 0; i < 30; ++i) Paint();      // and has faded in
    auto black = AlphasOf(0, 0, 0);
    ASSERT_EQ(black.size(), 6u);
    EXPECT_NEAR(black[0], 1.f, 1e-3f);
    EXPECT_TRUE(group->blocksRaycasts);
    panel->SetBool("Show", false);
    // Hiding works at once too: the panel is still fully drawn as of the last frame, yet the tap
    // already reaches the button.
    EXPECT_EQ(ui.HitTest(400, 300), button);
}

TEST_F(DesktopUiPaint, LabelTextSitsInItsRectangleAsAligned) {
    // Glyph sizes can only be measured with a real font, so a machine without this one skips the
    // test instead of failing it.
    if (FontAtlas::FindFontFile("DejaVu Sans").empty()) GTEST_SKIP() << "no fonts installed";
    struct Case {
        const char* alignment;
        int column, row;  // 0 left/upper, 1 centre/middle, 2 right/lower
    };
    const Case cases[] = {{"upperLeft", 0, 0}, {"middleCenter", 1, 1}, {"lowerRight", 2, 2}, {"upperCenter", 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alignment);
        // A 400 x 200 box in the middle of the screen: x 200..600, y 200..400.
        ASSERT_TRUE(Load(R"({"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
            {"name": "Score", "components": [{"type": "UIRect", "sizeDelta": {"x": 400, "y": 200}},
             {"type": "Label", "text": "15 : 30", "fontSize": 48, "color": "#FFFFFF", "alignment": ")" +
                         std::string(c.alignment) + R"("}]}]})"));
        Paint();
        ASSERT_EQ(painter.labelsDrawn(), 1);
        // The text has seven characters, two of them spaces. The five others need at least one
        // rectangle of six vertices each.
        ASSERT_GE(painter.vertices().size(), 6u * 5);  // five glyphs with ink
        // Starts inside out, so that the first vertex sets all four bounds.
        float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f;
        for (const auto& v : painter.vertices()) {
            x0 = std::min(x0, v.x), x1 = std::max(x1, v.x), y0 = std::min(y0, v.y), y1 = std::max(y1, v.y);
        }
        EXPECT_GT(x1 - x0, 100.f);  // a line of 48 px text, not a dot
        EXPECT_LT(y1 - y0, 60.f);
        EXPECT_GE(x0, 199.f);
        EXPECT_LE(x1, 601.f);
        EXPECT_GE(y0, 190.f);  // descenders may dip a little below a lower edge
        EXPECT_LE(y1, 401.f);
        const float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
        // Each entry is the distance from where the text should be for that column: its left edge
        // at 200, its centre at 400 or its right edge at 600. Only the entry the row asks for is
        // checked; the others may be far from zero.
        const float wantX[] = {x0 - 200.f, cx - 400.f, x1 - 600.f};
        EXPECT_NEAR(wantX[c.column], 0.f, 10.f);
        // Upper: the digits' tops a little under the edge; lower: their feet a
        // descender above it; middle: centred.
        const float wantY[] = {y1 - 390.f, cy - 300.f, y0 - 211.f};
        EXPECT_NEAR(wantY[c.row], 0.f, 10.f);
    }
}
