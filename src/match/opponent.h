// The AI opponent: it runs to where the player aimed (or tracks the ball
// sideways), and returns every ball that flies into its trigger volume toward a
// random point at the player's depth, unless the ball is out of reach, burning,
// or it has just hit.
#pragma once

#include "platform/kinds/animator.h"
#include "platform/kinds/audio.h"
#include "platform/core/engine.h"
#include "platform/kinds/physics.h"
#include "platform/kinds/render.h"

namespace match {

class RandomPitch;

class Opponent : public eng::Component {
    ENG_COMPONENT(Opponent)
public:
    // Tuning, editor-set.
    float speed = 1.9f;
    float turnSpeed = 10.f;
    float force = 7.f;
    float upForce = 4.4f;
    float moveRange = 1.5f;  // returns aim at a random x within +-moveRange
    bool notRotating = false;
    bool followBall = false;

    // References.
    eng::Ref<eng::Animator> anim;  // bools "Moving", "Right"; triggers "Hit right", "Serve", "Point won", "Point lost"
    eng::Ref<eng::Transform> head, lookAt;
    eng::Ref<eng::ParticleSystem> moveParticles;
    eng::Ref<eng::ParticleSystem> hitFlash;  // burst where racket meets ball; may be none
    eng::Ref<eng::Transform> ball;  // the ball in play
    eng::Ref<eng::Animator> arrow;  // trigger "Play"
    eng::Ref<eng::Transform> player;
    eng::Ref<eng::Transform> servePoint;  // where a returned ball starts
    eng::Ref<eng::AudioSource> hitAudio;
    eng::Ref<RandomPitch> randomPitch;

    // Run-time state.
    eng::Vector3 target;
    bool moving = false;
    bool right = false;  // last ran toward +x
    float rotation = 0.f;
    bool justHit = false;  // the cool-down after a hit is running
    eng::Vector3 serveStart;

    static constexpr float kReach = 1.3f;     // farthest sideways gap still returned
    static constexpr double kCoolDown = 1.0;  // seconds after a hit in which balls are ignored

    void Fields(eng::FieldVisitor& f) override;
    void OnCreate() override;
    void OnFirstRun() override;
    void OnTick() override { Move(); }
    void OnLateTick() override;
    void OnTriggerEntry(eng::Collider& other) override;

    void SetTarget(eng::Vector3 pos) { target = pos; }
    void Move();
    // Strikes the ball in play; the serve passes noFlame and its spawn point.
    void HitBall(bool noFlame, eng::Ref<eng::Transform> spawnPosition);
    // The hit cool-down; started on whoever asks for it, and safe to outlive us.
    eng::Routine JustHit();
    void TriggerArrow();
    bool coolingDown() const { return justHit; }
};

}  // namespace match
