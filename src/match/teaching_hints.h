// The first matches teach the controls in the match's own UI: while the player
// is to serve, how and when to swipe; while the opponent's ball comes, that the
// swipe goes when the ring at the player's feet lights up, with a marker for as
// long as the ball can be struck. Each stops once the player has done it twice
// (served, or returned the ball), counted in the preference store, so it never
// shows again after that, in this match or the next.
#pragma once

#include "match/player.h"
#include "platform/core/engine.h"

namespace match {

class TeachingHints : public eng::Component {
    ENG_COMPONENT(TeachingHints)
public:
    static constexpr const char* kServesKey = "Hint serves";
    static constexpr const char* kReturnsKey = "Hint returns";
    static constexpr int kTimesToLearn = 2;

    eng::Ref<eng::SceneObject> serveHint;     // shown while the player is to serve
    eng::Ref<eng::SceneObject> returnHint;    // shown while the opponent's ball comes
    eng::Ref<eng::SceneObject> strikeMarker;  // shown while that ball can be struck

    void Fields(eng::FieldVisitor& f) override;
    void OnFirstRun() override;
    void OnTick() override;

    // Whether each hint is still to be taught on this install.
    static bool ServeToLearn();
    static bool ReturnToLearn();

private:
    eng::Ref<Player> player_;
    eng::Ref<Ball> ball_;  // the ball last seen
    bool ballWasPlayers_ = false;
    bool barWasUp_ = false;
};

}  // namespace match
