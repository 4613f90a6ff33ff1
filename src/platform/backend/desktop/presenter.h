// What the animators' parameters look like on screen. The engine's animators
// hold parameters and a state clock but no poses; the desktop front end turns
// them into small procedural motions and visibility, the way the scenes'
// animation clips would. By parameter name:
//   - bool "Moving" (a character): bobs and leans while running ("Right" picks
//     the side), swings on "Hit right", hops into "Serve" and "Power serve";
//   - triggers "Cheer" / "Sad" (a spectator): jumps for joy, or slumps;
//   - bool "Show" or "Active" (panels, the range circle, the power bar): fades
//     and scales in while true, hidden while false; a panel's canvas group
//     takes pointer hits only while shown;
//   - trigger "Show" (notices): hidden but for a moment after it fires;
//   - trigger "Hide" or "Fade": fades out once fired and stays hidden;
//   - states "Dance 1" .. "Dance 7" (the results scene's dancers): seven
//     different dances on the state's clock; a plain "Idle" state sways a little;
//   - trigger "Play": a popup, hidden but for a moment after it fires, when the
//     controller's first state is named "Hidden"; a scale pop otherwise;
//   - trigger "transition": a quick fade through black over its rectangle;
//   - any other trigger: a short scale pop.
// "A moment" is the length of the state the trigger enters, when the
// controller has one. Poses only change how things are drawn, never the
// game's transforms.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/animator.h"
#include "platform/math.h"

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

    void Update(const std::vector<Animator*>& animators, float scaledDt, float realDt);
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
        float shown = 0.f;  // 0..1, the "Show" fade
        int groupBlocks = -1;  // the canvas group's own blocksRaycasts, -1 before first sight
        std::vector<Effect> effects;
        Pose pose;
    };
    static std::uint64_t Key(const SceneObject& o);
    void Animate(Entry& e, Animator& a, float scaledDt, float realDt);

    std::unordered_map<std::uint64_t, Entry> entries_;
};

}  // namespace eng::desktop
