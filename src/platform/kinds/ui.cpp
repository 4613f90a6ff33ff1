/*
 * Lays out the UI in screen pixels, finds which element lies under a point, and turns pointer and
 * keyboard input into button clicks. Rectangles are worked out on demand from the parents down,
 * scaled by the root canvas. Canvases drive the pointer side as they tick: the first one in a
 * frame makes UIEvents poll, which hit-tests the press and the release and clicks the button they
 * share. UIFocus offers the same buttons to the keyboard, using the same hit test to leave out
 * covered ones. Modal canvases note themselves while ticking, and BeforeFrame drops those no
 * longer shown.
 */
#include "platform/kinds/ui.h"

#include <algorithm>
#include <cmath>

#include "platform/kinds/animator.h"
#include "platform/base/log.h"
#include "platform/core/registry.h"

namespace eng {

namespace {

// NaN is handled apart because it has no place in a range; here it counts as 0.
float Clamp01OrZero(float v) { return std::isnan(v) ? 0.f : mathf::Clamp01(v); }

Rect ScreenOf(const Engine& e) {
    return {0.f, 0.f, static_cast<float>(e.screenWidth()), static_cast<float>(e.screenHeight())};
}

// Starts at the parent, so a canvas does not count itself.
bool HasCanvasAbove(const SceneObject& o) {
    for (Transform* t = o.transform().parent(); t; t = t->parent())
        if (t->gameObject().GetComponent<Canvas>()) return true;
    return false;
}

// The canvas at the root of o's UI tree, if o is in one.
const Canvas* RootCanvasOf(const SceneObject& o) {
    // Overwritten on the way up, so the topmost canvas wins over nested ones.
    const Canvas* found = nullptr;
    for (const Transform* t = &o.transform(); t; t = t->parent())
        if (const Canvas* c = t->gameObject().GetComponent<Canvas>()) found = c;
    return found;
}

// A root canvas covers the screen; anything else takes its rectangle from its
// UIRect inside its parent's, or its parent's as it is without one.
Rect RectOf(const SceneObject& o, float scale) {
    // The root canvas ends the recursion, and a UIRect on that same object is ignored. The scale
    // is that of the root and is passed unchanged to each level, so nested canvases add no scaling
    // of their own.
    if (const Canvas* c = o.GetComponent<Canvas>(); c && !HasCanvasAbove(o)) return c->pixelRect();
    Transform* p = o.transform().parent();
    Rect parent = p ? RectOf(p->gameObject(), scale) : ScreenOf(Engine::Current());
    if (const UIRect* r = o.GetComponent<UIRect>()) return r->PixelRect(parent, scale);
    return parent;
}

// Walks the enabled canvas groups from o upward, stopping after one that ignores its parents.
template <class Fn>
void ForGroupsAbove(const SceneObject& o, Fn fn) {
    // Starts at o itself. The enabled groups on one object are all visited before the walk stops,
    // so their order does not decide which of them count.
    for (const Transform* t = &o.transform(); t; t = t->parent()) {
        std::vector<CanvasGroup*> groups;
        t->gameObject().GetComponents(groups);
        bool stop = false;
        for (CanvasGroup* g : groups) {
            if (!g->enabled()) continue;
            fn(*g);
            stop = stop || g->ignoreParentGroups;
        }
        if (stop) return;
    }
}

}  // namespace

// --- screen

Rect DeviceScreen::safeArea() const {
    // The stored area is cut to the present screen on each call, so it need not be set again when
    // the screen changes size.
    Rect screen = ScreenOf(engine_);
    if (!hasSafeArea_) return screen;
    float x0 = std::max(safeArea_.x, 0.f), y0 = std::max(safeArea_.y, 0.f);
    float x1 = std::min(safeArea_.xMax(), screen.width), y1 = std::min(safeArea_.yMax(), screen.height);
    // A screen that shrank past the area leaves nothing of it: use the screen.
    if (x1 <= x0 || y1 <= y0) return screen;
    return {x0, y0, x1 - x0, y1 - y0};
}

// A refused rectangle leaves the earlier safe area in force.
bool DeviceScreen::SetSafeArea(Rect r) {
    bool finite = std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height);
    if (!finite || !(r.width > 0.f) || !(r.height > 0.f)) {
        Log::Warning("safe area ignored: it needs a finite width and height above 0");
        return false;
    }
    safeArea_ = r;
    hasSafeArea_ = true;
    return true;
}

