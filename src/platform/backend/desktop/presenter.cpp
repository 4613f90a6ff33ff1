#include "platform/backend/desktop/presenter.h"

#include <algorithm>
#include <cmath>

#include "platform/core/engine.h"

namespace eng::desktop {
namespace {

// 0 at both ends, 1 in the middle of [0, length].
float Arch(float t, float length) {
    if (!(t >= 0.f) || t >= length) return 0.f;
    return std::sin(mathf::Pi * t / length);
}

float Approach(float v, float target, float maxStep) { return mathf::MoveTowards(v, target, maxStep); }

// The dances of the results scene, one per "Dance N" state; p runs 0..1 over the state.
void Dance(Pose& pose, int type, float p) {
    const float w = 2.f * mathf::Pi * p;
    switch (type) {
        case 1:  // hops on the spot
            pose.offset.y = 0.35f * std::abs(std::sin(w));
            break;
        case 2:  // a full turn
            pose.euler.y = 360.f * p;
            pose.offset.y = 0.05f * std::abs(std::sin(2.f * w));
            break;
        case 3:  // sways side to side
            pose.euler.z = 18.f * std::sin(w);
            pose.offset.x = 0.18f * std::sin(w);
            break;
        case 4:  // bows
            pose.euler.x = 35.f * std::max(0.f, std::sin(w));
            break;
        case 5:  // pumps up and down
            pose.scale = 1.f + 0.12f * std::sin(2.f * w);
            pose.offset.y = 0.1f * std::max(0.f, std::sin(2.f * w));
            break;
        case 6:  // twists quickly
            pose.euler.y = 40.f * std::sin(2.f * w);
            pose.euler.z = 8.f * std::sin(w);
            break;
        case 7:  // slides back and forth, leaning
            pose.offset.z = 0.3f * std::sin(w);
            pose.euler.x = -12.f * std::cos(w);
            break;
        default:
            break;
    }
}

}  // namespace

std::uint64_t Presenter::Key(const SceneObject& o) {
    return (static_cast<std::uint64_t>(o.HandleIndex()) << 32) | o.HandleGen();
}

const Pose* Presenter::PoseOf(const SceneObject& o) const {
    auto it = entries_.find(Key(o));
    return it == entries_.end() ? nullptr : &it->second.pose;
}

void Presenter::Update(const std::vector<Animator*>& animators, float scaledDt, float realDt,
                       const Presentation* names) {
    static const Presentation kNone;
    if (!names)
        if (Engine* engine = Engine::CurrentOrNull()) names = Presentation::Of(*engine);
    if (!names) names = &kNone;
    if (!std::isfinite(scaledDt) || scaledDt < 0.f) scaledDt = 0.f;
    if (!std::isfinite(realDt) || realDt < 0.f) realDt = 0.f;
    clock_ += realDt;
    for (auto& [k, e] : entries_) e.seen = false;
    for (Animator* a : animators) {
        if (!a || !a->IsActiveAndEnabled() || !a->controller) continue;
        Entry& e = entries_[Key(a->gameObject())];
        if (e.seen) continue;  // one animator per object drives its pose
        e.seen = true;
        Animate(e, *a, *names, scaledDt, realDt);
    }
    for (auto it = entries_.begin(); it != entries_.end();)
        it = it->second.seen ? std::next(it) : entries_.erase(it);
}

// One animator's frame, as the steps of Animate share it.
struct Presenter::Step {
    Presenter& self;
    Entry& e;
    const Animator& a;
    const AnimatorController& c;
    const Presentation& n;
    std::vector<const AnimatorParameter*> triggers;
    bool hiddenFirst = false;
    float bodyDt = 0.f, uiDt = 0.f;

