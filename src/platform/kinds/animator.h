// Animators: a controller asset that names the parameters it offers, the animator
// component that holds their values, and the legacy single-clip animation player.
//
// Controller data ("Animators/Player.json"):
//   {"asset": "AnimatorController", "fields": {
//      "bools": [{"name": "Moving", "value": false}],
//      "ints": [{"name": "Type", "value": 0}],
//      "floats": [{"name": "CheeringType", "value": 0}],
//      "triggers": ["Hit right", "Serve"],
//      "states": [{"name": "Idle", "loop": true}, {"name": "Hit", "trigger": "Hit right", "length": 0.5},
//                 {"name": "Dance 2", "whenInt": "Type", "equals": 2, "loop": true}]}}
//
// A controller may name a bool that shows its object ("shownBy": "Show"), as a
// panel's clip would: while it is false the object and everything below it is
// hidden, in the window and in the UI model alike (a hidden panel takes no taps).
//
// There is no pose animation here: states only give the desktop front end a
// name and a clock to animate by.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/core/fields.h"
#include "platform/core/object.h"

namespace eng {

enum class AnimatorParameterType { Bool, Int, Float, Trigger };
const char* AnimatorParameterTypeName(AnimatorParameterType t);

struct AnimatorParameter {
    std::string name;
    AnimatorParameterType type = AnimatorParameterType::Bool;
    bool defaultBool = false;
    int defaultInt = 0;
    float defaultFloat = 0.f;
};

class AnimatorController : public Asset {
    ENG_ASSET(AnimatorController)
public:
    // The first state is where an animator starts and where a finished one-off state returns.
    struct State {
        std::string name;
        std::string trigger;  // entered when this trigger is consumed; "" for none
        float length = 1.f;   // seconds at speed 1
        bool loop = false;
        // Held while the int parameter `whenInt` equals `equals` ("" for none): entered
        // when it comes to hold, left for the first state when it stops.
        std::string whenInt;
        int equals = 0;
        void Fields(FieldVisitor& f) {
            f("name", name);
            f("trigger", trigger);
            f("length", length);
            f("loop", loop);
            f("whenInt", whenInt);
            f("equals", equals);
        }
    };

    // The bool parameter that shows the object; "" for always shown.
    std::string shownBy;

    // Names must be unique across all four kinds; a bad list fails the load.
    void Fields(FieldVisitor& f) override;

    const std::vector<AnimatorParameter>& parameters() const { return parameters_; }
    const std::vector<State>& states() const { return states_; }
    const AnimatorParameter* Find(std::string_view name) const;

    // For controllers made in code; false (and nothing added) on a name already taken.
    bool AddParameter(AnimatorParameter p);
    void AddState(State s);
    // Goes up on every change, so animators using this controller pick it up.
    unsigned revision() const { return revision_; }

private:
    std::vector<AnimatorParameter> parameters_;
    std::vector<State> states_;
    unsigned revision_ = 0;
};

// Holds the parameter values of one animated object.
//
// Triggers stay set until the controller consumes them, which happens in the
// animator's own late tick: a trigger set at any point of a frame before that
// (first runs, ticks, routines, delayed calls) is consumed in the same frame and
// counted once in TriggerCount. An inactive or disabled animator consumes nothing,
// so its triggers wait for it.
//
// Setting or reading a parameter the controller lacks (or one of another kind)
// logs one warning naming the parameter and the object, and changes nothing.
// Assigning another controller, through SetController or the field, resets every
// parameter to the new controller's defaults.
//
// An animator idling in a looping state (or whose controller has no states) with no
// trigger set and no int-held state has nothing to decide, only a clock to run: it leaves the late pass and catches its
// clock up, tick by tick on the frame times it slept through, when it is read, given
// a trigger, or its activity changes. What it shows is the same as if it had ticked;
// `speed` and `unscaledTime` changed while it sleeps count from when it went to sleep.
// (A match seats a hundred or so of these in the crowd.)
class AnimatorSleep;
class Animator : public Component {
    ENG_COMPONENT(Animator)
public:
    AnimatorController* controller = nullptr;
    float speed = 1.f;          // playback speed of the states
    bool unscaledTime = false;  // keeps animating while the game is paused

