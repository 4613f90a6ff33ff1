/*
 * Walks each root canvas's object tree and appends coloured, textured triangles to one vertex
 * list, which is split into runs by texture. Paint clears the lists, sorts the roots and sends
 * Visit down each tree, and Visit hands rectangle, alpha and scale on to the children. Images,
 * text and plain rectangles all end in Push, after their corners have gone through xf_, a shared
 * member that has to be set before anything is drawn. Rectangle and OverlayText append to the same
 * lists, so what they add outside Paint lasts only until the next Paint.
 */
#include "platform/backend/desktop/ui_paint.h"

#include <algorithm>
#include <cmath>

namespace eng::desktop {
namespace {

// The search starts at the parent, so an object's own canvas does not count. Paint uses this to
// leave nested canvases to the walk of their root; as roots too they would be painted twice.
bool HasCanvasAbove(const SceneObject& o) {
    for (Transform* t = o.transform().parent(); t; t = t->parent())
        if (t->gameObject().GetComponent<Canvas>()) return true;
    return false;
}

Color WithAlpha(Color c, float a) { return {c.r, c.g, c.b, c.a * a}; }

// The point where a ray from the centre at `angle` leaves the rectangle.
Point2 Boundary(const Rect& r, float angle) {
    float cx = r.x + r.width / 2, cy = r.y + r.height / 2;
    float dx = std::cos(angle), dy = std::sin(angle);
    float tx = std::abs(dx) > 1e-6f ? (r.width / 2) / std::abs(dx) : INFINITY;
    float ty = std::abs(dy) > 1e-6f ? (r.height / 2) / std::abs(dy) : INFINITY;
    // The nearer side stops the ray. In a 200 x 100 rectangle at 45 degrees, tx is about 141 and
    // ty about 71, so the ray leaves through the top edge, 50 right of the centre and 50 above it.
    float t = std::min(tx, ty);
    return {cx + dx * t, cy + dy * t};
}

}  // namespace

std::vector<Point2> FillTriangles(const Rect& r, FillMethod method, float amount, int origin, bool clockwise) {
    std::vector<Point2> out;
    // Written as negated comparisons so that a NaN also gives an empty list. An amount above zero
    // also keeps the radial sweep, which is divided by below, from being zero.
    if (!(amount > 0.f) || !(r.width > 0.f) || !(r.height > 0.f)) return out;
    amount = std::min(amount, 1.f);
    auto quad = [&](float x0, float y0, float x1, float y1) {
        const Point2 corners[] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y0}, {x1, y1}, {x0, y1}};
        for (const Point2& p : corners) out.push_back(p);
    };
    switch (method) {
        case FillMethod::None: quad(r.x, r.y, r.xMax(), r.yMax()); break;
        case FillMethod::Horizontal:
            // Origin 1 keeps the right end, and any other value keeps the left. At amount 0.25 a
            // 200 wide rectangle shows its last 50 pixels for origin 1, otherwise its first 50.
            if (origin == 1)
                quad(r.xMax() - r.width * amount, r.y, r.xMax(), r.yMax());
            else
                quad(r.x, r.y, r.x + r.width * amount, r.yMax());
            break;
        case FillMethod::Vertical:
            if (origin == 1)
                quad(r.x, r.yMax() - r.height * amount, r.xMax(), r.yMax());
            else
                quad(r.x, r.y, r.xMax(), r.y + r.height * amount);
            break;
        case FillMethod::Radial360: {
            // Origins: 0 bottom, 1 right, 2 top, 3 left; angles counter-clockwise from +x.
            const float starts[] = {-mathf::Pi / 2, 0.f, mathf::Pi / 2, mathf::Pi};
            // The clamp keeps an origin outside 0..3 from reading past the table.
            float start = starts[std::clamp(origin, 0, 3)];
            // The sign carries the direction. Origin 0, clockwise, at 0.25 starts at -90 degrees
            // and ends at -180, which fills the lower left quarter.
            float sweep = 2.f * mathf::Pi * amount * (clockwise ? -1.f : 1.f);
            // Between two corners the boundary is straight, so the sweep only
            // needs its ends and the corners it passes.
            std::vector<float> angles{start};
            const float corners[] = {std::atan2(r.height, r.width), std::atan2(r.height, -r.width),
                                     std::atan2(-r.height, -r.width), std::atan2(-r.height, r.width)};
            std::vector<float> passed;
            // atan2 gives one angle per corner, but a sweep may run past a half turn either way,
            // so copies of it whole turns apart are tried too. Dividing by the signed sweep gives
            // the share of the way covered, 0..1 in both directions; the strict bounds leave out a
            // corner that is already an end.
            for (float c : corners)
                for (int turn = -2; turn <= 2; ++turn) {
                    float a = c + 2.f * mathf::Pi * static_cast<float>(turn);
                    float rel = (a - start) / sweep;
                    if (rel > 0.f && rel < 1.f) passed.push_back(a);
                }
            // Sorted by progress along the sweep and not by angle, because a clockwise sweep meets
            // its corners in falling order.
            std::sort(passed.begin(), passed.end(), [&](float a, float b) { return (a - start) / sweep < (b - start) / sweep; });
            angles.insert(angles.end(), passed.begin(), passed.end());
            angles.push_back(start + sweep);
            Point2 c{r.x + r.width / 2, r.y + r.height / 2};
            // A fan round the centre with one triangle for each neighbouring pair of angles. A
            // full turn from the bottom has two ends and four corners, so five triangles. Their
            // winding follows the sweep's direction.
            for (std::size_t i = 0; i + 1 < angles.size(); ++i) {
                out.push_back(c);
                out.push_back(Boundary(r, angles[i]));
                out.push_back(Boundary(r, angles[i + 1]));
            }
            break;
        }
    }
    return out;
}