    // Whether the controller has a trigger of that name.
    bool Has(const std::string& name) const {
        return !name.empty() && std::any_of(triggers.begin(), triggers.end(),
                                            [&](const AnimatorParameter* p) { return p->name == name; });
    }
    // The length of the state a trigger enters, or `fallback` when there is none.
    float LengthOf(const std::string& trigger, float fallback) const {
        for (const AnimatorController::State& st : c.states())
            if (st.trigger == trigger && st.length > 0.f && std::isfinite(st.length)) return st.length;
        return fallback;
    }
    // Seconds since the trigger last fired; "long ago" when it never did.
    float Since(const std::string& name) const {
        if (name.empty()) return 1e9f;
        for (const Effect& fx : e.effects)
            if (fx.trigger == name) return fx.since;
        return 1e9f;
    }
    // Up for `length` after the trigger: pops in over a quarter second, fades out over the last 0.3 s.
    static void Moment(Pose& pose, float t, float length) {
        if (t >= length) {
            pose.hidden = true;
            return;
        }
        pose.scale *= t < 0.25f ? 1.15f * t / 0.25f : 1.15f - 0.15f * mathf::Clamp01((t - 0.25f) / 0.15f);
        pose.alpha *= mathf::Clamp01((length - t) / 0.3f);
    }

    // What the controller animates: a character (it has the moving flag), a spectator
    // (it cheers or is sad), or a piece of UI; and its triggers.
    void Classify() {
        e.character = e.spectator = false;
        for (const AnimatorParameter& p : c.parameters()) {
            if (p.type == AnimatorParameterType::Bool && !n.moving.empty() && p.name == n.moving) e.character = true;
            if (p.type != AnimatorParameterType::Trigger) continue;
            if ((!n.cheer.empty() && p.name == n.cheer) || (!n.sad.empty() && p.name == n.sad)) e.spectator = true;
            triggers.push_back(&p);
        }
        hiddenFirst =
            !n.popupHiddenState.empty() && !c.states().empty() && c.states().front().name == n.popupHiddenState;
    }

    // People move on game time and freeze with a pause; UI moves on real time.
    void Clocks(float scaledDt, float realDt) {
        const float speed = std::isfinite(a.speed) ? std::max(a.speed, 0.f) : 1.f;
        bodyDt = (a.unscaledTime ? realDt : scaledDt) * speed;
        uiDt = realDt * speed;
    }

    // Trigger firings since the last frame restart their effect's clock.
    void CountTriggers() {
        const float dt = e.character || e.spectator ? bodyDt : uiDt;
        for (Effect& fx : e.effects) fx.since += dt;
        for (const AnimatorParameter* p : triggers) {
            auto fx =
                std::find_if(e.effects.begin(), e.effects.end(), [&](const Effect& f) { return f.trigger == p->name; });
            const int count = a.TriggerCount(p->name);
            if (fx == e.effects.end()) {
                // First sight (the object just appeared): a trigger whose state is
                // playing now fired a moment ago; older firings are history.
                float t = 1e9f;
                for (const AnimatorController::State& st : c.states())
                    if (st.trigger == p->name && a.currentState() == st.name) t = a.stateTime();
                // A scene that loads while the last one's fade is black comes in from that black.
                if (!n.fade.empty() && p->name == n.fade && self.clock_ - self.lastBlack_ < kFadeSeconds)
                    t = std::min(t, kFadeSeconds / 2);
                e.effects.push_back({p->name, count, t});
                continue;
            }
            if (count > fx->count) fx->since = 0.f;
            fx->count = count;
        }
    }

    // A dance state of the results scene ("Dance 1" .. "Dance 7"), or a quiet idle.
    void StatePose(Pose& pose) {
        const std::string& state = a.currentState();
        const std::string& dance = n.danceStatePrefix;
        if (!dance.empty() && state.size() == dance.size() + 1 && state.rfind(dance, 0) == 0 && state.back() >= '1' &&
            state.back() <= '9') {
            float length = 1.f;
            for (const AnimatorController::State& st : c.states())
                if (st.name == state && st.length > 0.f && std::isfinite(st.length)) length = st.length;
            Dance(pose, state.back() - '0', mathf::Clamp01(a.stateTime() / length));
        } else if (!n.idleState.empty() && state == n.idleState && !e.character && triggers.empty() &&
                   c.shownBy.empty()) {
            e.phase = std::fmod(e.phase + bodyDt * 2.5f, 2.f * mathf::Pi);
            pose.euler.z = 2.5f * std::sin(e.phase);
        }
    }

