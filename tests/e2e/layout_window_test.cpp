// The window in every shape, under a virtual X server: full screen fills the
// screen, a window resized while it runs lays itself out again at its new
// size, and a player with only a keyboard gets through the privacy layer, the
// options, a match, its results and the shop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/backend/desktop/font.h"
#include "platform/backend/desktop/png_io.h"
#include "platform/backend/desktop/presenter.h"
#include "platform/backend/desktop/ui_paint.h"
#include "platform/device/device.h"
#include "platform/kinds/animator.h"
#include "platform/kinds/ui.h"
#include "support/run_binary.h"
#include "support/scene_context.h"

using namespace testing_support;

namespace {

// Distinct colours (to 4 bits a channel) and the share of near-black pixels in
// a quarter of the picture (qx, qy in 0..1).
struct Quarter {
    int colours = 0;
    double black = 0.0;
};

Quarter Look(const eng::desktop::RgbaImage& img, int qx, int qy) {
    std::set<int> seen;
    long long dark = 0, all = 0;
    const int x0 = qx * img.width / 2, x1 = (qx + 1) * img.width / 2;
    const int y0 = qy * img.height / 2, y1 = (qy + 1) * img.height / 2;
    for (int y = y0; y < y1; y += 2)
        for (int x = x0; x < x1; x += 2) {
            const std::uint8_t* p = img.At(x, y);
            seen.insert((p[0] >> 4) << 8 | (p[1] >> 4) << 4 | (p[2] >> 4));
            dark += p[0] < 12 && p[1] < 12 && p[2] < 12;
            ++all;
        }
    return {static_cast<int>(seen.size()), all ? static_cast<double>(dark) / static_cast<double>(all) : 1.0};
}

// Every quarter of the picture shows the scene: several colours, little black.
void ExpectSceneInEveryQuarter(const eng::desktop::RgbaImage& img) {
    for (int qy = 0; qy < 2; ++qy)
        for (int qx = 0; qx < 2; ++qx) {
            Quarter q = Look(img, qx, qy);
            EXPECT_GE(q.colours, 6) << "quarter " << qx << "," << qy;
            EXPECT_LT(q.black, 0.5) << "quarter " << qx << "," << qy;
        }
}

TEST(LayoutWindow, FullScreenFillsTheWholeScreen) {
    if (!HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed";
    TempDir dir;
    const std::string shot = (dir.path() / "full.png").string();
    RunResult r = Shell(ChildEnv() + Xvfb(1920, 1080) + TENNIS_BINARY + " --scene Match --fullscreen --frames 40" +
                        " --no-record --data-dir " + dir.path().string() + " --screenshot " + shot);
    ASSERT_EQ(r.code, 0) << r.out;
    eng::desktop::RgbaImage img;
    std::string error;
    ASSERT_TRUE(eng::desktop::ReadPng(shot, img, error)) << error;
    EXPECT_EQ(img.width, 1920);
    EXPECT_EQ(img.height, 1080);
    ExpectSceneInEveryQuarter(img);
}

TEST(LayoutWindow, AWindowResizedWhileItRunsDrawsAtItsNewSize) {
    if (!HaveXvfb() || !OnPath("xdotool")) GTEST_SKIP() << "Xvfb or xdotool is not installed";
    TempDir dir;
    const std::string shot = (dir.path() / "resized.png").string();
    // Portrait first; once the window is up it is made a wide landscape one.
    const std::string script =
        dir.Write("resize.sh", "#!/bin/sh\n" + ChildEnv() + TENNIS_BINARY +
                                   " --scene Match --window 540x960 --seconds 14 --no-record --data-dir " +
                                   dir.path().string() + " --screenshot " + shot +
                                   " &\n"
                                   "pid=$!\n"
                                   "w=$(xdotool search --sync --onlyvisible --name '^Tennis$' | head -n 1)\n"
                                   "sleep 3\n"
                                   "xdotool windowsize \"$w\" 1280 720\n"
                                   "wait $pid\n");
    RunResult r = Shell(Xvfb(1920, 1080) + "sh " + script);
    ASSERT_EQ(r.code, 0) << r.out;
    eng::desktop::RgbaImage img;
    std::string error;
    ASSERT_TRUE(eng::desktop::ReadPng(shot, img, error)) << error;
    EXPECT_EQ(img.width, 1280);
    EXPECT_EQ(img.height, 720);
    ExpectSceneInEveryQuarter(img);
}

// --- no pointer

// A player with a keyboard alone, in the real window, through xdotool's key
// events: the privacy layer, the options (a switch pressed, then closed with
// Escape), the shop (entered from the match's controls, left with Escape), a
// match played with Space to its end (the revive declined with Escape), and its
// results passed.
TEST(LayoutWindow, AKeyboardAloneGetsThroughEveryPanel) {
    if (!HaveXvfb() || !OnPath("xdotool")) GTEST_SKIP() << "Xvfb or xdotool is not installed";
    TempDir dir;
    const std::string events = (dir.path() / "keys.jsonl").string();
    const std::string script =
        dir.Write("keys.sh",
                  "#!/bin/bash\n"
                  "ev=" +
                      events + "\n" + ChildEnv() + TENNIS_BINARY +
                      " --window 540x960 --seconds 150 --region DE --no-record --data-dir " + dir.path().string() +
                      " --events $ev &\n"
                      R"(pid=$!
wait_for() {
  for i in $(seq 1 $(( $2 * 10 ))); do grep -q "$1" $ev 2>/dev/null && return 0; kill -0 $pid 2>/dev/null || return 1; sleep 0.1; done
  echo "timed out waiting for $1"; return 1
}
count() { grep -c "$1" $ev; }
key() { xdotool key "$@"; sleep 0.5; }
w=$(xdotool search --sync --onlyvisible --name '^Tennis$' | head -n 1)
xdotool windowfocus --sync "$w"
wait_for 'Show first Layer' 60 || exit 1
sleep 2
# The focus shows on the layer's first row; back round to its first choice, Accept all.
key Tab; key shift+Tab; key shift+Tab; key shift+Tab; key Return
wait_for '"type":"consent"' 20 || exit 1
sleep 1.5
# The match's controls in reading order: shop, pause, options.
key Tab; key Tab; key Return
sleep 1
key Return   # the options' first switch: sound
key Escape   # closes the options
key Return   # the focus is back on the match's first control: the shop
wait_for '"name":"Player shop"' 20 || exit 1
sleep 2
key Escape   # back to the match
for i in $(seq 1 100); do [ $(count '"name":"Match"') -ge 2 ] && break; sleep 0.1; done
sleep 2
declined=0
for i in $(seq 1 80); do
  grep -q '"type":"match"' $ev && break
  if [ $declined = 0 ] && grep -q 'SECOND LIFE' $ev; then sleep 1; key Escape; declined=1; continue; fi
  xdotool keydown space; sleep 0.25; xdotool keyup space; sleep 1.2
done
wait_for '"name":"Dance scene"' 40 || exit 1
sleep 3
for i in $(seq 1 10); do
  [ $(count '"name":"Match"') -ge 3 ] && break
  xdotool keydown space; sleep 0.2; xdotool keyup space; sleep 1.5
done
sleep 1
kill $pid; wait $pid
echo finished
)");
    RunResult r = Shell(Xvfb(1280, 1024) + "bash " + script);
    ASSERT_EQ(r.code, 0) << r.out;
    ASSERT_NE(r.out.find("finished"), std::string::npos) << r.out;
    const std::string played = Slurp(events);
    // In this order: each step is where the one before it led.
    std::size_t at = 0;
    for (const char* step : {R"("type":"consent","choice":"accept all")", "audio::t", R"("name":"Player shop")",
                             R"("name":"Match")", R"("type":"point")", R"("type":"match")", R"("name":"Dance scene")",
                             R"("type":"results")", R"("name":"Match")"}) {
        const std::size_t found = played.find(step, at);
        ASSERT_NE(found, std::string::npos) << "no " << step << " after what came before:\n" << r.out;
        at = found;
    }
}

// --- readable text

// Relative luminance and contrast ratio, as the web's accessibility rules define them.
double Luminance(double r, double g, double b) {
    auto lin = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
}
double Contrast(double l1, double l2) { return (std::max(l1, l2) + 0.05) / (std::min(l1, l2) + 0.05); }

struct TextShot {
    const char* name;
    const char* args;  // what reaches the scene in the binary
    const char* scene;
    int frames;
    bool region = false;        // a first start in a region that asks for consent
    const char* tap = nullptr;  // a control tapped at frame 30, to open its panel
};

struct WindowShape {
    int w, h;
};

// The contrast of a label's letters against what lies right beside their
// strokes (an outline, a backing plate or the scene): for every pixel of the
// letters' own colour, the first settled colour outward from it that is not
// (an outline at least two pixels thick, a backing plate or the scene), taken
// as the background; the lower quartile of those contrasts, or 0 when the letters are
// not to be seen (a label hidden by its animation is not on screen to read).
double LabelContrast(const eng::desktop::RgbaImage& img, const eng::desktop::UiPainter::DrawnLabel& l, int& letters) {
    const double tl = Luminance(l.color.r, l.color.g, l.color.b);
    const int tr = static_cast<int>(l.color.r * 255), tg = static_cast<int>(l.color.g * 255),
              tb = static_cast<int>(l.color.b * 255);
    auto near = [&](const std::uint8_t* p, int within) {
        return std::abs(p[0] - tr) <= within && std::abs(p[1] - tg) <= within && std::abs(p[2] - tb) <= within;
    };
    std::vector<double> around;
    letters = 0;
    const int x0 = std::max(0, static_cast<int>(l.ink.x)), x1 = std::min(img.width - 1, static_cast<int>(l.ink.xMax()));
    const int y0 = std::max(0, img.height - static_cast<int>(l.ink.yMax())),
              y1 = std::min(img.height - 1, img.height - static_cast<int>(l.ink.y));
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            if (!near(img.At(x, y), 24)) continue;
            ++letters;
            for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                // Outward to the first colour that is not the letters' and holds
                // for a second pixel: an outline's core or the background, not
                // the blend at a letter's edge.
                for (int k = 1; k <= 4; ++k) {
                    const int nx = x + k * dx, ny = y + k * dy, fx = nx + dx, fy = ny + dy;
                    if (fx < 0 || fy < 0 || fx >= img.width || fy >= img.height) break;
                    const std::uint8_t *q = img.At(nx, ny), *f = img.At(fx, fy);
                    if (near(q, 60)) continue;
                    if (std::abs(q[0] - f[0]) > 24 || std::abs(q[1] - f[1]) > 24 || std::abs(q[2] - f[2]) > 24)
                        continue;
                    around.push_back(Contrast(tl, Luminance(q[0] / 255.0, q[1] / 255.0, q[2] / 255.0)));
                    break;
                }
            }
        }
    if (letters < 12 || around.empty()) return 0.0;
    std::sort(around.begin(), around.end());
    return around[around.size() / 4];
}

