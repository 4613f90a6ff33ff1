/*
 * Turns the saved options into changes on a canvas. The first Apply records the rectangles, labels
 * and fills as the scene made them; each Apply then computes from those records and not from the
 * current state, so options can be switched back and forth without drift. OnTick keeps the zone
 * shape in step with the bar's fill, using the marks flag that Apply last stored.
 */
#include "shell/play_options.h"

#include <cmath>

#include "persistence/save_store.h"

namespace shell {
using persistence::ManagerSave;

PlayOptionValues PlayOptionValues::Stored() {
    // Read without writing: an option never set stays out of the save string.
    auto stored = [](const char* name) { return ManagerSave::GetVar(name); };
    PlayOptionValues v;
    if (auto* p = stored(PlayOptions::kLeftHanded)) v.leftHanded = p->BoolValue();
    if (auto* p = stored(PlayOptions::kBarMarks)) v.barMarks = p->BoolValue();
    // Unexpected saved numbers fall back to the defaults: a text size other than 1 reads as 0, a
    // frame rate other than 30 as 60.
    if (auto* p = stored(PlayOptions::kTextSize)) v.textSize = p->IntValue() == 1 ? 1 : 0;
    if (auto* p = stored(PlayOptions::kFrameRate)) v.frameRate = p->IntValue() == 30 ? 30 : 60;
    return v;
}

namespace {
eng::TextAlignment Mirrored(eng::TextAlignment a) {
    using A = eng::TextAlignment;
    switch (a) {
        case A::UpperLeft: return A::UpperRight;
        case A::UpperRight: return A::UpperLeft;
        case A::MiddleLeft: return A::MiddleRight;
        case A::MiddleRight: return A::MiddleLeft;
        case A::LowerLeft: return A::LowerRight;
        case A::LowerRight: return A::LowerLeft;
        default: return a;
    }
}
}  // namespace

void PlayOptions::OnFirstRun() {
    // The boot reads the store first; a match started on its own reads it here.
    ManagerSave::Init();
    eng::Time::SetTargetFrameRate(PlayOptionValues::Stored().frameRate);
    Apply();
}

void PlayOptions::Apply() {
    if (!taken_) {
        // The layout as the scene made it: every option is laid over this.
        taken_ = true;
        std::vector<eng::UIRect*> rects;
        // Collection starts at the root's children, so the root itself stays where it is.
        if (eng::SceneObject* root = mirror.get())
            for (eng::Transform* ch : root->transform().children())
                ch->gameObject().GetComponentsInChildren(rects, true);
        for (eng::UIRect* r : rects) {
            rects_.push_back({r, r->anchorMin, r->anchorMax, r->pivot, r->anchoredPosition});
            if (auto* label = r->GetComponent<eng::Label>()) labels_.push_back({label, label->fontSize, label->alignment});
            if (auto* image = r->GetComponent<eng::Image>(); image && image->fillMethod == eng::FillMethod::Horizontal)
                fills_.push_back({image, image->fillOrigin});
        }
        std::vector<eng::Label*> all;
        gameObject().GetComponentsInChildren(all, true);
        // Labels outside the mirrored part are added for the text size alone; those already
        // recorded are skipped.
        for (eng::Label* l : all) {
            bool known = false;
            for (const OriginalLabel& o : labels_) known = known || o.label.get() == l;
            if (!known) labels_.push_back({l, l->fontSize, l->alignment});
        }
    }
    const PlayOptionValues v = PlayOptionValues::Stored();
    const bool flip = v.leftHanded && !rects_.empty();
    for (const Original& o : rects_) {
        eng::UIRect* r = o.rect.get();
        if (!r) continue;
        r->anchorMin = o.anchorMin;
        r->anchorMax = o.anchorMax;
        r->pivot = o.pivot;
        r->anchoredPosition = o.position;
        if (flip) {
            // Reflects about the parent's vertical centre line. Anchors 0 to 0.25 with pivot 0 and
            // x 20 become 0.75 to 1, pivot 1 and x -20; the new minimum comes from the old
            // maximum, which keeps the two in order.
            r->anchorMin.x = 1.f - o.anchorMax.x;
            r->anchorMax.x = 1.f - o.anchorMin.x;
            r->pivot.x = 1.f - o.pivot.x;
            r->anchoredPosition.x = -o.position.x;
        }
    }
    for (const OriginalLabel& o : labels_) {
        eng::Label* l = o.label.get();
        if (!l) continue;
        // Scaled from the recorded size and rounded: 24 gives 28.8, hence 29.
        l->fontSize = v.textSize == 1 ? static_cast<int>(std::lround(static_cast<float>(o.fontSize) * kLargeText)) : o.fontSize;
        bool mirrored = false;
        for (const Original& r : rects_) mirrored = mirrored || &r.rect->gameObject() == &l->gameObject();
        l->alignment = flip && mirrored ? Mirrored(o.alignment) : o.alignment;
    }
    // Origins 0 and 1 swap, so a horizontal bar fills from the opposite side.
    for (const OriginalFill& o : fills_)
        if (eng::Image* img = o.image.get()) img->fillOrigin = flip ? 1 - o.fillOrigin : o.fillOrigin;
    marks_ = v.barMarks;
    if (eng::SceneObject* m = barMarks.get()) m->SetActive(marks_);
    // Called here so the zone shape follows a changed marks option without waiting for the next
    // tick.
    OnTick();
}

void PlayOptions::OnTick() {
    eng::SceneObject* shape = zoneShape.get();
    if (!shape) return;
    const eng::Image* fill = barFill.get();
    const bool show = marks_ && fill && fill->IsActiveAndEnabled() && fill->fillAmount() >= zoneFrom;
    if (shape->activeSelf() != show) shape->SetActive(show);
}

void PlayOptions::ApplyAll() {
    // The frame rate is global, so it is set once here and not in each canvas's Apply.
    eng::Time::SetTargetFrameRate(PlayOptionValues::Stored().frameRate);
    for (PlayOptions* p : eng::Engine::Current().FindObjectsOfType<PlayOptions>()) p->Apply();
}

}  // namespace shell
