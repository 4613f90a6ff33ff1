#include "platform/kinds/animator.h"

#include <algorithm>
#include <cmath>

#include "platform/core/engine.h"
#include "platform/base/log.h"
#include "platform/kinds/presentation.h"
#include "platform/core/registry.h"
#include "platform/core/scene_data.h"

namespace eng {

const char* AnimatorParameterTypeName(AnimatorParameterType t) {
    switch (t) {
        case AnimatorParameterType::Bool: return "bool";
        case AnimatorParameterType::Int: return "int";
        case AnimatorParameterType::Float: return "float";
        case AnimatorParameterType::Trigger: return "trigger";
    }
    return "?";
}

namespace {

// How the four kinds look in data: a list each, with the default beside the name.
template <class T>
struct Named {
    std::string name;
    T value{};
    void Fields(FieldVisitor& f) {
        f("name", name);
        f("value", value);
    }
};

}  // namespace

// --- the controller

void AnimatorController::Fields(FieldVisitor& f) {
    std::vector<Named<bool>> bools;
    std::vector<Named<int>> ints;
    std::vector<Named<float>> floats;
    std::vector<std::string> triggers;
    for (const AnimatorParameter& p : parameters_) {
        switch (p.type) {
            case AnimatorParameterType::Bool: bools.push_back({p.name, p.defaultBool}); break;
            case AnimatorParameterType::Int: ints.push_back({p.name, p.defaultInt}); break;
            case AnimatorParameterType::Float: floats.push_back({p.name, p.defaultFloat}); break;
            case AnimatorParameterType::Trigger: triggers.push_back(p.name); break;
        }
    }
    f("bools", bools);
    f("ints", ints);
    f("floats", floats);
    f("triggers", triggers);
    f("states", states_);
    f("shownBy", shownBy);

    const std::string who = "controller \"" + resourcePath() + "\": ";
    std::vector<AnimatorParameter> rebuilt;
    auto add = [&](AnimatorParameter p) {
        if (p.name.empty()) throw LoadError(who + "a parameter has no name");
        for (const AnimatorParameter& q : rebuilt)
            if (q.name == p.name) throw LoadError(who + "parameter \"" + p.name + "\" is listed twice");
        rebuilt.push_back(std::move(p));
    };
    for (auto& b : bools) add({b.name, AnimatorParameterType::Bool, b.value, 0, 0.f});
    for (auto& i : ints) add({i.name, AnimatorParameterType::Int, false, i.value, 0.f});
    for (auto& x : floats) {
        if (!std::isfinite(x.value)) throw LoadError(who + "parameter \"" + x.name + "\" has no finite default");
        add({x.name, AnimatorParameterType::Float, false, 0, x.value});
    }
    for (auto& t : triggers) add({t, AnimatorParameterType::Trigger, false, 0, 0.f});

    for (std::size_t i = 0; i < states_.size(); ++i) {
        const State& s = states_[i];
        if (s.name.empty()) throw LoadError(who + "state " + std::to_string(i) + " has no name");
        for (std::size_t j = 0; j < i; ++j)
            if (states_[j].name == s.name) throw LoadError(who + "state \"" + s.name + "\" is listed twice");
        if (!(s.length > 0.f) || !std::isfinite(s.length))
            throw LoadError(who + "state \"" + s.name + "\" needs a length above 0");
        if (!s.trigger.empty()) {
            bool found = false;
            for (const AnimatorParameter& p : rebuilt)
                found = found || (p.name == s.trigger && p.type == AnimatorParameterType::Trigger);
            if (!found)
                throw LoadError(who + "state \"" + s.name + "\" waits for \"" + s.trigger +
                                "\", which is not a trigger");
        }
        if (!s.whenInt.empty()) {
            bool found = false;
            for (const AnimatorParameter& p : rebuilt)
                found = found || (p.name == s.whenInt && p.type == AnimatorParameterType::Int);
            if (!found)
                throw LoadError(who + "state \"" + s.name + "\" waits for \"" + s.whenInt + "\", which is not an int");
        }
    }
    if (!shownBy.empty()) {
        bool found = false;
        for (const AnimatorParameter& p : rebuilt)
            found = found || (p.name == shownBy && p.type == AnimatorParameterType::Bool);
        if (!found) throw LoadError(who + "\"shownBy\" names \"" + shownBy + "\", which is not a bool");
    }
    parameters_ = std::move(rebuilt);
    ++revision_;
}

const AnimatorParameter* AnimatorController::Find(std::string_view name) const {
    for (const AnimatorParameter& p : parameters_)
        if (p.name == name) return &p;
    return nullptr;
}

bool AnimatorController::AddParameter(AnimatorParameter p) {
    if (p.name.empty() || Find(p.name)) return false;
    parameters_.push_back(std::move(p));
    ++revision_;
    return true;
}

void AnimatorController::AddState(State s) {
    states_.push_back(std::move(s));
    ++revision_;
}

// --- sleeping animators

// The animators away from the late pass, and the frame times of the passes since the
// oldest of them went, which they catch up on.
class AnimatorSleep final : public EngineExtension {
public:
    explicit AnimatorSleep(Engine& engine) : engine_(engine) {}