class ReadableText : public ::testing::TestWithParam<WindowShape> {};

TEST_P(ReadableText, EveryLabelStandsOutFromWhatIsBehindIt) {
    if (!HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed";
    const WindowShape shape = GetParam();
    const TextShot shots[] = {
        {"match", "--scene Match", "Match", 60},
        {"results", "--scene 'Dance scene'", "Dance scene", 60},
        {"shop", "--scene 'Player shop'", "Player shop", 60},
        {"privacy layer", "--region DE", "Boot", 240, true},
        {"pause", "--scene Match", "Match", 60, false, "Canvas/Pause button"},
        {"options", "--scene Match", "Match", 60, false, "Shell canvas/Safe area/Options button"},
        {"ladder", "--scene 'Dance scene'", "Dance scene", 90, false, "Canvas/Main panel/Tap hint"}};
    const std::string size = std::to_string(shape.w) + "x" + std::to_string(shape.h);
    for (const TextShot& t : shots) {
        SCOPED_TRACE(std::string(t.name) + " at " + size);
        std::string error;
        TempDir dir;
        const std::string shot = (dir.path() / "text.png").string();
        // The model of the same scene, frames, window and taps, painted without a window.
        SceneContext ctx;
        ctx.engine().SetAssetRoot(TENNIS_ASSETS);
        ASSERT_TRUE(ctx.engine().LoadBuildList());
        if (t.region) ctx.engine().extension<eng::Device>().SetRegion("DE");
        ctx.engine().SetScreenSize(shape.w, shape.h);
        ASSERT_TRUE(ctx.engine().LoadSceneNow(t.scene)) << ctx.engine().lastError();
        ctx.Step(1);
        // Always a script, even an empty one: with one the window runs frames of
        // the fixed frame time like the model, however busy the machine is.
        std::string script;
        if (t.tap) {
            const eng::SceneObject* o = ctx.engine().Find(t.tap);
            ASSERT_NE(o, nullptr) << t.tap;
            const eng::Rect r = o->GetComponent<eng::UIRect>()->ScreenRect();
            const std::string at = "[" + std::to_string(static_cast<int>(r.x + r.width / 2)) + ", " +
                                   std::to_string(static_cast<int>(r.y + r.height / 2)) + "]";
            script = "{\"frame\": 30, \"down\": " + at + "}\n{\"frame\": 32, \"up\": " + at + "}\n";
            eng::InputScript taps;
            ASSERT_TRUE(taps.Parse(script, "taps.jsonl", error)) << error;
            ctx.driver().SetScript(std::move(taps));
        }
        const std::string input = " --input " + dir.Write("taps.jsonl", script);
        // The presenter runs beside it, so what the window fades and hides is so here too.
        eng::desktop::Presenter presenter;
        for (int f = 1; f < t.frames; ++f) {
            ctx.Step();
            presenter.Update(ctx.engine().FindObjectsOfType<eng::Animator>(), 1.f / 60, 1.f / 60);
        }

        RunResult r = Shell(ChildEnv() + Xvfb(shape.w, shape.h) + TENNIS_BINARY + " " + t.args + input + " --window " +
                            size + " --frames " + std::to_string(t.frames) + " --no-record --data-dir " +
                            dir.path().string() + " --screenshot " + shot);
        ASSERT_EQ(r.code, 0) << r.out;
        eng::desktop::RgbaImage img;
        ASSERT_TRUE(eng::desktop::ReadPng(shot, img, error)) << error;

        eng::desktop::FontAtlas atlas;
        eng::desktop::UiPainter painter(atlas, presenter);
        painter.Paint(ctx.engine());
        // A label under a panel's dimmer is not there to be read: what a tap at
        // its middle would hit is neither the label nor anything it sits on.
        auto covered = [&](const eng::desktop::UiPainter::DrawnLabel& l) {
            const eng::SceneObject* label = ctx.engine().Find(l.path);
            const eng::SceneObject* top =
                ctx.engine().extension<eng::UIEvents>().Raycast(l.ink.x + l.ink.width / 2, l.ink.y + l.ink.height / 2);
            if (!label || !top) return false;
            for (const eng::Transform* tr = &label->transform(); tr; tr = tr->parent())
                if (&tr->gameObject() == top) return false;
            return true;
        };
        int checked = 0;
        for (const auto& l : painter.drawnLabels()) {
            // No label's letters leave the window.
            EXPECT_GE(l.ink.x, -0.5f) << l.path << " \"" << l.text << "\"";
            EXPECT_GE(l.ink.y, -0.5f) << l.path;
            EXPECT_LE(l.ink.xMax(), shape.w + 0.5f) << l.path << " \"" << l.text << "\"";
            EXPECT_LE(l.ink.yMax(), shape.h + 0.5f) << l.path;
            if (l.color.a < 0.99f || covered(l)) continue;  // fading, or under a dialog
            int letters = 0;
            const double c = LabelContrast(img, l, letters);
            if (letters < 12) continue;
            ++checked;
            EXPECT_GE(c, 4.5) << l.path << " \"" << l.text << "\"";
        }
        EXPECT_GE(checked, 3) << "the picture shows the labels of the model";
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, ReadableText,
                         ::testing::Values(WindowShape{540, 960}, WindowShape{768, 1024}, WindowShape{1280, 720},
                                           WindowShape{2560, 1080}),
                         [](const ::testing::TestParamInfo<WindowShape>& i) {
                             return std::to_string(i.param.w) + "x" + std::to_string(i.param.h);
                         });

}  // namespace