void UiPainter::Push(int texture, const UiVertex& v) {
    // A run is extended only while the texture stays the same. Equal textures further apart are
    // not gathered, since that would change what draws over what. The new run's first index is
    // taken before the vertex is added.
    if (draws_.empty() || draws_.back().texture != texture) draws_.push_back({texture, vertices_.size(), 0});
    vertices_.push_back(v);
    ++draws_.back().count;
}

void UiPainter::Quad(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1, Color c,
                     int texture) {
    Point2 a = xf_.Apply(x0, y0), b = xf_.Apply(x1, y0), d = xf_.Apply(x1, y1), e = xf_.Apply(x0, y1);
    UiVertex va{a.x, a.y, u0, v0, c.r, c.g, c.b, c.a}, vb{b.x, b.y, u1, v0, c.r, c.g, c.b, c.a};
    UiVertex vd{d.x, d.y, u1, v1, c.r, c.g, c.b, c.a}, ve{e.x, e.y, u0, v1, c.r, c.g, c.b, c.a};
    for (const UiVertex& v : {va, vb, vd, va, vd, ve}) Push(texture, v);
}

void UiPainter::Triangles(const std::vector<Point2>& pts, const Rect& uvRect, Color c, int texture, bool atlasWhite) {
    // Every vertex of a plain shape gets this same atlas point, so the texture gives one value
    // across the whole shape and the vertex colour decides the rest.
    const float white = (FontAtlas::kWhite * 0.5f) / FontAtlas::kSize;
    for (const Point2& p : pts) {
        Point2 q = xf_.Apply(p.x, p.y);
        float u = white, v = white;
        if (!atlasWhite) {
            // Image textures are uploaded bottom row first, so v runs up with y.
            u = uvRect.width > 0 ? (p.x - uvRect.x) / uvRect.width : 0.f;
            v = uvRect.height > 0 ? (p.y - uvRect.y) / uvRect.height : 0.f;
        }
        Push(texture, {q.x, q.y, u, v, c.r, c.g, c.b, c.a});
    }
}

void UiPainter::Paint(Engine& engine) {
    // Two tries at most, so a set of glyphs that keeps overflowing the atlas cannot hold up the
    // frame for ever.
    for (int attempt = 0; attempt < 2; ++attempt) {
        vertices_.clear();
        draws_.clear();
        drawnLabels_.clear();
        labels_ = 0;
        unsigned gen = atlas_.generation();
        std::vector<Canvas*> roots;
        for (Canvas* c : engine.FindObjectsOfType<Canvas>())
            if (c->enabled() && !HasCanvasAbove(c->gameObject())) roots.push_back(c);
        // Stable, so canvases with equal sorting order keep the order in which they were found.
        std::stable_sort(roots.begin(), roots.end(),
                         [](const Canvas* a, const Canvas* b) { return a->sortingOrder < b->sortingOrder; });
        for (Canvas* c : roots) Visit(c->gameObject(), c->pixelRect(), 1.f, Xform{}, c->scaleFactor(), true);
        FocusRing(engine);
        // A full atlas was wiped half way: the glyphs placed before are gone, so paint again.
        if (atlas_.generation() == gen) return;
    }
}