// Pixels per dp, from the shorter side, so turning the screen does not change it: 1080 by 1920
// gives 3. Sides under 360 still give 1.
float DeviceScreen::dp() const {
    float shortSide = static_cast<float>(std::min(engine_.screenWidth(), engine_.screenHeight()));
    return std::max(1.f, shortSide / 360.f);
}

// Kept in dp and turned into pixels on reading, so the covered strips follow a change of screen
// size. Negative and non-finite values mean nothing is covered.
void DeviceScreen::SetCoveredEdges(float bottomDp, float topDp) {
    auto clean = [](float v) { return std::isfinite(v) && v > 0.f ? v : 0.f; };
    bottomDp_ = clean(bottomDp);
    topDp_ = clean(topDp);
}

float DeviceScreen::coveredBottomPixels() const { return std::round(bottomDp_ * dp()); }
float DeviceScreen::coveredTopPixels() const { return std::round(topDp_ * dp()); }

// The safe inset and the covered strip overlap instead of adding up; the larger one counts. On a
// 1080 by 1920 screen with a safe area from y 60 to 1860 and 50 dp covered below, the bottom is
// max(60, 150) = 150 and the height 1710. If nothing would be left, the safe area is used as it
// is.
Rect DeviceScreen::layoutArea() const {
    Rect safe = safeArea();
    float h = static_cast<float>(engine_.screenHeight());
    float y0 = std::max(safe.y, coveredBottomPixels());
    float y1 = std::min(safe.yMax(), h - coveredTopPixels());
    if (y1 <= y0) return safe;
    return {safe.x, y0, safe.width, y1 - y0};
}

namespace Screen {
Rect safeArea() { return Engine::Current().extension<DeviceScreen>().safeArea(); }
Rect layoutArea() { return Engine::Current().extension<DeviceScreen>().layoutArea(); }
float dp() { return Engine::Current().extension<DeviceScreen>().dp(); }
bool SetSafeArea(Rect r) { return Engine::Current().extension<DeviceScreen>().SetSafeArea(r); }
void ResetSafeArea() { Engine::Current().extension<DeviceScreen>().ResetSafeArea(); }
}  // namespace Screen

// --- canvas

void Canvas::Fields(FieldVisitor& f) {
    f("sortingOrder", sortingOrder);
    f("referenceResolution", referenceResolution);
    f("matchWidthOrHeight", matchWidthOrHeight);
    f("modal", modal);
    NamedEnumField(f, "screenMatchMode", screenMatchMode, {"matchWidthOrHeight", "expand"}, *this);
    f("fitLayoutArea", fitLayoutArea);
    // Limited after reading, as scaleFactor blends without a clamp.
    matchWidthOrHeight = Clamp01OrZero(matchWidthOrHeight);
}

// Screen pixels per reference unit. A missing reference size or an empty area gives 1, which also
// keeps the divisions and logarithms below away from zero.
float Canvas::scaleFactor() const {
    Rect area = pixelRect();
    float w = area.width, h = area.height;
    float rw = referenceResolution.x, rh = referenceResolution.y;
    if (!(rw > 0.f) || !(rh > 0.f) || !(w > 0.f) || !(h > 0.f)) return 1.f;
    float s;
    if (screenMatchMode == ScreenMatchMode::Expand) {
        // The smaller ratio, so the whole reference area fits: 1280 by 1080 against 1920 by 1080
        // gives 0.67.
        s = std::min(w / rw, h / rh);
    } else {
        // Blend in log space, so a screen twice as wide and half as tall comes out even.
        float lw = std::log2(w / rw), lh = std::log2(h / rh);
        // For twice the width and half the height the logs are 1 and -1; a match of 0.5 blends
        // them to 0, a scale of 1. Averaging the plain ratios would give 1.25.
        s = std::exp2(mathf::LerpUnclamped(lw, lh, matchWidthOrHeight));
    }
    return std::isfinite(s) && s > 0.f ? s : 1.f;
}

Rect Canvas::pixelRect() const {
    Engine& e = Engine::Current();
    // A canvas inside another takes its rectangle from its parents instead.
    return fitLayoutArea ? e.extension<DeviceScreen>().layoutArea() : ScreenOf(e);
}

void Canvas::OnTick() {
    // Looked up once and kept, as this runs on each tick.
    if (!events_) events_ = &Engine::Current().extension<UIEvents>();
    UIEvents& ui = *events_;
    if (modal) ui.NoteModal(this);
    ui.Poll();
}

// --- rectangles

