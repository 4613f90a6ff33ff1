// The ball, the court and net volumes, power-ups, bonus targets, and random pushes.
// The court runs along z with the player's side at the lower z.
#pragma once

#include "platform/animator.h"
#include "platform/engine.h"
#include "platform/physics.h"
#include "platform/render.h"

namespace match {

class GameManager;
class Player;
class PowerupBallSpawner;

class Ball : public eng::Component {
    ENG_COMPONENT(Ball)
public:
    // The far out line of the player's strokes.
    static constexpr float kFarLine = 3.75f;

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

class Target : public eng::Component {
    ENG_COMPONENT(Target)
public:
    eng::Template brokenTarget;
    eng::Ref<eng::Animator> anim;  // trigger "Hit"
    void Fields(eng::FieldVisitor& f) override {
        f("brokenTarget", brokenTarget);
        f("anim", anim);
    }
    void Hit();
};

class RandomForce : public eng::Component {
    ENG_COMPONENT(RandomForce)
public:
    float force = 1.f;
    void Fields(eng::FieldVisitor& f) override { f("force", force); }
    void OnFirstRun() override;
    static float GetRandom();
};

}  // namespace match
