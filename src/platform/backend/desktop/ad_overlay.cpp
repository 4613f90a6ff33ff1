/*
 * Paints the advert state held by the local ad network as flat rectangles and text. PaintAdverts
 * is the entry: it finds the network among the engine's extensions and hands each ready banner to
 * BannerStrip, then a shown advert to FullScreen. Both look up the house colours afresh on every
 * call and draw through the same painter, so later shapes cover earlier ones and the order of
 * calls is the layering. No state is kept here between frames.
 */
#include "platform/backend/desktop/ad_overlay.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/services/local/ad_network.h"
#include "platform/kinds/render.h"
#include "platform/core/resources.h"

namespace eng::desktop {
namespace {

Color MaterialColor(Engine& engine, const char* path, Color fallback) {
    const Material* m = engine.resources().Load<Material>(path);
    return m ? m->color : fallback;
}

// Colors fills this by position, so the order of the fields must match the order of its lookups.
struct HouseColors {
    Color court, line, ball;
};

HouseColors Colors(Engine& engine) {
    return {MaterialColor(engine, "Materials/Court", {0.18f, 0.44f, 0.71f}),
            MaterialColor(engine, "Materials/Line", {0.95f, 0.95f, 0.95f}),
            MaterialColor(engine, "Materials/Ball", {0.85f, 0.94f, 0.24f})};
}

void Write(UiPainter& p, const std::string& text, Rect r, float px, Color c,
           TextAlignment align = TextAlignment::MiddleCenter) {
    Label l;
    l.text = text;
    // Rounded to whole pixels and held at 1 or more: 43.2 gives 43, while 0.3 would round to 0 and
    // gives 1.
    l.fontSize = std::max(1, static_cast<int>(std::lround(px)));
    l.alignment = align;
    p.OverlayText(l, r, c);
}

// A court seen from above: the surface, its lines and the net.
void Court(UiPainter& p, Rect r, const HouseColors& c, float unit) {
    p.Rectangle(r, c.court);
    // Line thickness follows the layout unit but stays at least 2 pixels: a unit of 10.8 gives
    // 6.48, a unit of 3 would give 1.8 and gets 2.
    const float t = std::max(2.f, unit * 0.6f);
    auto hline = [&](float y) { p.Rectangle({r.x, y - t / 2, r.width, t}, c.line); };
    auto vline = [&](float x, float y0, float y1) { p.Rectangle({x - t / 2, y0, t, y1 - y0}, c.line); };
    // The outer lines are centred half a thickness in, so they stay within the rectangle; only the
    // net reaches past it.
    hline(r.y + t / 2);
    hline(r.yMax() - t / 2);
    vline(r.x + t / 2, r.y, r.yMax());
    vline(r.xMax() - t / 2, r.y, r.yMax());
    float mid = r.y + r.height / 2;
    hline(r.y + r.height * 0.27f);
    hline(r.y + r.height * 0.73f);
    vline(r.x + r.width / 2, r.y + r.height * 0.27f, r.y + r.height * 0.73f);
    p.Rectangle({r.x - t * 2, mid - t, r.width + t * 4, t * 2}, {0.1f, 0.1f, 0.1f, 0.9f});  // the net
}

// Needs an advert to be showing: Shown() is dereferenced unchecked, and PaintAdverts tests it
// first.
void FullScreen(Engine& engine, UiPainter& p, const local::LocalAdNetwork& net) {
    const auto& ad = *net.Shown();
    const float w = static_cast<float>(engine.screenWidth()), h = static_cast<float>(engine.screenHeight());
    const float u = std::min(w, h) / 100.f;  // layout unit: a hundredth of the short side
    const HouseColors c = Colors(engine);
    p.Rectangle({0, 0, w, h}, {0.06f, 0.13f, 0.24f, 1.f});
    p.Rectangle({0, h * 0.62f, w, h * 0.38f}, {0.09f, 0.2f, 0.36f, 1.f});

    Write(p, "TENNIS CUP", {0, h * 0.74f, w, h * 0.12f}, 13 * u, c.line);
    Write(p, "Three wins in a row lift the cup", {0, h * 0.68f, w, h * 0.06f}, 4.5f * u, c.ball);
    // The smaller limit wins, so the court fits both ways. On 1080 x 1920 that is min(648, 576) =
    // 576 wide and 921.6 high.
    float cw = std::min(w * 0.6f, h * 0.3f), ch = cw * 1.6f;
    Rect court{(w - cw) / 2, h * 0.62f - ch - 2 * u, cw, ch};
    Court(p, court, c, u);
    Write(p, "\u25CF", {court.x + cw * 0.62f, court.y + ch * 0.7f, 8 * u, 8 * u}, 6 * u, c.ball);
    p.Rectangle({w * 0.25f, court.y - 14 * u, w * 0.5f, 10 * u}, {0.25f, 0.73f, 0.31f, 1.f});
    Write(p, "PLAY NOW", {w * 0.25f, court.y - 14 * u, w * 0.5f, 10 * u}, 5.5f * u, {1, 1, 1, 1});

    // The countdown, top left; the close control, top right.
    const float left = net.CountdownLeft();
    std::string count;
    // Rounding up keeps a running countdown from reading 0: 4.2 seconds left shows 5, and 0.3
    // shows 1.
    if (ad.format == AdFormat::Rewarded)
        count = ad.rewarded || left <= 0.f ? "Reward earned" : "Reward in " + std::to_string(static_cast<int>(std::ceil(left)));
    else
        count = left > 0.f ? "Advert  " + std::to_string(static_cast<int>(std::ceil(left))) : "Advert";
    Rect close = net.CloseRect();
    // Centred on the close control's height: 0.15 below, 0.7 for the pill, 0.15 above.
    Rect pill{close.height * 0.3f, close.y + close.height * 0.15f, 34 * u, close.height * 0.7f};
    p.Rectangle(pill, {0.f, 0.f, 0.f, 0.55f});
    Write(p, count, pill, 4 * u, {1, 1, 1, 1});
    p.Rectangle(close, {0.f, 0.f, 0.f, 0.6f});
    Write(p, "\u2715", close, close.height * 0.55f, {1, 1, 1, 1});
}

void BannerStrip(Engine& engine, UiPainter& p, const local::LocalAdNetwork& net,
                 const local::LocalAdNetwork::Banner& b) {
    Rect strip = net.BannerRect(b);
    const HouseColors c = Colors(engine);
    p.Rectangle(strip, b.background);
    // The creative: 320 x 50 units in the middle of the strip.
    float cw = strip.height * 320.f / 50.f;
    // A strip 1080 wide and 100 high gives a creative 640 wide, starting 220 in from the strip's
    // left.
    Rect creative{strip.x + (strip.width - cw) / 2, strip.y, std::min(cw, strip.width), strip.height};
    float pad = strip.height * 0.08f;
    Rect inner{creative.x + pad, creative.y + pad, creative.width - 2 * pad, creative.height - 2 * pad};
    p.Rectangle(inner, c.court);
    // Starts 0.6 of the height in, which clears the "Ad" tag, 0.45 of the height wide.
    Write(p, "TENNIS CUP", {inner.x + inner.height * 0.6f, inner.y, inner.width * 0.5f, inner.height},
          inner.height * 0.45f, c.line, TextAlignment::MiddleLeft);
    Rect button{inner.xMax() - inner.width * 0.34f, inner.y + inner.height * 0.18f, inner.width * 0.3f,
                inner.height * 0.64f};
    p.Rectangle(button, c.ball);
    Write(p, "PLAY", button, inner.height * 0.36f, {0.06f, 0.13f, 0.24f, 1.f});
    Rect tag{inner.x, inner.yMax() - inner.height * 0.3f, inner.height * 0.45f, inner.height * 0.3f};
    p.Rectangle(tag, {0.f, 0.f, 0.f, 0.5f});
    Write(p, "Ad", tag, tag.height * 0.8f, {1, 1, 1, 1});
}

}  // namespace

// Without a local ad network nothing is drawn. Banners go first because the full-screen advert's
// opaque background must cover them.
void PaintAdverts(Engine& engine, UiPainter& painter) {
    const auto* net = engine.findExtension<local::LocalAdNetwork>();
    if (!net) return;
    for (const auto& [unit, b] : net->Banners())
        if (b.shown && b.loaded) BannerStrip(engine, painter, *net, b);
    if (net->Shown()) FullScreen(engine, painter, *net);
}

}  // namespace eng::desktop
