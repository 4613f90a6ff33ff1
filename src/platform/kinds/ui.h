// The UI model: canvases, anchored rectangles, labels, images, canvas groups and
// buttons, the device safe area, and the pointer hit test that clicks buttons.
//
// Rectangles are in pixels with the origin at the bottom left, like the pointer.
// A canvas covers the screen; its reference resolution turns UI units (offsets,
// sizes, anchored positions) into pixels.
//
//   {"type": "UIRect", "anchorMin": {"x": 0, "y": 1}, "anchorMax": {"x": 0, "y": 1},
//    "anchoredPosition": {"x": 120, "y": -80}, "sizeDelta": {"x": 200, "y": 100}}
//   {"type": "Button", "onClick": [{"target": "Managers", "call": "OnClickSound"}]}
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/fields.h"
#include "platform/base/math.h"
#include "platform/core/object.h"
#include "platform/kinds/render.h"

namespace eng {

struct Vector2 {
    float x = 0.f, y = 0.f;
    constexpr Vector2() = default;
    constexpr Vector2(float x_, float y_) : x(x_), y(y_) {}
    constexpr Vector2 operator+(Vector2 o) const { return {x + o.x, y + o.y}; }
    constexpr Vector2 operator-(Vector2 o) const { return {x - o.x, y - o.y}; }
    constexpr Vector2 operator*(float s) const { return {x * s, y * s}; }
    constexpr bool operator==(const Vector2&) const = default;
    void Fields(FieldVisitor& f) {
        f("x", x);
        f("y", y);
    }
};

// x, y is the bottom-left corner.
struct Rect {
    float x = 0.f, y = 0.f, width = 0.f, height = 0.f;
    constexpr float xMax() const { return x + width; }
    constexpr float yMax() const { return y + height; }
    // Edges included: a tap on the border of a button counts.
    constexpr bool Contains(float px, float py) const { return px >= x && px <= xMax() && py >= y && py <= yMax(); }
    constexpr bool operator==(const Rect&) const = default;
    void Fields(FieldVisitor& f) {
        f("x", x);
        f("y", y);
        f("width", width);
        f("height", height);
    }
};

// The device's safe area: the part of the screen clear of notches and rounded
// corners. The whole screen unless a front end (or a test) sets it.
//
// Strips along the bottom and top edges can be taken by the system's own
// content (an advert banner). They are kept in density-independent units, so a
// 50 dp banner stays a banner whatever the window's shape; the layout area is
// the safe area less those strips, and every root canvas lays itself out in it.
class DeviceScreen : public EngineExtension {
public:
    explicit DeviceScreen(Engine& e) : engine_(e) {}
    // Always inside the current screen.
    Rect safeArea() const;
    // False (and a warning) for a rectangle with no area or not finite.
    bool SetSafeArea(Rect r);
    void ResetSafeArea() { hasSafeArea_ = false; }

    // Pixels per density-independent unit: the short side over 360, at least 1
    // (a 360 dp wide phone is the reference).
    float dp() const;
    // The strips taken along the bottom and the top edge, in dp (negative or
    // not finite reads as 0).
    void SetCoveredEdges(float bottomDp, float topDp);
    float coveredBottomPixels() const;
    float coveredTopPixels() const;
    // The safe area less the covered strips; the safe area when they would leave nothing.
    Rect layoutArea() const;

private:
    Engine& engine_;
    bool hasSafeArea_ = false;
    Rect safeArea_;
    float bottomDp_ = 0.f, topDp_ = 0.f;
};

namespace Screen {
Rect safeArea();
bool SetSafeArea(Rect r);
void ResetSafeArea();
Rect layoutArea();
float dp();
}  // namespace Screen

// How a canvas turns its reference resolution into a scale:
//   MatchWidthOrHeight  blends the width's and the height's ratio (matchWidthOrHeight)
//   Expand              the smaller ratio: the whole reference rectangle fits in
//                       any shape, and the extra room goes to the edges, so a
//                       layout made for one shape reads in every other
enum class ScreenMatchMode { MatchWidthOrHeight, Expand };

class UIEvents;

// The root of a UI tree: covers the screen and polls the pointer for buttons.
class Canvas : public Component {
    ENG_COMPONENT(Canvas)
public:
    int sortingOrder = 0;            // higher draws on top
    Vector2 referenceResolution;     // 0 x 0: one UI unit is one pixel
    float matchWidthOrHeight = 0.f;  // 0 fits the width, 1 the height, between blends
    // While this canvas is shown, nothing under it gets the pointer: not the canvases
    // below it, not the game (its pointer reads idle). For dialogs that must be
    // answered before anything else (the privacy layer), whoever builds them.
    bool modal = false;
    ScreenMatchMode screenMatchMode = ScreenMatchMode::MatchWidthOrHeight;
    // Whether a root canvas keeps to the layout area (clear of notches and of
    // banners); off, it covers the whole screen.
    bool fitLayoutArea = true;