    void BeforeFrame() override {
        if (asleep_.empty()) return;
        if (times_.size() >= kKeep) {
            // Bring everyone up to date now rather than keep the times any longer.
            for (Animator* a : asleep_) a->CatchUpNow();
            Restart();
        }
        // This frame's late pass, still to come, runs on this frame's times.
        const TimeState& t = engine_.time();
        times_.push_back({t.deltaTime, t.unscaledDeltaTime});
    }

    void Add(Animator* a) {
        if (asleep_.empty()) Restart();
        a->sleepIndex_ = asleep_.size();
        asleep_.push_back(a);
    }
    void Remove(const Animator* a) {
        std::size_t i = a->sleepIndex_;
        if (i >= asleep_.size() || asleep_[i] != a) return;
        asleep_[i] = asleep_.back();
        asleep_[i]->sleepIndex_ = i;
        asleep_.pop_back();
    }
    // The scaled and unscaled frame time of a late pass since the sleepers went.
    const std::pair<float, float>& Times(std::uint64_t pass) const { return times_[pass - base_]; }

private:
    static constexpr std::size_t kKeep = 4096;
    void Restart() {
        times_.clear();
        base_ = engine_.time().lateFrames + 1;
    }
    Engine& engine_;
    std::vector<Animator*> asleep_;
    std::vector<std::pair<float, float>> times_;
    std::uint64_t base_ = 0;  // the late pass times_[0] belongs to
};

bool Animator::Idle() const {
    if (!active_ || anyHeld_ || anyTrigger_) return false;
    // A controller without states (a panel's, the ball's) only ever consumes triggers:
    // with none set its tick does nothing at all.
    const auto& states = active_->states();
    return state_ >= states.size() || states[state_].loop;
}

bool Animator::TriggerEntersAState() const {
    for (const Value& v : values_)
        if (v.type == AnimatorParameterType::Trigger && v.triggerSet)
            for (const AnimatorController::State& st : active_->states())
                if (st.trigger == v.name) return true;
    return false;
}

void Animator::Sleep() {
    Engine& e = Engine::Current();
    AnimatorSleep& s = e.extension<AnimatorSleep>();
    s.Add(this);
    sleep_ = &s;
    nextLate_ = e.time().lateFrames + 1;
    WatchActivity(true);
    e.SleepLate(this);
}

void Animator::CatchUp(std::uint64_t throughPass) const {
    if (!sleep_) return;
    // Exactly the ticks it slept through: an idle loop only runs its clock.
    for (std::uint64_t pass = nextLate_; pass <= throughPass; ++pass) {
        const auto& states = active_->states();
        if (state_ >= states.size() || !states[state_].loop) break;
        const auto& [scaled, unscaled] = sleep_->Times(pass);
        float dt = (unscaledTime ? unscaled : scaled) * speed;
        if (!std::isfinite(dt)) dt = 0.f;
        stateTime_ += dt;
        stateTime_ = mathf::Repeat(stateTime_, states[state_].length);
    }
    if (throughPass + 1 > nextLate_) nextLate_ = throughPass + 1;
    if (tickedLate_ == ~std::uint64_t{0} || throughPass > tickedLate_) tickedLate_ = throughPass;
}

// Up to date through the late passes begun so far.
void Animator::CatchUpNow() const { CatchUp(Engine::Current().time().lateFrames); }

// Its clock is no longer behind.
void Animator::Leave() const {
    if (!sleep_) return;
    sleep_->Remove(this);
    sleep_ = nullptr;
    const_cast<Animator*>(this)->WatchActivity(false);
}

void Animator::Wake() const {
    if (!sleep_) return;
    CatchUpNow();
    Leave();
    Engine::Current().WakeLate(const_cast<Animator*>(this));
}

void Animator::OnActivityChanging() { Wake(); }

// Nobody reads a destroyed animator: it goes without catching up.
void Animator::OnDestroy() { Leave(); }

Animator::~Animator() {
    if (sleep_) sleep_->Remove(this);
}

// --- the animator

void Animator::SetController(AnimatorController* c) {
    Wake();
    controller = c;
    Reset();  // even when the same controller is given again
}

void Animator::Sync() const {
    if (active_ == controller && (!controller || controller->revision() == revision_)) return;
    Reset();
}

void Animator::Reset() const {
    Wake();  // its state starts again, and may be one with work in it
    active_ = controller;
    revision_ = controller ? controller->revision() : 0;
    values_.clear();
    if (controller)
        for (const AnimatorParameter& p : controller->parameters())
            values_.push_back({p.name, p.type, p.defaultBool, p.defaultInt, p.defaultFloat, false, 0});
    holdValue_.clear();
    anyHeld_ = false;
    if (controller)
        for (const AnimatorController::State& s : controller->states()) {
            int at = -1;
            if (!s.whenInt.empty())
                for (std::size_t i = 0; i < values_.size(); ++i)
                    if (values_[i].name == s.whenInt && values_[i].type == AnimatorParameterType::Int) {
                        at = static_cast<int>(i);
                        break;
                    }
            holdValue_.push_back(at);
            anyHeld_ = anyHeld_ || !s.whenInt.empty();
        }
    state_ = 0;
    stateTime_ = 0.f;
}

Animator::Value* Animator::Lookup(std::string_view name, AnimatorParameterType type) const {
    Sync();
    // Game code asks for the same few parameters every frame: the last one found first.
    if (lastFound_ < values_.size() && values_[lastFound_].name == name && values_[lastFound_].type == type)
        return &values_[lastFound_];
    for (Value& v : values_) {
        if (v.name != name) continue;
        lastFound_ = static_cast<std::size_t>(&v - values_.data());
        if (v.type == type) return &v;
        Log::Warning("Animator on \"" + gameObject().Path() + "\": parameter \"" + std::string(name) +
                     "\" is of type " + AnimatorParameterTypeName(v.type) + ", not " + AnimatorParameterTypeName(type));
        return nullptr;
    }
    std::string where = controller ? "controller \"" + controller->resourcePath() + "\"" : std::string("no controller");
    Log::Warning("Animator on \"" + gameObject().Path() + "\": parameter \"" + std::string(name) +
                 "\" does not exist (" + where + ")");
    return nullptr;
}

void Animator::SetBool(std::string_view name, bool value) {
    if (Value* v = Lookup(name, AnimatorParameterType::Bool)) v->b = value;
}
bool Animator::GetBool(std::string_view name) const {
    const Value* v = Lookup(name, AnimatorParameterType::Bool);
    return v && v->b;
}
void Animator::SetInteger(std::string_view name, int value) {
    if (Value* v = Lookup(name, AnimatorParameterType::Int)) v->i = value;
}
int Animator::GetInteger(std::string_view name) const {
    const Value* v = Lookup(name, AnimatorParameterType::Int);
    return v ? v->i : 0;
}
void Animator::SetFloat(std::string_view name, float value) {
    if (Value* v = Lookup(name, AnimatorParameterType::Float)) v->f = value;
}
float Animator::GetFloat(std::string_view name) const {
    const Value* v = Lookup(name, AnimatorParameterType::Float);
    return v ? v->f : 0.f;
}
void Animator::SetTrigger(std::string_view name) {
    if (Value* v = Lookup(name, AnimatorParameterType::Trigger)) {
        // Back into the late pass, which consumes it. The clock stays behind until the
        // tick: a trigger that enters a state starts the clock again, so it may never
        // need catching up.
        if (sleepingLate_) Engine::Current().WakeLate(this);
        v->triggerSet = true;
        anyTrigger_ = true;
    }
}
void Animator::ResetTrigger(std::string_view name) {
    if (Value* v = Lookup(name, AnimatorParameterType::Trigger)) v->triggerSet = false;
}
bool Animator::GetTrigger(std::string_view name) const {
    const Value* v = Lookup(name, AnimatorParameterType::Trigger);
    return v && v->triggerSet;
}

bool Animator::HasParameter(std::string_view name) const {
    Sync();
    for (const Value& v : values_)
        if (v.name == name) return true;
    return false;
}

int Animator::TriggerCount(std::string_view name) const {
    Sync();
    for (const Value& v : values_)
        if (v.name == name && v.type == AnimatorParameterType::Trigger) return v.fired;
    return 0;
}

const std::string& Animator::currentState() const {
    static const std::string none;
    CatchUpNow();
    Sync();
    if (!active_ || state_ >= active_->states().size()) return none;
    return active_->states()[state_].name;
}

float Animator::stateTime() const {
    CatchUpNow();
    Sync();
    return stateTime_;
}

void Animator::EnterState(std::size_t index) const {
    state_ = index;
    stateTime_ = 0.f;
}

void Animator::OnLateTick() {
    const TimeState& t = Engine::Current().time();
    if (tickedLate_ == t.lateFrames) return;  // caught up through this pass already
    if (sleep_) {
        // Woken by a trigger, its clock still behind: brought up to this pass, unless
        // the trigger enters a state, which starts the clock again.
        if (!TriggerEntersAState()) CatchUp(t.lateFrames - 1);
        Leave();
    }
    tickedLate_ = t.lateFrames;
    Sync();
    if (!active_) return;
    float dt = (unscaledTime ? t.unscaledDeltaTime : t.deltaTime) * speed;
    if (!std::isfinite(dt)) dt = 0.f;

    const auto& states = active_->states();
    // States held by an int parameter: leave one whose value changed, enter the first that holds.
    // The parameter of each state was looked up by name when the values were built.
    auto holds = [&](std::size_t i) {
        int at = holdValue_[i];
        return at >= 0 && values_[static_cast<std::size_t>(at)].i == states[i].equals;
    };
    // Most controllers (the crowd's among them) have no such state: nothing to look at.
    if (anyHeld_) {
        if (state_ != 0 && state_ < states.size() && !states[state_].whenInt.empty() && !holds(state_))
            EnterState(0);
        if (state_ >= states.size() || states[state_].whenInt.empty())
            for (std::size_t i = 0; i < states.size(); ++i)
                if (i != state_ && holds(i)) {
                    EnterState(i);
                    break;
                }
    }
    if (state_ < states.size()) {
        const AnimatorController::State& s = states[state_];
        stateTime_ += dt;
        if (s.loop) {
            stateTime_ = mathf::Repeat(stateTime_, s.length);
        } else if (stateTime_ >= s.length) {
            // A one-off state goes back to the first; the first holds on its last moment.
            if (state_ != 0)
                EnterState(0);
            else
                stateTime_ = s.length;
        } else if (stateTime_ < 0.f) {
            stateTime_ = 0.f;
        }
    }

    // Every set trigger is consumed here, whether or not a state waits for it.
    if (!anyTrigger_) {
        if (Idle()) Sleep();
        return;
    }
    anyTrigger_ = false;
    for (Value& v : values_) {
        if (v.type != AnimatorParameterType::Trigger || !v.triggerSet) continue;
        v.triggerSet = false;
        ++v.fired;
        for (std::size_t i = 0; i < states.size(); ++i)
            if (states[i].trigger == v.name) EnterState(i);
    }
}

// --- legacy animation

void LegacyAnimation::Play() {
    playing_ = true;
    time_ = 0.f;
    ++plays_;
    Engine* e = Engine::CurrentOrNull();
    startedFrame_ = e ? e->time().frameCount : -1;
}

void LegacyAnimation::Stop() {
    playing_ = false;
    time_ = 0.f;
}

void LegacyAnimation::OnTick() {
    if (!playing_) return;
    const TimeState& t = Engine::Current().time();
    if (startedFrame_ == t.frameCount) return;
    float dt = unscaledTime ? t.unscaledDeltaTime : t.deltaTime;
    if (!std::isfinite(dt)) return;
    time_ += dt;
    if (time_ < length) return;
    if (loop && length > 0.f) {
        time_ = mathf::Repeat(time_, length);
    } else {
        time_ = std::max(length, 0.f);
        playing_ = false;
    }
}

bool Animator::Shown() const {
    if (!controller || controller->shownBy.empty()) return true;
    Sync();
    for (const Value& v : values_)
        if (v.name == controller->shownBy && v.type == AnimatorParameterType::Bool) return v.b;
    return true;
}

void RegisterAnimatorComponents(ComponentRegistry& r) {
    r.RegisterAsset<AnimatorController>();
    RegisterPresentation(r);
    r.Register<Animator>();
    r.Register<LegacyAnimation>();
}

}  // namespace eng
