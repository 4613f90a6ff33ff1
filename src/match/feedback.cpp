/*
 * Drives the match's visual cues and the varied pitch of a sound source, with each component
 * working from its own fields. Serve praise maps a fill to a band and shows one of its words for a
 * while. The finger trail turns screen pixels into anchored positions, so dots under different
 * parents and canvas scales can still follow one another. The billboard and referee turns are
 * skipped when nothing is drawn, while rising and timed removal run regardless.
 */
#include "match/feedback.h"

#include "match/ball.h"
#include "platform/core/current.h"
#include "platform/base/random.h"
#include "platform/kinds/render.h"

namespace match {
using namespace eng;

// --- praise after a serve

int EncouragingText::BandFor(float fillAmount) const {
    int found = -1;
    for (std::size_t i = 0; i < states.size(); ++i) {
        bool last = i + 1 == states.size();
        // A band excludes its own minimum and includes the next one's; the last has no upper
        // limit. With minimums 0, 0.5 and 0.8, a fill of 0.5 gives band 0, 0.51 gives band 1, and
        // 0 gives -1, which shows nothing.
        if (states[i].min < fillAmount && (last || fillAmount <= states[i + 1].min)) found = static_cast<int>(i);
    }
    return found;
}

void EncouragingText::ShowText(float fillAmount) {
    int band = BandFor(fillAmount);
    if (band >= 0) StartRoutine(Show(states[static_cast<std::size_t>(band)]));
}

Routine EncouragingText::Show(TextState state) {
    if (Label* l = label.get()) {
        l->color = state.color;
        // A band without words still recolours the label but leaves its old text.
        if (!state.texts.empty())
            l->text = state.texts[static_cast<std::size_t>(Random::Range(0, static_cast<int>(state.texts.size())))];
    }
    if (Animator* a = anim.get()) a->SetBool("Show", true);
    co_await Seconds(duration);
    // A newer word may be showing by now; it goes too, as it always has.
    if (Animator* a = anim.get()) a->SetBool("Show", false);
}

// --- finger trail

namespace {
// The walk goes on to the root, so with nested canvases the outermost one wins.
const Canvas* CanvasAbove(const SceneObject& o) {
    const Canvas* found = nullptr;
    for (const Transform* t = &o.transform(); t; t = t->parent())
        if (const Canvas* c = t->gameObject().GetComponent<Canvas>()) found = c;
    return found;
}
// The pixel rectangle a dot is laid out in, and the canvas scale.
Rect ParentRect(const UIRect& dot, float& scale) {
    const Canvas* canvas = CanvasAbove(dot.gameObject());
    scale = canvas ? canvas->scaleFactor() : 1.f;
    Transform* parent = dot.transform().parent();
    if (parent)
        if (const UIRect* r = parent->gameObject().GetComponent<UIRect>()) return r->ScreenRect();
    if (canvas) return canvas->pixelRect();
    return {0.f, 0.f, static_cast<float>(Screen::width()), static_cast<float>(Screen::height())};
}
}  // namespace

Vector2 FingerTrail::ScreenPosition(const UIRect& dot) {
    Rect r = dot.ScreenRect();
    return {r.x + r.width * dot.pivot.x, r.y + r.height * dot.pivot.y};
}

// Works backwards from pixels: finds the point between the anchors where an anchored position of
// zero puts the pivot, then divides the distance from it by the canvas scale. With a parent from 0
// to 1000, both anchors at 0.5 and scale 2, pixel 700 gives (700 - 500) / 2 = 100.
void FingerTrail::PlaceAt(UIRect& dot, Vector2 pixels) {
    float scale = 1.f;
    Rect parent = ParentRect(dot, scale);
    float ax0 = parent.x + parent.width * dot.anchorMin.x, ay0 = parent.y + parent.height * dot.anchorMin.y;
    float ax1 = parent.x + parent.width * dot.anchorMax.x, ay1 = parent.y + parent.height * dot.anchorMax.y;
    Vector2 reference{mathf::LerpUnclamped(ax0, ax1, dot.pivot.x), mathf::LerpUnclamped(ay0, ay1, dot.pivot.y)};
    if (!(scale > 0.f)) scale = 1.f;
    dot.anchoredPosition = (pixels - reference) * (1.f / scale);
}

void FingerTrail::Disable() {
    for (auto& s : sprites)
        if (UIRect* r = s.get()) r->gameObject().SetActive(false);
}

void FingerTrail::OnTick() {
    if (Input::PointerHeld()) {
        std::size_t n = sprites.size();
        // One more dot appears per held frame; once the index passes the end, nothing is left to
        // switch on.
        if (index >= 0 && static_cast<std::size_t>(index) < n)
            if (UIRect* r = sprites[static_cast<std::size_t>(index)].get()) r->gameObject().SetActive(true);
        // The dots take no taps: where they sit only shows.
        if (!Engine::Current().drawn()) n = 0;
        // Runs from the tail to the head, so each dot takes its predecessor's place before that
        // one moves. The other way round, all active dots would land on the same spot.
        for (std::size_t i = n; i-- > 1;) {
            UIRect* dot = sprites[i].get();
            UIRect* before = sprites[i - 1].get();
            if (dot && before && dot->gameObject().activeSelf()) PlaceAt(*dot, ScreenPosition(*before));
        }
        if (n > 0)
            if (UIRect* head = sprites[0].get()) {
                Vector3 p = Input::PointerPosition();
                PlaceAt(*head, {p.x, p.y});
            }
        ++index;
    } else if (Input::PointerUp()) {
        // Starting again from 0 lets the next touch grow its trail from the head.
        index = 0;
        Disable();
    }
}

// --- billboards, the referee, rising and short-lived things

void FaceCamera::OnTick() {
    if (!Engine::Current().drawn()) return;  // a turn that only shows
    Camera* cam = Camera::Main();
    if (!cam) return;
    Transform& t = transform();
    // The point aimed at lies as far beyond the camera as the camera is from the object, so the
    // direction is straight at the camera.
    t.LookAt(cam->transform().position() * 2.f - t.position());
}

void RotateReferee::LookAtBall() {
    if (!Engine::Current().drawn()) return;  // a turn that only shows
    Ball* watched = nullptr;
    Engine::Current().ForEachObjectOfType<Ball>([&watched](Ball* b) {
        if (!b->inactive) watched = b;
        return true;
    });
    if (!watched) return;
    Transform& t = transform();
    Vector3 p = watched->transform().position();
    // Aiming at the referee's own height keeps the turn level, however high the ball flies.
    t.LookAt({p.x, t.position().y, p.z});
}

void MoveUp::OnTick() {
    Transform& t = transform();
    t.Translate(t.up() * (speed * Time::deltaTime()));
}

void GroundMark::OnFirstRun() {
    Transform& t = transform();
    Vector3 p = t.position();
    // The height replaces y rather than adding to it, so a landing at y -0.2 ends at 0.01 by
    // default.
    t.SetPosition({p.x, height, p.z});
}

void Lifetime::OnFirstRun() { Destroy(&gameObject(), lifetime); }

void RandomPitch::Set() {
    // Looked up on first use and then kept; while none is found, each call tries again.
    if (!source) source = GetComponent<AudioSource>();
    if (AudioSource* s = source.get()) s->SetPitch(Random::Range(min, max));
}

}  // namespace match