    void Fields(FieldVisitor& f) override;
    // Pixels per UI unit on the current screen, from the size of pixelRect().
    float scaleFactor() const;
    // The rectangle a root canvas covers: the layout area, or the whole screen.
    Rect pixelRect() const;
    void OnTick() override;

private:
    UIEvents* events_ = nullptr;  // the engine's, found on the first tick
};

// An anchored rectangle. Anchors are fractions of the parent rectangle; the
// anchored position places the pivot relative to the anchors' reference point,
// and sizeDelta is how much larger than the anchors' span the rectangle is.
class UIRect : public Component {
    ENG_COMPONENT(UIRect)
public:
    Vector2 anchorMin{0.5f, 0.5f};
    Vector2 anchorMax{0.5f, 0.5f};
    Vector2 anchoredPosition;
    Vector2 sizeDelta{100.f, 100.f};
    Vector2 pivot{0.5f, 0.5f};

    void Fields(FieldVisitor& f) override {
        f("anchorMin", anchorMin);
        f("anchorMax", anchorMax);
        f("anchoredPosition", anchoredPosition);
        f("sizeDelta", sizeDelta);
        f("pivot", pivot);
    }

    // Corner offsets from the anchors, in UI units: lower left from anchorMin,
    // upper right from anchorMax. Setting one keeps the other corner where it is.
    Vector2 offsetMin() const;
    Vector2 offsetMax() const;
    void SetOffsetMin(Vector2 v);
    void SetOffsetMax(Vector2 v);
    void SetAnchoredX(float x) { anchoredPosition.x = x; }

    // The rectangle in pixels inside `parent`, with `scale` pixels per UI unit.
    Rect PixelRect(const Rect& parent, float scale = 1.f) const;
    // The rectangle in pixels on the screen, through the parents' rectangles.
    Rect ScreenRect() const;
};

enum class TextAlignment {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight
};

class Label : public Component {
    ENG_COMPONENT(Label)
public:
    std::string text;
    Color color = Color::Black();
    int fontSize = 14;
    std::string font;  // "" for the default font
    TextAlignment alignment = TextAlignment::UpperLeft;
    bool shadow = false;  // drop shadow
    Color shadowColor{0.f, 0.f, 0.f, 0.5f};
    Vector2 shadowOffset{1.f, -1.f};
    bool raycastTarget = true;

    void Fields(FieldVisitor& f) override;
};

enum class FillMethod { None, Horizontal, Vertical, Radial360 };

class Image : public Component {
    ENG_COMPONENT(Image)
public:
    Color color = Color::White();
    std::string texture;                     // "" draws a plain rectangle
    RenderTexture* renderTexture = nullptr;  // shown instead of `texture` when set
    FillMethod fillMethod = FillMethod::None;
    int fillOrigin = 0;  // which edge (or, radially, which quarter) the fill starts from
    bool fillClockwise = true;
    bool raycastTarget = true;

    void Fields(FieldVisitor& f) override;
    // Always within 0..1: values below store 0, above store 1, not-a-number stores 0.
    float fillAmount() const { return fillAmount_; }
    void SetFillAmount(float v);

private:
    float fillAmount_ = 1.f;
};

// Fades and locks a UI subtree.
class CanvasGroup : public Component {
    ENG_COMPONENT(CanvasGroup)
public:
    bool interactable = true;    // buttons below take clicks
    bool blocksRaycasts = true;  // the subtree takes pointer hits at all
    bool ignoreParentGroups = false;

    void Fields(FieldVisitor& f) override;
    // Within 0..1, like a fill amount.
    float alpha() const { return alpha_; }
    void SetAlpha(float a);
    // This group's alpha times every enabled group above it, up to one that ignores its parents.
    float EffectiveAlpha() const;

private:
    float alpha_ = 1.f;
};

// The alpha an element is drawn with: the product of the enabled canvas groups on
// it and above it.
float EffectiveAlpha(const SceneObject& o);

// One entry of a button's click list: an operation by name on a target object.
struct ButtonCall {
    Ref<SceneObject> target;
    std::string call;
    void Fields(FieldVisitor& f) {
        f("target", target);
        f("call", call);
    }
};

// A click calls, in order, each entry of `onClick` on the first component of its
// target that offers an operation by that name (Component::HasCall), then the
// listeners added in code, then the engine's click watchers (UIEvents). A missing
// target or operation logs a warning and the rest of the list still runs.
class Button : public Component {
    ENG_COMPONENT(Button)
public:
    bool interactable = true;
    std::vector<ButtonCall> onClick;
    // The panel's way back: Escape or a pad's B presses it while it can be reached.
    bool back = false;