// The keyboard's and pad's focus: a dark frame with a bright one inside it, so
// it shows on light and dark buttons alike.
void UiPainter::FocusRing(Engine& engine) {
    const UIFocus* focus = engine.findExtension<UIFocus>();
    const Button* b = focus ? focus->focused() : nullptr;
    const UIRect* rect = b ? b->GetComponent<UIRect>() : nullptr;
    if (!rect) return;
    const Rect r = rect->ScreenRect();
    const float t = std::max(3.f, std::round(Screen::dp() * 2.f));
    // The side bars stop short of the top and bottom bars, so no corner is covered twice.
    auto frame = [&](float out, float width, Color c) {
        const float x0 = r.x - out, y0 = r.y - out, x1 = r.xMax() + out, y1 = r.yMax() + out;
        Rectangle({x0, y0, x1 - x0, width}, c);
        Rectangle({x0, y1 - width, x1 - x0, width}, c);
        Rectangle({x0, y0 + width, width, y1 - y0 - 2 * width}, c);
        Rectangle({x1 - width, y0 + width, width, y1 - y0 - 2 * width}, c);
    };
    // With t at 3, the dark frame lies 6 to 3 pixels outside the button and the bright one 3 to 0,
    // so they touch without overlapping.
    frame(2 * t, t, {0.05f, 0.05f, 0.1f, 1.f});
    frame(t, t, {1.f, 0.85f, 0.1f, 1.f});
}

void UiPainter::Visit(SceneObject& o, const Rect& parent, float alpha, Xform xf, float scale, bool root) {
    if (!o.activeInHierarchy()) return;
    const Pose* pose = presenter_.PoseOf(o);
    if (pose && pose->hidden) return;
    Rect rect = parent;
    if (!root)
        if (const UIRect* r = o.GetComponent<UIRect>()) rect = r->PixelRect(parent, scale);
    std::vector<CanvasGroup*> groups;
    o.GetComponents(groups);
    for (const CanvasGroup* g : groups) {
        if (!g->enabled()) continue;
        // A group that ignores its parents drops all alpha gathered so far: 0.4 under a parent at
        // 0.5 gives 0.2, or 0.4 when ignoring. The element's own pose is multiplied in afterwards
        // and still counts.
        alpha = g->ignoreParentGroups ? g->alpha() : alpha * g->alpha();
    }
    if (pose) {
        alpha *= pose->alpha;
        if (pose->scale != 1.f) {
            // Scale about the centre, inside whatever the parents do.
            float cx = rect.x + rect.width / 2, cy = rect.y + rect.height / 2, s = pose->scale;
            Xform local{s, cx * (1 - s), cy * (1 - s)};
            // The local scaling is applied first, then the parents'. With cx 100 and s 1.2,
            // local.bx is -20, so 100 stays at 100 and 110 moves to 112.
            xf = {xf.k * local.k, xf.k * local.bx + xf.bx, xf.k * local.by + xf.by};
        }
    }
    xf_ = xf;
    // Zero alpha skips only this element's own drawing. The children are still visited, because a
    // group below may ignore its parents' alpha.
    if (alpha > 0.f) {
        if (const Image* img = o.GetComponent<Image>(); img && img->enabled() && img->color.a > 0.f) {
            int tex = lookup_ ? lookup_(*img) : 0;
            Triangles(FillTriangles(rect, img->fillMethod, img->fillAmount(), img->fillOrigin, img->fillClockwise), rect,
                      WithAlpha(img->color, alpha), tex, tex == 0);
        }
        if (const Label* l = o.GetComponent<Label>(); l && l->enabled() && !l->text.empty() && l->color.a > 0.f) {
            if (l->shadow) {
                // A drop shadow, and a thin outline of the same colour all round so
                // the text reads over a bright court as well as a dark stand.
                Color shade = WithAlpha(l->shadowColor, alpha * l->color.a);
                Text(*l, rect, scale, shade, l->shadowOffset.x * scale, l->shadowOffset.y * scale);
                const float r = std::max(2.f, std::round(static_cast<float>(l->fontSize) * scale * 0.06f));
                const float ring[4][2] = {{r, r}, {-r, r}, {r, -r}, {-r, -r}};
                // Strong enough that the letters keep their edge on any background.
                Color edge = shade;
                edge.a = std::min(1.f, std::max(edge.a, 0.5f) * 1.6f);
                for (const auto& d : ring) Text(*l, rect, scale, edge, d[0], d[1]);
            }
            // Taken after the shadow and outline, so the ink box below covers the letters alone.
            // The vertices are already transformed, so it includes any pose scale.
            const std::size_t first = vertices_.size();
            Text(*l, rect, scale, WithAlpha(l->color, alpha), 0.f, 0.f);
            ++labels_;
            if (vertices_.size() > first) {
                float x0 = vertices_[first].x, x1 = x0, y0 = vertices_[first].y, y1 = y0;
                for (std::size_t i = first; i < vertices_.size(); ++i) {
                    x0 = std::min(x0, vertices_[i].x), x1 = std::max(x1, vertices_[i].x);
                    y0 = std::min(y0, vertices_[i].y), y1 = std::max(y1, vertices_[i].y);
                }
                drawnLabels_.push_back({o.Path(), l->text, WithAlpha(l->color, alpha), {x0, y0, x1 - x0, y1 - y0}});
            }
        }
    }
    for (Transform* ch : o.transform().children()) Visit(ch->gameObject(), rect, alpha, xf, scale, false);
    if (pose && pose->overlay > 0.f) {
        // Visiting the children has overwritten xf_, so it is set again. Drawn after them, the
        // black layer darkens the whole subtree.
        xf_ = xf;
        const float w = (FontAtlas::kWhite * 0.5f) / FontAtlas::kSize;
        Quad(rect.x, rect.y, rect.xMax(), rect.yMax(), w, w, w, w, {0.f, 0.f, 0.f, pose->overlay}, 0);
    }
}

