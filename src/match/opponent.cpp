/*
 * Moves and turns the opponent toward its target on each tick and strikes back a ball that enters
 * its trigger within reach. A return picks a random x at the player's depth, hands that point to
 * the Player as its target too, and launches the ball from the serve point. After a hit, justHit
 * blocks further returns until the JustHit routine clears it.
 */
#include "match/opponent.h"

#include <cmath>

#include "match/ball.h"
#include "match/game_manager.h"
#include "match/link_helpers.h"
#include "match/match_record.h"
#include "match/player.h"
#include "match/random_pitch.h"
#include "match/target.h"
#include "platform/core/current.h"
#include "platform/base/random.h"

namespace match {
using namespace eng;

void Opponent::Fields(FieldVisitor& f) {
    f("speed", speed);
    f("turnSpeed", turnSpeed);
    f("force", force);
    f("upForce", upForce);
    f("moveRange", moveRange);
    f("notRotating", notRotating);
    f("followBall", followBall);
    f("anim", anim);
    f("head", head);
    f("lookAt", lookAt);
    f("moveParticles", moveParticles);
    f("hitFlash", hitFlash);
    f("arrow", arrow);
    f("player", player);
    f("servePoint", servePoint);
    f("hitAudio", hitAudio);
    f("randomPitch", randomPitch);
}

void Opponent::OnCreate() {
    // The serve animation may call it from a clip event.
    RegisterCall("TriggerArrow", [this] { TriggerArrow(); });
}

void Opponent::OnFirstRun() {
    if (ParticleSystem* p = moveParticles.get()) p->Stop();
    // OnLateTick rewrites this point's x but takes y and z from here, so its height and depth
    // cannot drift.
    if (Transform* sp = servePoint.get()) serveStart = sp->position();
}

void Opponent::Move() {
    // A target at the origin counts as none: nothing moves, and the animation and dust stay as
    // they are.
    if (target.SqrMagnitude() < 1e-10f) return;
    Transform& t = transform();
    Vector3 pos = t.position();
    // The distance to target decides whether we run, even in followBall mode, where the step
    // itself goes toward the ball's x.
    moving = Vector3::Distance(pos, target) > 0.1f;
    if (moving) {
        float step = speed * Time::deltaTime();
        Transform* b = ball.get();
        Vector3 next;
        if (!followBall || !b) {
            next = Vector3::MoveTowards(pos, target, step);
        } else {
            // Sideways only, and only once the player has struck.
            Ball* script = b->gameObject().GetComponent<Ball>();
            Vector3 goal{script && script->playerHit ? b->position().x : pos.x, pos.y, pos.z};
            next = Vector3::MoveTowards(pos, goal, step);
        }
        t.SetPosition(next);
        right = target.x > next.x;
    }
    Animator* a = anim.get();
    if (a && a->GetBool("Right") != right) a->SetBool("Right", right);
    ParticleSystem* dust = moveParticles.get();
    if (moving) {
        rotation = right ? 91.f : -90.f;
        if (dust && !dust->IsPlaying()) dust->Play();
    } else {
        rotation = 0.f;
        if (dust && dust->IsPlaying()) dust->Stop();
    }
    if (a) a->SetBool("Moving", moving);
    if (!notRotating) {
        Vector3 e = t.eulerAngles();
        // Each tick covers a share of the remaining turn: with turnSpeed 10 and a 0.02 s tick, a
        // fifth of it.
        t.SetRotation(
            Quaternion::Slerp(t.rotation(), Quaternion::Euler(e.x, rotation, e.z), turnSpeed * Time::deltaTime()));
    }
}

void Opponent::OnLateTick() {
    Transform& t = transform();
    if (Transform* h = head.get(); h && Engine::Current().drawn())  // the head's turn only shows
        if (Transform* at = lookAt.get()) h->LookAt(at->position(), Vector3::Up());
    // The hit point follows us sideways at a fixed height and depth.
    if (Transform* sp = servePoint.get()) sp->SetPosition({t.position().x, serveStart.y, serveStart.z});
}

void Opponent::OnTriggerEntry(Collider& other) {
    SceneObject& o = other.gameObject();
    if (!o.CompareTag("Ball")) return;
    Ball* b = o.GetComponent<Ball>();
    if (!b || b->inactive || justHit) return;
    // Only the sideways gap counts: at x 0.5, a ball at x 2.0 is 1.5 away, beyond kReach. A miss
    // starts no cool-down, so a later entry can still be returned.
    float gap = std::fabs(transform().position().x - o.transform().position().x);
    if (gap > kReach) {
        if (Random::Range(0, 2) == 0) Trigger(anim, "Hit right");  // a swing at thin air
        return;
    }
    StartRoutine(JustHit());
    Trigger(anim, "Hit right");
    HitBall(false, nullptr);
    // A bonus target we carry breaks with every return.
    if (Target* t = gameObject().GetComponentInChildren<Target>()) {
        t->Hit();
        if (GameManager* gm = FindObjectOfType<GameManager>()) gm->AddBonus();
    }
}

void Opponent::HitBall(bool noFlame, Ref<Transform> spawnPosition) {
    if (RandomPitch* rp = randomPitch.get()) rp->Set();
    if (AudioSource* s = hitAudio.get()) s->Play();
    float x = Random::Range(-moveRange, moveRange);
    float pz = player ? player->position().z : 0.f;
    Transform* b = ball.get();
    if (!b) return;
    Ball* script = b->gameObject().GetComponent<Ball>();
    // playerHit stays as it was here, and no stroke is recorded. The serve passes noFlame to
    // strike even a burning ball.
    if (script && script->burning() && !noFlame) return;  // a fire ball flies on
    if (script) script->playerHit = false;

    Vector3 aim{x, 0.f, pz};
    MatchRecord::Of().Stroke(false, aim);
    Vector3 d = aim - transform().position();
    // Standing on the aim point leaves no direction to normalize, so the ball then gets only the
    // upward speed.
    Vector3 dir = d.Magnitude() <= 1e-5f ? Vector3::Zero() : d.Normalized();
    if (Transform* p = player.get())
        if (Player* pl = p->gameObject().GetComponent<Player>()) pl->SetTarget(aim);
    Transform* from = spawnPosition ? spawnPosition.get() : servePoint.get();
    if (from) b->SetPosition(from->position());
    Rigidbody* rb = script && script->rb ? script->rb.get() : b->gameObject().GetComponent<Rigidbody>();
    // Replaces the incoming velocity instead of adding to it. With force 7, upForce 4.4 and dir
    // (0, 0, -1) the ball leaves at (0, 4.4, -7).
    if (rb) rb->SetVelocity(dir * force + Vector3{0.f, upForce, 0.f});
    FlashAt(hitFlash, b->position());
}

Routine Opponent::JustHit() {
    // The match controller owns this routine for the serve, so we may go first.
    Ref<Opponent> self = this;
    justHit = true;
    co_await Seconds(kCoolDown);
    // The opponent may have been destroyed during the wait, so only self, kept in the routine's
    // own frame, is used from here.
    if (Opponent* o = self.get()) o->justHit = false;
}

void Opponent::TriggerArrow() { Trigger(arrow, "Play"); }

}  // namespace match