    void Fields(FieldVisitor& f) override {
        f("controller", controller);
        f("speed", speed);
        f("unscaledTime", unscaledTime);
    }

    void SetController(AnimatorController* c);
    AnimatorController* runtimeController() const { return controller; }

    void SetBool(std::string_view name, bool value);
    bool GetBool(std::string_view name) const;
    void SetInteger(std::string_view name, int value);
    int GetInteger(std::string_view name) const;
    void SetFloat(std::string_view name, float value);
    float GetFloat(std::string_view name) const;
    void SetTrigger(std::string_view name);
    void ResetTrigger(std::string_view name);
    // Whether the trigger is set and not yet consumed.
    bool GetTrigger(std::string_view name) const;

    // False while the controller's "shownBy" bool is false; never warns.
    bool Shown() const;

    // For tests and tools; these never warn.
    bool HasParameter(std::string_view name) const;
    // Firings of the trigger consumed since the controller was assigned.
    int TriggerCount(std::string_view name) const;

    // The state the front end should show and how far into it the animator is.
    const std::string& currentState() const;
    float stateTime() const;

    void OnCreate() override { Sync(); }
    void OnLateTick() override;
    void OnDestroy() override;
    void OnActivityChanging() override;
    ~Animator() override;
    // Whether it is away from the late pass, for tests.
    bool asleep() const { return sleepingLate_; }

private:
    struct Value {
        std::string name;
        AnimatorParameterType type;
        bool b;
        int i;
        float f;
        bool triggerSet;
        int fired;
    };
    // Rebuilds the values when the controller was changed behind our back.
    void Sync() const;
    void Reset() const;
    Value* Lookup(std::string_view name, AnimatorParameterType type) const;
    void EnterState(std::size_t index) const;

    mutable const AnimatorController* active_ = nullptr;
    mutable unsigned revision_ = 0;
    mutable std::vector<Value> values_;
    mutable std::size_t lastFound_ = 0;  // index in values_ of the last parameter looked up
    // Per state: the index in values_ of the int parameter that holds it, or -1
    // (no `whenInt`, or no int parameter of that name). Rebuilt with the values.
    mutable std::vector<int> holdValue_;
    mutable bool anyHeld_ = false;  // some state of the controller waits on an int
    mutable std::size_t state_ = 0;
    mutable float stateTime_ = 0.f;
    bool anyTrigger_ = false;  // a trigger may be set: the tick looks for it

    // Sleeping (see above). While its clock is behind (asleep, or woken by a trigger and
    // not yet ticked) it is among the engine's sleepers: `nextLate_` is the first late
    // pass it has still to apply. `tickedLate_` is the last pass it applied.
    friend class AnimatorSleep;
    void Sleep();
    void CatchUp(std::uint64_t throughPass) const;
    void CatchUpNow() const;
    void Leave() const;
    void Wake() const;
    bool Idle() const;
    bool TriggerEntersAState() const;
    mutable std::uint64_t tickedLate_ = ~std::uint64_t{0};
    mutable std::uint64_t nextLate_ = 0;
    mutable AnimatorSleep* sleep_ = nullptr;
    mutable std::size_t sleepIndex_ = 0;
};

// Plays one clip from the start: the old single-clip animation player.
// The clock runs on scaled time unless `unscaledTime` is set; a Play() replays
// from 0 and the frame it is called in does not count.
class LegacyAnimation : public Component {
    ENG_COMPONENT(LegacyAnimation)
public:
    std::string clip;    // the default clip's name
    float length = 1.f;  // seconds
    bool loop = false;
    bool playAutomatically = true;
    bool unscaledTime = false;

    void Fields(FieldVisitor& f) override {
        f("clip", clip);
        f("length", length);
        f("loop", loop);
        f("playAutomatically", playAutomatically);
        f("unscaledTime", unscaledTime);
    }

    void Play();
    void Stop();
    bool IsPlaying() const { return playing_; }
    float time() const { return time_; }
    int playCount() const { return plays_; }

    void OnCreate() override {
        if (playAutomatically) Play();
    }
    void OnTick() override;

private:
    bool playing_ = false;
    float time_ = 0.f;
    long long startedFrame_ = -1;
    int plays_ = 0;
};

class ComponentRegistry;
void RegisterAnimatorComponents(ComponentRegistry& r);

}  // namespace eng
