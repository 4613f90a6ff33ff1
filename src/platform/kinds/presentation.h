// How the game's animator parameters are shown by a front end that draws them
// (the window's presenter), and which control its pause keys press: names the
// game chooses, kept in the data asset "Presentation" rather than in the front end.
//
//   {"asset": "Presentation", "fields": {"moving": "Moving", "side": "Right",
//    "swing": "Hit right", "serve": "Serve", "powerServe": "Power serve",
//    "cheer": "Cheer", "sad": "Sad", "notice": "Show", "hide": "Hide",
//    "fadeOut": "Fade", "popup": "Play", "popupHiddenState": "Hidden",
//    "fade": "transition", "danceStatePrefix": "Dance ", "idleState": "Idle",
//    "pauseControl": "Pause"}}
//
// An empty name turns that presentation off.
#pragma once

#include <string>

#include "platform/core/fields.h"

namespace eng {

class Engine;

class Presentation : public Asset {
    ENG_ASSET(Presentation)
public:
    // A character: bool `moving` bobs and leans (bool `side` picks the side),
    // triggers `swing`, `serve` and `powerServe` swing and hop.
    std::string moving, side, swing, serve, powerServe;
    // A spectator: triggers `cheer` (jumps for joy) and `sad` (slumps).
    std::string cheer, sad;
    // Anything else: trigger `notice` shows it for a moment, `hide` and `fadeOut`
    // fade it out for good, `popup` shows it for a moment when the controller's
    // first state is `popupHiddenState` (a scale pop otherwise), `fade` fades
    // through black over its rectangle; any other trigger pops.
    std::string notice, hide, fadeOut, popup, popupHiddenState, fade;
    // The results scene's dancers: states `danceStatePrefix` followed by 1..9 are
    // that many different dances; an `idleState` sways a little.
    std::string danceStatePrefix, idleState;
    // What the window's P and Escape keys call: a button's click entry or a
    // component's operation by this name.
    std::string pauseControl;

    void Fields(FieldVisitor& f) override;

    // The engine's "Presentation" resource, loaded once; nullptr (and one
    // warning) when the game has none.
    static const Presentation* Of(Engine& engine);
};

class ComponentRegistry;
void RegisterPresentation(ComponentRegistry& r);

}  // namespace eng
