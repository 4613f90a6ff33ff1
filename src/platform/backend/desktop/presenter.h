// What the animators' parameters look like on screen. The engine's animators
// hold parameters and a state clock but no poses; the desktop front end turns
// them into small procedural motions and visibility, the way the scenes'
// animation clips would. The game names the parameters in its "Presentation"
// resource (platform/presentation.h): a character's running bool, side and
// swings; a spectator's cheer and despair; notices, popups, fade-outs and
// fades through black (a scene that loads while the last one's fade is black
// starts at its own fade's black middle, so one scene fades into the next). A controller's "shownBy" bool fades and
// scales its object in while true and hides it while false (the UI model lets taps through a hidden panel on its own).
// The results scene's dancers: states "Dance 1" .. "Dance 7" are seven different dances on the state's clock. Any other
// trigger: a short scale pop. "A moment" is the length of the state the trigger enters, when the controller has one.
// Poses only change how things are drawn: the presenter reads the game's state and never changes it.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/kinds/animator.h"
#include "platform/base/math.h"
#include "platform/kinds/presentation.h"

namespace eng::desktop {

struct Pose {
    Vector3 offset;        // added to the local position, in the parent's space
    Vector3 euler;         // degrees, applied after the local rotation
    float scale = 1.f;     // times the local scale
    float alpha = 1.f;     // for the object and everything below it
    bool hidden = false;   // nothing of the subtree is drawn
    float overlay = 0.f;   // alpha of a black fade over the object's UI rectangle
};

class Presenter {
public:
    // How long a notice or popup stays up when its controller gives no state
    // length, how long "Hide" takes, and the fade of the "Show" bool.
    static constexpr float kNoticeSeconds = 1.8f;
    static constexpr float kPopupSeconds = 1.2f;
    static constexpr float kHideSeconds = 0.4f;
    static constexpr float kShowFadeSeconds = 0.2f;
    // A fade through black: to black over the first half (the scene loads
    // there), back over the second, when the next scene first shows.
    static constexpr float kFadeSeconds = 0.5f;

    // `names` defaults to the current engine's "Presentation" resource.
    void Update(const std::vector<Animator*>& animators, float scaledDt, float realDt,
                const Presentation* names = nullptr);
    // nullptr when the object is drawn as it is.
    const Pose* PoseOf(const SceneObject& o) const;

private:
    struct Effect {
        std::string trigger;
        int count = 0;
        float since = 1e9f;  // seconds since it last fired
    };
    struct Entry {
        bool seen = false;
        bool character = false, spectator = false;
        float phase = 0.f, bob = 0.f, lean = 0.f;
        float shown = 0.f;  // 0..1, the "shownBy" fade
        std::vector<Effect> effects;
        Pose pose;
    };
    static std::uint64_t Key(const SceneObject& o);
    struct Step;  // one animator's frame, as Animate's steps share it
    void Animate(Entry& e, const Animator& a, const Presentation& names, float scaledDt, float realDt);

    std::unordered_map<std::uint64_t, Entry> entries_;
    double clock_ = 0.0;       // real seconds of updates
    double lastBlack_ = -1e9;  // when a fade last stood (nearly) black
};

}  // namespace eng::desktop