Vector2 UIRect::offsetMin() const {
    return {anchoredPosition.x - sizeDelta.x * pivot.x, anchoredPosition.y - sizeDelta.y * pivot.y};
}

Vector2 UIRect::offsetMax() const {
    return {anchoredPosition.x + sizeDelta.x * (1.f - pivot.x), anchoredPosition.y + sizeDelta.y * (1.f - pivot.y)};
}

void UIRect::SetOffsetMin(Vector2 v) {
    // The opposite corner is read before anything changes, so it stays put. From -40 to 60 with
    // pivot 0.5, a new minimum of -20 gives size 80 and position 20, and the maximum is still 60.
    Vector2 max = offsetMax();
    sizeDelta = max - v;
    anchoredPosition = {v.x + sizeDelta.x * pivot.x, v.y + sizeDelta.y * pivot.y};
}

void UIRect::SetOffsetMax(Vector2 v) {
    Vector2 min = offsetMin();
    sizeDelta = v - min;
    anchoredPosition = {min.x + sizeDelta.x * pivot.x, min.y + sizeDelta.y * pivot.y};
}

// The anchors span a part of the parent, sizeDelta is added to that span, and the pivot is placed
// within it. For a parent 1000 wide at x 0, anchors 0 to 1, sizeDelta -40, pivot 0.5 and scale 2,
// the width is 920 and x is 500 - 460 = 40. The scale touches sizes and offsets, not the anchor
// fractions.
Rect UIRect::PixelRect(const Rect& parent, float scale) const {
    float ax0 = parent.x + parent.width * anchorMin.x, ay0 = parent.y + parent.height * anchorMin.y;
    float ax1 = parent.x + parent.width * anchorMax.x, ay1 = parent.y + parent.height * anchorMax.y;
    float w = ax1 - ax0 + sizeDelta.x * scale, h = ay1 - ay0 + sizeDelta.y * scale;
    float px = mathf::LerpUnclamped(ax0, ax1, pivot.x) + anchoredPosition.x * scale;
    float py = mathf::LerpUnclamped(ay0, ay1, pivot.y) + anchoredPosition.y * scale;
    return {px - w * pivot.x, py - h * pivot.y, w, h};
}

// Outside a canvas the scale is 1 and the topmost parent is laid out against the screen.
Rect UIRect::ScreenRect() const {
    const Canvas* c = RootCanvasOf(gameObject());
    return RectOf(gameObject(), c ? c->scaleFactor() : 1.f);
}

// --- labels and images

void Label::Fields(FieldVisitor& f) {
    f("text", text);
    f("color", color);
    f("fontSize", fontSize);
    f("font", font);
    NamedEnumField(f, "alignment", alignment,
                   {"upperLeft", "upperCenter", "upperRight", "middleLeft", "middleCenter", "middleRight", "lowerLeft",
                    "lowerCenter", "lowerRight"},
                   *this);
    f("shadow", shadow);
    f("shadowColor", shadowColor);
    f("shadowOffset", shadowOffset);
    f("raycastTarget", raycastTarget);
    fontSize = std::max(fontSize, 1);
}

void Image::Fields(FieldVisitor& f) {
    f("color", color);
    f("texture", texture);
    f("renderTexture", renderTexture);
    NamedEnumField(f, "fillMethod", fillMethod, {"none", "horizontal", "vertical", "radial360"}, *this);
    f("fillAmount", fillAmount_);
    f("fillOrigin", fillOrigin);
    f("fillClockwise", fillClockwise);
    f("raycastTarget", raycastTarget);
    // The visitor writes the raw number, so it goes through the setter to be limited to 0 to 1.
    SetFillAmount(fillAmount_);
}

void Image::SetFillAmount(float v) { fillAmount_ = Clamp01OrZero(v); }

// --- canvas groups

void CanvasGroup::Fields(FieldVisitor& f) {
    f("alpha", alpha_);
    f("interactable", interactable);
    f("blocksRaycasts", blocksRaycasts);
    f("ignoreParentGroups", ignoreParentGroups);
    SetAlpha(alpha_);
}

void CanvasGroup::SetAlpha(float a) { alpha_ = Clamp01OrZero(a); }

float CanvasGroup::EffectiveAlpha() const {
    float a = alpha_;
    if (ignoreParentGroups) return a;
    if (Transform* p = transform().parent()) a *= eng::EffectiveAlpha(p->gameObject());
    return a;
}