    void Fields(FieldVisitor& f) override {
        f("interactable", interactable);
        f("onClick", onClick);
        f("back", back);
    }

    // Clicks as a tap would: only an active, enabled, interactable button reacts.
    void Click();
    // Its own flag and those of the canvas groups above it.
    bool IsInteractable() const;
    void AddListener(std::function<void()> fn) { listeners_.push_back(std::move(fn)); }
    void RemoveAllListeners() { listeners_.clear(); }
    int clickCount() const { return clicks_; }

private:
    std::vector<std::function<void()>> listeners_;
    int clicks_ = 0;
};

// Pointer hits on the UI. A hit goes to the top-most element under the pointer
// that takes hits (an image or label with raycastTarget, or a button's own
// rectangle) inside a subtree whose canvas groups block raycasts; canvases draw
// in sortingOrder, and within one canvas later children draw over earlier ones.
// A subtree that its animator hides (the controller's "shownBy" bool is false)
// takes no hits at all.
// The hit element's nearest button (itself or above it) is the one pressed.
//
// A press on a button followed by a release inside the same button clicks it.
// Every active canvas polls this once a frame in its tick.
class UIEvents : public EngineExtension {
public:
    explicit UIEvents(Engine& e) : engine_(e) {}

    // The top-most element that takes a hit there, or nullptr.
    SceneObject* Raycast(float x, float y) const;
    // The button a tap there would press: nullptr over no button, over a
    // non-interactable one, or over an element that covers the button.
    Button* HitTest(float x, float y) const;
    bool IsPointerOverUI(float x, float y) const { return Raycast(x, y) != nullptr; }

    void Poll();
    Button* pressed() const { return pressed_.get(); }
    // A modal canvas says it is up, each frame it ticks.
    void NoteModal(Canvas* c);
    // The modal canvases shown now, top-most last; empty when none is.
    std::vector<Canvas*> ShownModals() const;
    // Holds the game's pointer while a modal canvas is shown.
    void BeforeFrame() override;
    // Hears every button click, however it came (tap, key, pad or code), after the
    // button's own calls, for as long as `owner` lives: the interface's tap sound.
    void WatchClicks(Component& owner, std::function<void(Button&)> fn);
    void NoteClick(Button& b);

private:
    struct ClickWatch {
        Ref<Component> owner;
        std::function<void(Button&)> fn;
    };
    Engine& engine_;
    std::vector<ClickWatch> clickWatches_;
    std::vector<Ref<Canvas>> modals_;
    long long polledFrame_ = -1;
    Ref<Button> pressed_;
};

// The focus for keys and pads: one button of those a tap could reach now (the
// panel on top, since a panel's backing takes the taps meant for what lies
// under it). It shows once a navigation key is used and hides at the next
// pointer press or when another scene starts, so a person using the mouse
// never sees it.
//
// Reading order is top to bottom, then left to right; Left and Right move to
// the nearest control on that side. When the focused control goes away (its
// panel closed) the focus moves to the first one of what is up now.
enum class FocusMove { Next, Previous, Up, Down, Left, Right };

class UIFocus : public EngineExtension {
public:
    explicit UIFocus(Engine& e) : engine_(e) {}

    // The buttons a tap could press now, in reading order.
    std::vector<Button*> Reachable() const;
    // Moves (and shows) the focus; false when there is nothing to focus.
    bool Move(FocusMove m);
    // Presses the focused control; false when the focus is hidden or on nothing.
    bool Submit();
    // Presses the reachable button marked `back`; false when there is none.
    bool Back();
    // Hides the focus (a pointer press).
    void Hide() { shown_ = false; }
    bool shown() const;
    // The focused button while the focus shows and it can still be reached, else nullptr.
    Button* focused() const;

private:
    Button* Settle() const;
    Engine& engine_;
    bool shown_ = false;
    std::string shownIn_;  // a new scene starts with the focus hidden
    mutable Ref<Button> focus_;
};

class ComponentRegistry;
void RegisterUIComponents(ComponentRegistry& r);

}  // namespace eng
