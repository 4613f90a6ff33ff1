// The ball, and the court and net volumes it reports to.
// The court runs along z with the player's side at the lower z.
#pragma once

#include "platform/kinds/animator.h"
#include "platform/core/engine.h"
#include "platform/kinds/physics.h"
#include "platform/kinds/render.h"

namespace match {

class GameManager;
class Player;
class PowerupBallSpawner;

class Ball : public eng::Component {
    ENG_COMPONENT(Ball)
public:
    // The far out line of the player's strokes. The court runs from the player's
    // end at +z to the opponent's at -z, so that, seen from behind the player,
    // -x is on the screen's right (where a swipe to the right aims).
    static constexpr float kFarLine = -3.75f;

    eng::Ref<eng::Rigidbody> rb;
    eng::Template ballEffect;       // bounce mark
    float offset = 0.1f;            // centre down to the lowest point
    eng::Ref<eng::Animator> circle;  // bool "Paused"
    eng::Ref<eng::SceneObject> flames;
    eng::Material* flameMat = nullptr;
    eng::Ref<eng::Animator> anim;  // trigger "Grow"
    eng::Template brokenFloor;      // crater of a fire ball
    eng::Template wrongSideEffect;  // mark of an out ball
    bool inactive = false;
    bool playerHit = false;

    void Fields(eng::FieldVisitor& f) override;
    void OnFirstRun() override;
    void OnTick() override;
    void OnContact(const eng::Contact& c) override;

    void Out();
    void Flames();
    void SetLastHit(bool player) { playerHit = player; }
    bool GetLastHit() const { return playerHit; }
    bool burning() const;
    // Whether its top could still rise to `height`, going by its height and upward or
    // downward speed alone (a bounce gives back no more than the fall took).
    bool CanReach(float height) const;

private:
    eng::Vector3 Below(float depth) const;
};

class CourtTrigger : public eng::Component {
    ENG_COMPONENT(CourtTrigger)
public:
    eng::Ref<GameManager> manager;
    bool net = false;
    void Fields(eng::FieldVisitor& f) override;
    void OnTriggerEntry(eng::Collider& other) override;
};

}  // namespace match