float EffectiveAlpha(const SceneObject& o) {
    float a = 1.f;
    ForGroupsAbove(o, [&](const CanvasGroup& g) { a *= g.alpha(); });
    return a;
}

// --- buttons

bool Button::IsInteractable() const {
    bool ok = interactable;
    ForGroupsAbove(gameObject(), [&](const CanvasGroup& g) { ok = ok && g.interactable; });
    return ok;
}

// Runs the calls given in data first, then the listeners added by code, then the engine-wide
// watchers. A call that cannot be made is logged and skipped, and the rest still run. Refused
// clicks are not counted in clicks_.
void Button::Click() {
    if (!IsActiveAndEnabled() || !IsInteractable()) return;
    ++clicks_;
    // Copies: a call may change this button's lists, or add components to a target.
    const std::vector<ButtonCall> calls = onClick;
    const auto listeners = listeners_;
    const std::string me = gameObject().Path();
    for (const ButtonCall& c : calls) {
        SceneObject* target = c.target.get();
        if (!target) {
            Log::Warning("Button \"" + me + "\": the target of \"" + c.call + "\" is missing");
            continue;
        }
        Component* found = nullptr;
        // Takes the first live component that knows the operation; others on the same target with
        // the same operation are not called.
        for (const auto& comp : target->components())
            if (!comp->destroyed_ && comp->HasCall(c.call)) {
                found = comp.get();
                break;
            }
        if (!found) {
            Log::Warning("Button \"" + me + "\": no component on \"" + target->Path() + "\" has an operation \"" +
                         c.call + "\"");
            continue;
        }
        found->CallByName(c.call);
    }
    for (const auto& fn : listeners) fn();
    if (Engine* e = Engine::CurrentOrNull()) e->extension<UIEvents>().NoteClick(*this);
}

void UIEvents::WatchClicks(Component& owner, std::function<void(Button&)> fn) {
    clickWatches_.push_back({&owner, std::move(fn)});
}

void UIEvents::NoteClick(Button& b) {
    // Watchers whose owner has gone leave; a copy, as a watcher may add another.
    std::erase_if(clickWatches_, [](const ClickWatch& w) { return !w.owner; });
    const std::vector<ClickWatch> watches = clickWatches_;
    // The owner is tested again before each call, as an earlier watcher may have destroyed a later
    // one's owner.
    for (const ClickWatch& w : watches)
        if (w.owner) w.fn(b);
}

// --- pointer hits

namespace {

// One walk over a root canvas's tree for a single point. It goes parents first and children in
// order, and each match replaces the one before, so hit ends as the topmost element.
struct HitWalk {
    float x, y, scale;
    SceneObject* hit = nullptr;

    void Visit(SceneObject& o, const Rect& parentRect, bool blocks, bool isRoot) {
        if (!o.activeInHierarchy()) return;
        // A panel its animator hides lets every tap through, to what is under it.
        if (const Animator* a = o.GetComponent<Animator>(); a && a->enabled() && !a->Shown()) return;
        Rect rect = parentRect;
        // The root's rectangle comes in ready made from pixelRect, so its UIRect is not applied,
        // just as in RectOf.
        if (!isRoot)
            if (const UIRect* r = o.GetComponent<UIRect>()) rect = r->PixelRect(parentRect, scale);
        std::vector<CanvasGroup*> groups;
        o.GetComponents(groups);
        for (const CanvasGroup* g : groups) {
            if (!g->enabled()) continue;
            // A group that ignores its parents starts afresh with its own flag; others can only
            // take hits away. Under a parent that does not block, only an ignoring group can let
            // elements take hits again.
            blocks = g->ignoreParentGroups ? g->blocksRaycasts : blocks && g->blocksRaycasts;
        }
        if (blocks && TakesHits(o) && rect.Contains(x, y)) hit = &o;  // later ones draw on top
        // Children are visited even when the point is outside this rectangle, as they may reach
        // beyond it.
        for (Transform* ch : o.transform().children()) Visit(ch->gameObject(), rect, blocks, false);
    }

    static bool TakesHits(const SceneObject& o) {
        if (const Image* i = o.GetComponent<Image>(); i && i->enabled() && i->raycastTarget) return true;
        if (const Label* l = o.GetComponent<Label>(); l && l->enabled() && l->raycastTarget) return true;
        // A button takes hits over its whole rectangle even with no image or label on it.
        if (const Button* b = o.GetComponent<Button>(); b && b->enabled()) return true;
        return false;
    }
};

}  // namespace

