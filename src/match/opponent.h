// The AI opponent. The links other match components use are declared here; its
// movement, returns and serve live in opponent.cpp.
#pragma once

#include "platform/animator.h"
#include "platform/engine.h"

namespace match {

class Opponent : public eng::Component {
    ENG_COMPONENT(Opponent)
public:
    eng::Ref<eng::Transform> ball;  // the ball in play
    eng::Vector3 target;
    eng::Ref<eng::Animator> anim;  // trigger "Serve"
    eng::Ref<eng::Transform> player, lookAt;

    void Fields(eng::FieldVisitor& f) override;

    void SetTarget(eng::Vector3 pos) { target = pos; }
    // Strikes the ball in play; the serve passes noFlame and its spawn point.
    void HitBall(bool noFlame, eng::Ref<eng::Transform> spawnPosition);
    // The hit cool-down; started on whoever asks for it.
    eng::Routine JustHit();
    bool coolingDown() const { return coolingDown_; }

private:
    bool coolingDown_ = false;
};

}  // namespace match
