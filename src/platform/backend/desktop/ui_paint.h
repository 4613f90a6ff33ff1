// Turns the UI model into triangles in window pixels (origin bottom-left):
// canvases in sorting order, each tree depth first so later children draw over
// earlier ones, images with their fill, labels laid out from the glyph atlas,
// canvas-group alpha and the presenter's poses. No GL here; the UI renderer
// uploads what this makes.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/backend/desktop/font.h"
#include "platform/backend/desktop/presenter.h"
#include "platform/kinds/ui.h"

namespace eng::desktop {

struct UiVertex {
    float x, y, u, v;
    float r, g, b, a;
};

// A run of triangles drawn with one texture; texture 0 is the glyph atlas.
struct UiDraw {
    int texture = 0;
    std::size_t first = 0, count = 0;
};

struct Point2 {
    float x, y;
};

// The part of `r` an image with this fill shows, as a triangle list.
std::vector<Point2> FillTriangles(const Rect& r, FillMethod method, float amount, int origin, bool clockwise);

class UiPainter {
public:
    // Texture ids for image textures and render textures; 0 for none.
    using TextureLookup = std::function<int(const Image&)>;

    UiPainter(FontAtlas& atlas, const Presenter& presenter) : atlas_(atlas), presenter_(presenter) {}
    void SetTextureLookup(TextureLookup fn) { lookup_ = std::move(fn); }

    // Paints every active root canvas of `engine`.
    void Paint(Engine& engine);
    const std::vector<UiVertex>& vertices() const { return vertices_; }
    const std::vector<UiDraw>& draws() const { return draws_; }
    int labelsDrawn() const { return labels_; }
    // Each label painted by the last Paint: where its letters landed (window
    // pixels, origin bottom-left) and in what colour, for checks of the picture.
    struct DrawnLabel {
        std::string path, text;
        Color color;
        Rect ink;
    };
    const std::vector<DrawnLabel>& drawnLabels() const { return drawnLabels_; }

    // Lays out one label's text in `rect`, in `color`; public for tests.
    void Text(const Label& label, const Rect& rect, float scale, Color color, float offsetX, float offsetY);
    // For what a front end draws over the UI (adverts): a plain rectangle, and text
    // with no element's pose applied.
    void Rectangle(const Rect& r, Color c);
    void OverlayText(const Label& label, const Rect& rect, Color color);

private:
    // Drawn position = centre + factor * (model position - centre): the pops of
    // the presenter scale an element about its own centre.
    struct Xform {
        float k = 1.f, bx = 0.f, by = 0.f;
        Point2 Apply(float x, float y) const { return {k * x + bx, k * y + by}; }
    };
    void FocusRing(Engine& engine);
    void Visit(SceneObject& o, const Rect& parent, float alpha, Xform xf, float scale, bool root);
    void Quad(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1, Color c, int texture);
    void Triangles(const std::vector<Point2>& pts, const Rect& uvRect, Color c, int texture, bool atlasWhite);
    void Push(int texture, const UiVertex& v);

    FontAtlas& atlas_;
    const Presenter& presenter_;
    TextureLookup lookup_;
    Xform xf_;
    std::vector<UiVertex> vertices_;
    std::vector<UiDraw> draws_;
    std::vector<DrawnLabel> drawnLabels_;
    int labels_ = 0;
};

}  // namespace eng::desktop