void UiPainter::Rectangle(const Rect& r, Color c) {
    // Clears whatever transform the last visited element left behind.
    xf_ = Xform{};
    const float w = (FontAtlas::kWhite * 0.5f) / FontAtlas::kSize;
    Quad(r.x, r.y, r.xMax(), r.yMax(), w, w, w, w, c, 0);
}

void UiPainter::OverlayText(const Label& label, const Rect& rect, Color color) {
    xf_ = Xform{};
    Text(label, rect, 1.f, color, 0.f, 0.f);
}

void UiPainter::Text(const Label& label, const Rect& rect, float scale, Color color, float offsetX, float offsetY) {
    int face = atlas_.Face(label.font);
    if (face < 0) return;
    int px = std::clamp(static_cast<int>(std::lround(static_cast<float>(label.fontSize) * scale)), 1, 512);
    LineMetrics m = atlas_.Metrics(face, px);
    std::u32string text = DecodeUtf8(label.text);
    // Starts with one line, so empty text still counts as one, and a trailing newline adds an
    // empty line that takes up height.
    std::vector<std::u32string> lines(1);
    for (char32_t c : text) {
        if (c == U'\n')
            lines.emplace_back();
        else if (c != U'\r')
            lines.back().push_back(c);
    }
    auto width = [&](const std::u32string& line) {
        float w = 0.f;
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (const Glyph* g = atlas_.GetGlyph(face, px, line[i])) w += g->advance;
            if (i + 1 < line.size()) w += atlas_.Kerning(face, px, line[i], line[i + 1]);
        }
        return w;
    };
    const int a = static_cast<int>(label.alignment);
    // Alignment 5, for example, gives column 2 and row 1: right and middle.
    const int column = a % 3, row = a / 3;  // 0 left/upper, 1 centre/middle, 2 right/lower
    // The descender is taken as negative below the baseline. Ascender 20, descender -5, line
    // height 30 and three lines make 85; centred in a rectangle 185 high, that leaves 50 above and
    // 50 below.
    float block = (m.ascender - m.descender) + static_cast<float>(lines.size() - 1) * m.lineHeight;
    float top = row == 0 ? rect.yMax() : row == 1 ? rect.y + (rect.height + block) / 2 : rect.y + block;
    float baseline = std::round(top - m.ascender + offsetY);
    const float inv = 1.f / FontAtlas::kSize;
    for (const std::u32string& line : lines) {
        // Nothing wraps or clips here, so a line wider than the rectangle runs out of it.
        float w = width(line);
        float pen = column == 0 ? rect.x : column == 1 ? rect.x + (rect.width - w) / 2 : rect.xMax() - w;
        pen = std::round(pen + offsetX);
        for (std::size_t i = 0; i < line.size(); ++i) {
            const Glyph* g = atlas_.GetGlyph(face, px, line[i]);
            if (!g) continue;
            // A glyph without a bitmap, such as a space, draws nothing but still moves the pen.
            if (g->width > 0 && g->height > 0) {
                float x0 = pen + static_cast<float>(g->bearingX), y1 = baseline + static_cast<float>(g->bearingY);
                float x1 = x0 + static_cast<float>(g->width), y0 = y1 - static_cast<float>(g->height);
                // Atlas rows run top-down, so the glyph's top edge is its smaller v.
                Quad(x0, y0, x1, y1, static_cast<float>(g->x) * inv, static_cast<float>(g->y + g->height) * inv,
                     static_cast<float>(g->x + g->width) * inv, static_cast<float>(g->y) * inv, color, 0);
            }
            pen += g->advance;
            if (i + 1 < line.size()) pen += atlas_.Kerning(face, px, line[i], line[i + 1]);
        }
        baseline -= m.lineHeight;
    }
}

}  // namespace eng::desktop