// Finds the topmost element at a point in screen pixels, or null. Root canvases are walked from
// the lowest sortingOrder up and the last hit wins.
SceneObject* UIEvents::Raycast(float x, float y) const {
    std::vector<Canvas*> roots;
    for (Canvas* c : engine_.FindObjectsOfType<Canvas>())
        if (c->enabled() && !HasCanvasAbove(c->gameObject())) roots.push_back(c);
    std::stable_sort(roots.begin(), roots.end(),
                     [](const Canvas* a, const Canvas* b) { return a->sortingOrder < b->sortingOrder; });
    // Under a shown modal canvas nothing takes a hit, even where it has no element.
    std::size_t from = 0;
    // The last shown modal counts: with orders 0, 5 and 10 and the middle one modal, only 5 and 10
    // are searched.
    for (std::size_t i = 0; i < roots.size(); ++i)
        if (roots[i]->modal && roots[i]->gameObject().activeInHierarchy()) from = i;
    roots.erase(roots.begin(), roots.begin() + static_cast<std::ptrdiff_t>(from));
    SceneObject* top = nullptr;
    for (Canvas* c : roots) {
        HitWalk walk{x, y, c->scaleFactor()};
        walk.Visit(c->gameObject(), c->pixelRect(), true, true);
        if (walk.hit) top = walk.hit;
    }
    return top;
}

Button* UIEvents::HitTest(float x, float y) const {
    SceneObject* hit = Raycast(x, y);
    // Climbs from the element that was hit, so a tap on a label inside a button finds the button.
    // The first enabled button decides: if it is not interactable the tap is swallowed, not passed
    // to one further up.
    for (Transform* t = hit ? &hit->transform() : nullptr; t; t = t->parent()) {
        if (Button* b = t->gameObject().GetComponent<Button>(); b && b->enabled())
            return b->IsInteractable() ? b : nullptr;
        if (t->gameObject().GetComponent<Canvas>()) break;
    }
    return nullptr;
}

// Called on each tick of a modal canvas, so one already in the list is left alone.
void UIEvents::NoteModal(Canvas* c) {
    for (const Ref<Canvas>& m : modals_)
        if (m.get() == c) return;
    modals_.emplace_back(c);
    engine_.SetPointerHeldByUI(true);  // from this frame's later ticks on
}

// Checks again what BeforeFrame checks, since a canvas may have been hidden since the frame began.
std::vector<Canvas*> UIEvents::ShownModals() const {
    std::vector<Canvas*> out;
    for (const Ref<Canvas>& m : modals_)
        if (Canvas* c = m.get(); c && c->modal && c->enabled() && c->gameObject().activeInHierarchy()) out.push_back(c);
    return out;
}

void UIEvents::BeforeFrame() {
    // A hidden or destroyed one goes; it notes itself again when it shows.
    std::erase_if(modals_, [](const Ref<Canvas>& m) {
        Canvas* c = m.get();
        return !c || !c->modal || !c->enabled() || !c->gameObject().activeInHierarchy();
    });
    // The one place here that lets go of the pointer, once no shown modal is left.
    engine_.SetPointerHeldByUI(!modals_.empty());
}

void UIEvents::Poll() {
    long long frame = engine_.time().frameCount;
    // Each ticking canvas calls this; only the first call in a frame does the work, or one release
    // could be handled several times.
    if (frame == polledFrame_) return;
    polledFrame_ = frame;
    const PointerInput& p = engine_.uiPointer();
    if (p.down) engine_.extension<UIFocus>().Hide();
    // The press is handled before the release, so a tap that begins and ends within one frame
    // still clicks.
    if (p.down) pressed_ = HitTest(p.x, p.y);
    if (p.up) {
        Button* b = pressed_.get();
        pressed_.Reset();
        // The release must land on the button that took the press. Sliding off cancels the click,
        // as does the button vanishing or being blocked in between.
        if (b && HitTest(p.x, p.y) == b) b->Click();
    }
}

// --- focus

namespace {

Vector2 CentreOf(const Button& b) {
    Rect r = b.GetComponent<UIRect>() ? b.GetComponent<UIRect>()->ScreenRect() : Rect{};
    return {r.x + r.width / 2, r.y + r.height / 2};
}

}  // namespace