    // Running bobs and leans into the run; swings and serves turn and lift the body.
    void CharacterPose(Pose& pose) {
        const bool moving = a.GetBool(n.moving);
        const bool right = !n.side.empty() && a.HasParameter(n.side) && a.GetBool(n.side);
        if (moving) e.phase = std::fmod(e.phase + bodyDt * 14.f, 2.f * mathf::Pi);
        e.bob = Approach(e.bob, moving ? 1.f : 0.f, bodyDt * 6.f);
        e.lean = Approach(e.lean, moving ? (right ? -1.f : 1.f) : 0.f, bodyDt * 5.f);
        pose.offset.y = 0.07f * e.bob * std::abs(std::sin(e.phase));
        pose.euler.x = 6.f * e.bob;
        pose.euler.z = 9.f * e.lean;
        float hit = Arch(Since(n.swing), LengthOf(n.swing, 0.45f));
        float serve = Arch(Since(n.serve), LengthOf(n.serve, 0.6f));
        float power = Arch(Since(n.powerServe), LengthOf(n.powerServe, 0.7f));
        pose.euler.y += 75.f * hit + 45.f * serve + 65.f * power;
        pose.euler.x += 10.f * hit;
        pose.offset.y += 0.12f * serve + 0.25f * power;
    }

    // A cheer jumps, a groan slumps.
    void SpectatorPose(Pose& pose) const {
        float cheer = Since(n.cheer), cheerLength = LengthOf(n.cheer, 1.5f);
        if (cheer < cheerLength) pose.offset.y = 0.25f * std::abs(std::sin(2.f * mathf::Pi * cheer / 1.f));
        float sad = Since(n.sad);
        if (float k = Arch(sad, LengthOf(n.sad, 1.5f)); k > 0.f) {
            pose.euler.x = 20.f * k;
            pose.offset.y = -0.06f * k;
        }
    }

    // UI pops on its triggers, flashes on a fade, shows notices and popups for their
    // moment and fades out when hidden.
    void UiPose(Pose& pose) {
        for (const Effect& fx : e.effects) {
            if (fx.trigger == n.notice || fx.trigger == n.hide || fx.trigger == n.fadeOut || fx.trigger == n.fade)
                continue;
            if (fx.trigger == n.popup && hiddenFirst) continue;
            pose.scale *= 1.f + 0.25f * Arch(fx.since, 0.35f);
        }
        float t = Since(n.fade);
        const float half = kFadeSeconds / 2;
        if (t < kFadeSeconds) pose.overlay = t < half ? t / half : 1.f - (t - half) / half;
        if (pose.overlay > 0.75f) self.lastBlack_ = self.clock_;
        if (Has(n.notice)) Moment(pose, Since(n.notice), LengthOf(n.notice, kNoticeSeconds));
        if (Has(n.popup) && hiddenFirst) Moment(pose, Since(n.popup), LengthOf(n.popup, kPopupSeconds));
        for (const std::string* out : {&n.hide, &n.fadeOut}) {
            if (out->empty() || !Has(*out)) continue;
            float h = Since(*out), length = LengthOf(*out, kHideSeconds);
            if (h < 1e8f) {
                pose.alpha *= 1.f - mathf::Clamp01(h / length);
                pose.hidden = pose.hidden || h >= length;
            }
        }
    }

    // A panel shown by a flag fades and grows in, and out again.
    void ShowFade(Pose& pose) {
        if (c.shownBy.empty()) return;
        const bool show = a.Shown();
        e.shown = Approach(e.shown, show ? 1.f : 0.f, uiDt / kShowFadeSeconds);
        pose.alpha *= e.shown;
        pose.scale *= 0.85f + 0.15f * e.shown;
        pose.hidden = pose.hidden || e.shown <= 0.f;
    }
};

void Presenter::Animate(Entry& e, const Animator& a, const Presentation& n, float scaledDt, float realDt) {
    Step step{*this, e, a, *a.controller, n, {}};
    step.Classify();
    step.Clocks(scaledDt, realDt);
    step.CountTriggers();
    Pose pose;
    step.StatePose(pose);
    if (e.character)
        step.CharacterPose(pose);
    else if (e.spectator)
        step.SpectatorPose(pose);
    else
        step.UiPose(pose);
    step.ShowFade(pose);
    e.pose = pose;
}

}  // namespace eng::desktop
