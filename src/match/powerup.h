// Power-ups over the court: the spawner that places one now and then, and the
// power-up that turns the player's next ball through it into a fire ball.
#pragma once

#include "platform/core/engine.h"
#include "platform/kinds/physics.h"

namespace match {

class Player;

class PowerupBallSpawner : public eng::Component {
    ENG_COMPONENT(PowerupBallSpawner)
public:
    eng::Template powerup;
    float range = 1.f;  // half-width of the strip along x
    int chance = 4;     // one roll in `chance` places a power-up
    eng::Ref<eng::SceneObject> ball;  // the power-up on the court, if any
    void Fields(eng::FieldVisitor& f) override {
        f("powerup", powerup);
        f("range", range);
        f("chance", chance);
    }
    void RandomSpawn();
};

class PowerupBall : public eng::Component {
    ENG_COMPONENT(PowerupBall)
public:
    eng::Ref<Player> player;
    eng::Ref<PowerupBallSpawner> spawner;
    void OnFirstRun() override;
    void OnTriggerEntry(eng::Collider& other) override;
    void SetSpawner(PowerupBallSpawner* s) { spawner = s; }
};

}  // namespace match