// The buttons a player could press now, in reading order. Each is hit-tested at its centre, so one
// that lies under another element or behind a modal canvas there is left out.
std::vector<Button*> UIFocus::Reachable() const {
    std::vector<std::pair<Vector2, Button*>> found;
    UIEvents& events = engine_.extension<UIEvents>();
    for (Button* b : engine_.FindObjectsOfType<Button>()) {
        if (!b->IsActiveAndEnabled() || !b->IsInteractable() || !b->GetComponent<UIRect>()) continue;
        Vector2 c = CentreOf(*b);
        if (events.HitTest(c.x, c.y) == b) found.push_back({c, b});
    }
    // Rows first (a few pixels apart count as one row), then left to right.
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        if (std::fabs(a.first.y - b.first.y) > 4.f) return a.first.y > b.first.y;
        return a.first.x < b.first.x;
    });
    std::vector<Button*> out;
    for (auto& [c, b] : found) out.push_back(b);
    return out;
}

// Keeps the focus while its button can be reached, else moves it to the first one. With nothing
// reachable it returns null but leaves focus_ alone, so the focus can come back to the same
// button.
Button* UIFocus::Settle() const {
    std::vector<Button*> all = Reachable();
    if (all.empty()) return nullptr;
    Button* f = focus_.get();
    if (std::find(all.begin(), all.end(), f) == all.end()) focus_ = all.front();
    return focus_.get();
}

// Tied to the scene it was shown in, so a change of scene name hides the focus without a call to
// Hide.
bool UIFocus::shown() const { return shown_ && shownIn_ == engine_.activeSceneName(); }

Button* UIFocus::focused() const { return shown() ? Settle() : nullptr; }

// Returns false only when there is nothing to focus; otherwise true, even if the focus stays where
// it is.
bool UIFocus::Move(FocusMove m) {
    std::vector<Button*> all = Reachable();
    if (all.empty()) return false;
    Button* current = focus_.get();
    auto at = std::find(all.begin(), all.end(), current);
    // The first key press shows the focus where it stands (or on the first control).
    if (!shown() || at == all.end()) {
        shown_ = true;
        shownIn_ = engine_.activeSceneName();
        focus_ = at == all.end() ? all.front() : current;
        return true;
    }
    const std::size_t i = static_cast<std::size_t>(at - all.begin()), n = all.size();
    if (m == FocusMove::Next) {
        focus_ = all[(i + 1) % n];
        return true;
    }
    if (m == FocusMove::Previous) {
        // n is added before 1 is taken away because the index is unsigned: from 0 of 3 this gives
        // 2, where 0 - 1 would wrap to a huge number.
        focus_ = all[(i + n - 1) % n];
        return true;
    }
    // The nearest control on that side, with sideways distance counting double.
    const Vector2 from = CentreOf(*current);
    Button* best = nullptr;
    float bestCost = 0.f;
    for (Button* b : all) {
        if (b == current) continue;
        Vector2 d = CentreOf(*b) - from;
        float along = 0.f, across = 0.f;
        switch (m) {
            case FocusMove::Up: along = d.y, across = d.x; break;
            case FocusMove::Down: along = -d.y, across = d.x; break;
            case FocusMove::Left: along = -d.x, across = d.y; break;
            default: along = d.x, across = d.y; break;
        }
        // Skips what lies behind or level with the current button, allowing a pixel for rounding.
        if (along <= 1.f) continue;
        // Moving right, a button 100 along and 30 off the line costs 160, so one straight ahead at
        // 150 wins.
        float cost = along + 2.f * std::fabs(across);
        if (!best || cost < bestCost) best = b, bestCost = cost;
    }
    // Up and Down go round the reading order when nothing lies that way.
    if (!best && (m == FocusMove::Up || m == FocusMove::Down))
        best = all[m == FocusMove::Down ? (i + 1) % n : (i + n - 1) % n];
    if (best) focus_ = best;
    return true;
}

// Clicks only a focus that is showing, so a first key press cannot trigger a button the player has
// not seen marked.
bool UIFocus::Submit() {
    Button* b = focused();
    if (!b) return false;
    b->Click();
    return true;
}

// Works whether or not the focus is showing. Covered back buttons are not reachable, so an open
// modal canvas keeps those behind it from being clicked.
bool UIFocus::Back() {
    for (Button* b : Reachable())
        if (b->back) {
            b->Click();
            return true;
        }
    return false;
}

void RegisterUIComponents(ComponentRegistry& r) {
    r.Register<Canvas>();
    r.Register<UIRect>();
    r.Register<Label>();
    r.Register<Image>();
    r.Register<CanvasGroup>();
    r.Register<Button>();
}

}  // namespace eng
