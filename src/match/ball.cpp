/*
 * Turns a ball's landings into match events for GameManager: a fire landing calls FireBall, a
 * player's stroke past the far line calls LosePoint, and the court and net volumes call
 * CourtTriggered. playerHit says whose stroke it was; inactive marks a ball whose point is
 * settled, which then no longer reports to GameManager. Power-ups, targets and a random push are
 * handled here too.
 */
#include "match/ball.h"

#include <cmath>
#include <limits>

#include "match/game_manager.h"
#include "match/match_record.h"
#include "match/player.h"
#include "match/powerup.h"
#include "match/target.h"
#include "platform/core/current.h"
#include "platform/base/random.h"

namespace match {
using namespace eng;

void Ball::Fields(FieldVisitor& f) {
    f("rb", rb);
    f("ballEffect", ballEffect);
    f("offset", offset);
    f("circle", circle);
    f("flames", flames);
    f("flameMat", flameMat);
    f("anim", anim);
    f("brokenFloor", brokenFloor);
    f("wrongSideEffect", wrongSideEffect);
}

void Ball::OnFirstRun() {
    if (SceneObject* fl = flames.get()) fl->SetActive(false);
}

void Ball::OnTick() {
    // The indicator under the ball pauses while the body is held kinematic.
    Animator* c = circle.get();
    Rigidbody* body = rb.get();
    if (c && body && c->GetBool("Paused") != body->isKinematic) c->SetBool("Paused", body->isKinematic);
}

// The active flag of the flames object is the only record of fire: OnFirstRun clears it, Flames()
// sets it, and a ball without that object never burns.
bool Ball::burning() const {
    SceneObject* fl = flames.get();
    return fl && fl->activeSelf();
}

// Squaring vy drops its sign, so a falling ball counts as if it bounced back without loss. At
// height 1, offset 0.1, vy -4 and gravity 9.8 the rise is 16 / 19.6, about 0.82, so it reaches
// about 1.92.
bool Ball::CanReach(float height) const {
    const Rigidbody* body = rb.get();
    const float vy = body ? body->velocity().y : 0.f;
    const float g = std::fabs(Physics::gravity().y);
    const float rise = g > 0.f ? vy * vy / (2.f * g) : std::numeric_limits<float>::infinity();
    return transform().position().y + offset + rise >= height;
}

Vector3 Ball::Below(float depth) const { return transform().position() - Vector3::Up() * depth; }

void Ball::OnContact(const Contact& c) {
    if (!c.other || !c.other->CompareTag("Ground")) return;
    if (burning()) {
        // The crater always; the point only while this ball's point is open (a
        // late landing after the point was decided, or a second contact in the
        // same frame, adds nothing).
        Instantiate(brokenFloor, Below(4.f * offset));
        if (!inactive)
            if (auto* gm = FindObjectOfType<GameManager>()) gm->FireBall();
        inactive = true;
        Destroy(&gameObject());
        return;
    }
    if (inactive) return;
    // Only the player's strokes are tested: landing at z -3.8 is out, exactly -3.75 is in. Out()
    // leaves its own mark, hence the return before the bounce mark.
    if (playerHit && transform().position().z < kFarLine) {
        Out();
        return;
    }
    Instantiate(ballEffect, Below(offset));
}

void Ball::Out() {
    Instantiate(wrongSideEffect, Below(offset));
    MatchRecord::Of().EndBy("out");
    if (auto* gm = FindObjectOfType<GameManager>()) gm->LosePoint();
    Destroy(&gameObject());
}

void Ball::Flames() {
    if (SceneObject* fl = flames.get()) fl->SetActive(true);
    if (auto* r = GetComponent<Renderer>(); r && flameMat) r->SetSharedMaterial(flameMat);
    if (Animator* c = circle.get()) c->gameObject().SetActive(false);
    if (Animator* a = anim.get()) a->SetTrigger("Grow");
}

void CourtTrigger::Fields(FieldVisitor& f) {
    f("manager", manager);
    f("net", net);
}

void CourtTrigger::OnTriggerEntry(Collider& other) {
    SceneObject& o = other.gameObject();
    if (!o.CompareTag("Ball")) return;
    Ball* b = o.GetComponent<Ball>();
    if (!b || b->inactive) return;
    // A volume that comes with a character template cannot name the scene's
    // controller; it reports to the one in the scene.
    GameManager* gm = manager ? manager.get() : FindObjectOfType<GameManager>();
    if (gm) gm->CourtTriggered(net);
}

void PowerupBallSpawner::RandomSpawn() {
    // The draw comes before the check for a power-up already out, so a call uses a random number
    // either way; swapping them would shift later draws.
    if (Random::Range(0, chance) != 0) return;
    if (ball) return;  // one power-up on the court at a time
    float dx = Random::Range(-range, range);
    SceneObject* copy = Instantiate(powerup, transform().position() + Vector3{dx, 0.f, 0.f});
    if (!copy) return;
    ball = copy;
    if (auto* p = copy->GetComponent<PowerupBall>()) p->SetSpawner(this);
}

void PowerupBall::OnFirstRun() { player = FindObjectOfType<Player>(); }

void PowerupBall::OnTriggerEntry(Collider& other) {
    Ball* b = other.gameObject().GetComponent<Ball>();
    // Only a ball last struck by the player collects the power-up; for others it stays.
    if (!b || !b->playerHit) return;
    if (Player* p = player.get()) p->ComboDone(b);
    Destroy(&gameObject());
}

void Target::Hit() {
    if (Animator* a = anim.get()) a->SetTrigger("Hit");
    Instantiate(brokenTarget, transform().position());
}

float RandomForce::GetRandom() { return Random::Range(-1.f, 1.f); }

void RandomForce::OnFirstRun() {
    // The scaled value is kept in force: 10 becomes 7 to 14, so no axis gets more than 14 either
    // way.
    force *= Random::Range(0.7f, 1.4f);
    float x = GetRandom(), y = GetRandom(), z = GetRandom();
    if (auto* body = GetComponent<Rigidbody>()) body->AddForce(Vector3{x, y, z} * force);
}

}  // namespace match
