/*
 * Each tick moves the character, steps the serve bar, decides whether the ball can be hit and, if
 * so, reads the pointer. The range circle's state links these steps: while it shows, the running
 * stops and Shoot sees touches. A long enough drag within the time limit becomes a call to Hit,
 * which tells a serve from a return by the sign of lastFillAmount. A return launches the ball at
 * once; a serve leaves that to a routine with a short delay. Two flags guard the touch: shoot
 * permits arming, canShoot means armed.
 */
#include "match/player.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "match/ball.h"
#include "match/camera_movement.h"
#include "match/encouraging_text.h"
#include "match/game_manager.h"
#include "match/link_helpers.h"
#include "match/match_record.h"
#include "match/opponent.h"
#include "match/random_pitch.h"
#include "platform/core/current.h"
#include "platform/base/random.h"

namespace match {
using namespace eng;

namespace {
constexpr Vector3 kUp{0.f, 1.f, 0.f};
}  // namespace

// The visitor receives the quoted names, not the C++ member names. ball, manager and the run-time
// state are left out; OnFirstRun looks the manager up.
void Player::Fields(FieldVisitor& f) {
    f("speed", speed);
    f("turnSpeed", turnSpeed);
    f("ballRange", ballRange);
    f("force", force);
    f("upForce", upForce);
    f("moveRange", moveRange);
    f("powerbarSpeedMin", powerbarSpeedMin);
    f("powerbarSpeedMax", powerbarSpeedMax);
    f("powerbarMaxSlowdown", powerbarMaxSlowdown);
    f("maxDragTime", maxDragTime);
    f("dragDistance", dragDistance);
    f("swipeSensitivity", swipeSensitivity);
    f("anim", anim);
    f("head", head);
    f("lookAt", lookAt);
    f("moveParticles", moveParticles);
    f("hitFlash", hitFlash);
    f("indicator", indicator);
    f("indicatorFill", indicatorFill);
    f("rangeCircle", rangeCircle);
    f("opponent", opponent);
    f("comboLabel", comboLabel);
    f("swipeLabel", swipeLabel);
    f("shootTip", shootTip);
    f("startPanel", startPanel);
    f("comboNumberLabel", comboNumberLabel);
    f("gamePanel", gamePanel);
    f("scoreTexts", scoreTexts);
    f("matchLabel", matchLabel);
    f("cameraMovement", cameraMovement);
    f("encouragingTexts", encouragingTexts);
    f("randomPitch", randomPitch);
    f("hitAudio", hitAudio);
    f("fireBallAudio", fireBallAudio);
    f("arrowHolder", arrowHolder);
    f("playerArrow", playerArrow);
    f("racket", racket);
    f("brokenRacket", brokenRacket);
    f("diamondEffect", diamondEffect);
}

// --- state the animators hold

float Player::fillAmount() const {
    if (Image* img = indicatorFill.get()) return img->fillAmount();
    return fill_;
}

void Player::SetFillAmount(float v) {
    // The copy is kept up even while an image exists, so fillAmount still has the last value if
    // the image goes away. It is held to 0..1: 1.02 is kept as 1.
    fill_ = std::isnan(v) ? 0.f : mathf::Clamp01(v);
    if (Image* img = indicatorFill.get()) img->SetFillAmount(v);
}

bool Player::circleShown() const {
    if (Animator* a = rangeCircle.get()) return a->GetBool("Show");
    return circle_;
}

void Player::ShowCircle(bool show) {
    circle_ = show;
    if (Animator* a = rangeCircle.get()) a->SetBool("Show", show);
}

// The kept script is reused only while it is not destroyed and ball is still the transform it was
// found on. A null result is not reused, so a ball without the script is searched again on each
// call.
Ball* Player::BallScript() const {
    Transform* b = ball.get();
    if (!b) return nullptr;
    Ball* kept = script_.get();
    if (kept && !kept->destroyed_ && scriptOf_.get() == b) return kept;
    Ball* found = b->gameObject().GetComponent<Ball>();
    scriptOf_ = b;
    script_ = found;
    return found;
}

Rigidbody* Player::BallBody() const {
    Transform* b = ball.get();
    if (!b) return nullptr;
    // The body the script refers to comes first; one on the ball's own object is the fallback.
    if (Ball* script = b->gameObject().GetComponent<Ball>())
        if (Rigidbody* rb = script->rb.get()) return rb;
    return b->gameObject().GetComponent<Rigidbody>();
}

// --- the frame

void Player::OnFirstRun() {
    manager = FindObjectOfType<GameManager>();
    Show(gamePanel, false);
    ShowCircle(false);
    if (ParticleSystem* p = moveParticles.get()) p->Stop();
    // Drawn here and not per serve; PowerBar multiplies each step by it.
    powerbarSpeed = Random::Range(powerbarSpeedMin, powerbarSpeedMax);
    if (scoreTexts) {
        Show(scoreTexts, false);
        int tournament = Prefs::GetInt("Tournament");
        if (SceneObject* m = matchLabel.get())
            if (Label* l = m->GetComponent<Label>()) l->text = "Tournament #" + std::to_string(tournament + 1);
    }
}

// The order matters: PowerBar runs before Shoot, so a touch-down records this frame's fill, and
// CheckBallRange runs before Shoot, so a touch counts in the very frame the circle appears. Move
// comes first and therefore sees the circle as the last tick left it. During a serve showBar alone
// is enough, even with no ball set.
void Player::OnTick() {
    Move();
    PowerBar();
    if (ball || showBar) {
        CheckBallRange();
        if (circleShown()) Shoot();
    }
}

void Player::OnLateTick() {
    if (!Engine::Current().drawn()) return;  // the head's turn only shows
    Transform* h = head.get();
    Transform* at = lookAt.get();
    if (h && at) h->LookAt(at->position(), kUp);
}

void Player::Move() {
    // A target within 0.00001 units of the origin counts as none, and then the animator, dust and
    // yaw are left as they are too.
    if (target.SqrMagnitude() < 1e-10f) return;
    Transform& t = transform();
    Vector3 pos = t.position();
    // The character runs to the target itself; its model stands with the body
    // to one side of that spot and the racket to the other, so the ball passes
    // between them in sight instead of flying into the body.
    const Vector3 goal = target;
    if (Vector3::Distance(pos, goal) > 0.1f) {
        // The character stops where it stands while the ball can be hit.
        moving = !circleShown();
        if (moving) {
            // At speed 2.6 and a frame of 1/60 s the step is about 0.043 units; MoveTowards stops
            // at the goal instead of passing it.
            Vector3 next = Vector3::MoveTowards(pos, goal, speed * Time::deltaTime());
            t.SetPosition(next);
            right = goal.x < next.x;
        }
    } else {
        moving = false;
    }
    Animator* a = anim.get();
    if (a && a->GetBool("Right") != right) a->SetBool("Right", right);
    ParticleSystem* dust = moveParticles.get();
    if (moving) {
        rotation = right ? -90.f : 91.f;  // 91: never exactly opposite the idle yaw
        if (dust && !dust->IsPlaying()) dust->Play();
    } else {
        rotation = 180.f;
        if (dust && dust->IsPlaying()) dust->Stop();
    }
    if (a) a->SetBool("Moving", moving);
    // The body's turn only shows: the player holds no collider, and nothing it places
    // for the game hangs below it.
    if (!Engine::Current().drawn()) return;
    // Only the yaw is steered; the x and z angles are passed back unchanged. With turnSpeed 10 and
    // 1/60 s, each frame covers a sixth of the remaining turn, so the turn slows as it nears its
    // end.
    Vector3 e = t.eulerAngles();
    t.SetRotation(
        Quaternion::Slerp(t.rotation(), Quaternion::Euler(e.x, rotation, e.z), turnSpeed * Time::deltaTime()));
}

// Comparing the wanted state, showBar, with the Active flag finds the frames where the bar appears
// or goes away, so the set-up below runs once per appearance. The matching zoom out is in Hit.
void Player::PowerBar() {
    Animator* ind = indicator.get();
    bool active = ind ? ind->GetBool("Active") : barActive_;
    if (!showBar) {
        if (active) {
            barActive_ = false;
            if (ind) ind->SetBool("Active", false);
        }
        return;
    }
    if (!active) {
        // The bar appears: empty, rising, camera up.
        barActive_ = true;
        if (ind) ind->SetBool("Active", true);
        SetFillAmount(0.f);
        delta = 1.f;
        if (CameraMovement* cam = cameraMovement.get()) cam->Zoom(true);
    }
    float f = fillAmount();
    // The step is proportional to the fill, so without the floor an empty bar would never leave
    // zero. At fill 0.5, powerbarSpeed 1 and a frame of 0.02 s the bar gains 0.01.
    float k = std::max(f, kBarFloor);
    // With a slowdown of 4, a rising bar at 0.96 moves at 0.24 instead of 0.96. A falling bar
    // keeps its full rate, and the test above zero also avoids dividing by zero.
    if (f > kBarSlowFrom && delta > 0.f && powerbarMaxSlowdown > 0.f) k /= powerbarMaxSlowdown;
    if (f > kBarMaxFrom && !max) StartRoutine(PowerBarMax());
    SetFillAmount(f + k * Time::deltaTime() * powerbarSpeed * delta);
    float f2 = fillAmount();
    // The direction turns only when the bar is still heading outward. A new bar starts at 0, below
    // kBarBottom, but is rising and so is not turned back.
    if ((delta < 0.f && f2 < kBarBottom) || (delta > 0.f && f2 > kBarTop)) delta = -delta;
}

// While max is set PowerBar starts no second pulse; if the fill is still high when it clears,
// another one follows.
Routine Player::PowerBarMax() {
    max = true;
    Trigger(indicator, "Max");
    co_await Seconds(kMaxPulse);
    max = false;
}

void Player::CheckBallRange() {
    Transform* b = ball.get();
    // Only the distance along z counts, not the sideways offset: with a range of 1.4, a ball 1
    // unit away in z is hittable and one 1.5 away is not. The 0 for a missing ball cannot pass as
    // in range, because the test below also needs b.
    float dz = b ? std::fabs(transform().position().z - b->position().z) : 0.f;
    if (showBar) {
        CanHitBall();  // the serve: always in range
        return;
    }
    Ball* script = BallScript();
    if (b && dz < ballRange && !(script && script->inactive)) {
        CanHitBall();
        return;
    }
    if (circleShown()) ShowCircle(false);
}

void Player::CanHitBall() {
    // Returning early while the circle shows makes the hint below count once per appearance of the
    // circle, not once per frame.
    if (circleShown()) return;
    ShowCircle(true);
    // The hint shows for the first few rally balls of the first match only.
    if (Prefs::GetInt("Match") == 0 && !showBar && swipeLabelCount <= 2) {
        Trigger(swipeLabel, "Play");
        // Counts 0, 1 and 2 pass the test, so a fresh counter allows three plays.
        ++swipeLabelCount;
    }
}

// --- the swipe

void Player::Shoot() {
    // A touch on the pause or options panel is the panel's: it never arms, and
    // one armed before the panel came up is spent.
    if (GameManager* gm = manager.get(); gm && gm->blocked()) {
        canShoot = false;
        return;
    }
    Vector3 p = Input::PointerPosition();
    if (Input::PointerDown() && shoot) {
        canShoot = true;
        // The fill is taken at touch-down, so what the bar does during the drag has no effect on
        // the serve. -1 marks a return; an empty bar gives 0 and is still a serve.
        lastFillAmount = showBar ? fillAmount() : -1.f;
        startPos = p;
        startTime = Time::time();
    } else if (Input::PointerHeld() && canShoot) {
        // Time is tested before distance, so a drag that gets far enough too late is dropped. The
        // pointer must then be pressed anew to arm again.
        if (Time::time() - startTime > static_cast<double>(maxDragTime))
            ResetShot();
        else if (Vector3::Distance(startPos, p) > dragDistance)
            Hit(p);
    } else if (Input::PointerUp() && canShoot) {
        ResetShot();
    }
}

// A cancelled touch leaves the ball's flight as it is.
void Player::ResetShot() { canShoot = false; }

// Serve and return share the aiming and the signals to the opponent; they part again at the end,
// where the ball is launched. Both ways clear canShoot, so one drag gives one stroke.
void Player::Hit(Vector3 currentPos) {
    bool serve = lastFillAmount >= 0.f;
    GameManager* gm = manager.get();
    if (serve) {
        if (gm) gm->Serve();
        if (CameraMovement* cam = cameraMovement.get()) cam->Zoom(false);
        showBar = false;
    } else {
        Trigger(anim, "Hit right");
        if (RandomPitch* rp = randomPitch.get()) rp->Set();
        Play(hitAudio);
    }

    // One target left in a bonus level: the racket gives way.
    if (gm && gm->bonus && gm->bonusDiamonds >= Prefs::GetInt("Bonus max") + 2)
        if (Transform* r = racket.get(); r && r->gameObject().activeSelf()) {
            // The activeSelf test lets the racket break once; later strokes find it inactive. The
            // broken copy takes its position and rotation.
            r->gameObject().SetActive(false);
            if (brokenRacket) Instantiate(brokenRacket, r->position(), r->rotation());
        }

    CameraMovement* cam = cameraMovement.get();
    // A camera component that is still disabled marks the first stroke. Enabling it here keeps the
    // change from start panel to game panel from running again on later strokes.
    if (cam && !cam->enabled()) {
        cam->SetEnabled(true);
        Trigger(startPanel, "Hide");
        Show(gamePanel, true);
        if (scoreTexts) {
            Show(scoreTexts, true);
            Show(matchLabel, false);
        }
    }

    // A swipe toward screen right aims at negative x.
    float x = mathf::Clamp(-(currentPos.x - startPos.x) * swipeSensitivity, -moveRange, moveRange);
    Transform* opp = opponent.get();
    // With the default tuning a drag of 60 pixels to the right gives x = -1.5, while 100 pixels
    // would give -2.5 and is held at -1.8. Depth is the opponent's z, or 0 without an opponent.
    Vector3 aim{x, 0.f, opp ? opp->position().z : 0.f};

    // TeachingHints recognises a serve by the bar being down and this flag being set, so both
    // change within this one call.
    if (Ball* script = BallScript()) script->playerHit = true;
    if (serve) MatchRecord::Of().Serve(true);
    MatchRecord::Of().Stroke(true, aim);
    Vector3 d = aim - transform().position();
    // Standing on the aim point leaves no direction to normalise; the zero vector then leaves just
    // the upward speed.
    Vector3 dir = d.Magnitude() <= 1e-5f ? Vector3::Zero() : d.Normalized();
    if (opp)
        if (Opponent* o = opp->gameObject().GetComponent<Opponent>()) o->SetTarget(aim);
    if (Transform* arrow = arrowHolder.get()) arrow->LookAt(aim, kUp);
    Trigger(playerArrow, "Show");

    Rigidbody* rb = BallBody();
    if (serve) {
        StartRoutine(ServeAnim(rb, dir, lastFillAmount > kPowerServeFrom));
        canShoot = false;
    } else {
        if (rb) {
            // The velocity is replaced, not added to, so the incoming speed of the ball does not
            // carry into the return.
            rb->SetVelocity(dir * force + Vector3{0.f, upForce, 0.f});
            rb->isKinematic = false;
            FlashAt(hitFlash, rb->transform().position());
        }
        canShoot = false;
        if (cam) StartRoutine(cam->Shake(0.12f, 0.5f));
    }
    StartRoutine(DisableShooting());
}

// The body is held as a Ref and fetched again after each use of time, since the ball may be gone
// once the delay ends. lastFillAmount is read after the wait as well; the 0.7 s lock-out outlasts
// the 0.28 s delay, so no new touch replaces it meanwhile.
Routine Player::ServeAnim(Ref<Rigidbody> rb, Vector3 direction, bool powerShot) {
    Trigger(anim, powerShot ? "Power serve" : "Serve");
    co_await Seconds(kServeDelay);
    // With force 8.5 the speed along the direction runs from 6.8 at an empty bar to 9.35 at a full
    // one.
    if (Rigidbody* body = rb.get())
        body->SetVelocity(direction * (force * 0.8f + force * lastFillAmount * 0.3f) + Vector3{0.f, upForce, 0.f});
    if (EncouragingText* praise = encouragingTexts.get()) praise->ShowText(lastFillAmount);
    GameManager* gm = manager.get();
    // The bound is exclusive, so a fill of exactly 0.95 earns no diamond, and neither does a serve
    // in a bonus level.
    if (lastFillAmount > kDiamondFrom && !(gm && gm->bonus)) {
        Trigger(diamondEffect, "Play");
        Prefs::AddInt("Diamonds", 1);
    }
    if (RandomPitch* rp = randomPitch.get()) rp->Set();
    Play(hitAudio);
    if (Rigidbody* body = rb.get()) {
        body->isKinematic = false;
        FlashAt(hitFlash, body->transform().position());
    }
    if (CameraMovement* cam = cameraMovement.get()) StartRoutine(cam->Shake(0.12f, 0.5f));
}

// Only arming is blocked: Shoot tests this flag at touch-down, so a pointer pressed during the
// lock-out and kept down does not arm when it ends.
Routine Player::DisableShooting() {
    shoot = false;
    co_await Seconds(kLockOut);
    shoot = true;
}

void Player::ComboDone(Ball* ballScript) {
    if (!ballScript) return;
    ballScript->Flames();
    Play(fireBallAudio);
}

}  // namespace match
