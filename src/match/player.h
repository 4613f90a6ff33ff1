// The player's character: it runs by itself to where the opponent aimed, swings
// the serve power bar, shows the range circle while the ball can be hit, and turns
// a swipe on the primary pointer into a serve or a return.
#pragma once

#include "platform/kinds/animator.h"
#include "platform/kinds/audio.h"
#include "platform/core/engine.h"
#include "platform/kinds/physics.h"
#include "platform/kinds/render.h"
#include "platform/kinds/ui.h"

namespace match {

class Ball;
class CameraMovement;
class EncouragingText;
class GameManager;
class RandomPitch;

class Player : public eng::Component {
    ENG_COMPONENT(Player)
public:
    // Tuning, editor-set.
    float speed = 2.6f;             // units per second
    float turnSpeed = 10.f;         // fraction per second
    float ballRange = 1.4f;         // along z
    float force = 8.5f;             // shot speed along its direction
    float upForce = 3.2f;           // added upward speed
    float moveRange = 1.8f;         // aim x within +-moveRange
    float powerbarSpeedMin = 0.9f;  // fill per second
    float powerbarSpeedMax = 1.3f;
    float powerbarMaxSlowdown = 4.f;  // divides the rate over the last 5 %
    float maxDragTime = 0.3f;         // seconds
    float dragDistance = 60.f;        // pixels
    float swipeSensitivity = 0.025f;  // units per pixel

    // References. The character set-up fills the cross-object ones.
    eng::Ref<eng::Animator> anim;  // bools "Moving", "Right"; triggers "Hit right", "Serve", "Power serve",
                                   // "Point won", "Point lost"
    eng::Ref<eng::Transform> head, lookAt;
    eng::Ref<eng::ParticleSystem> moveParticles;
    eng::Ref<eng::ParticleSystem> hitFlash;  // burst where racket meets ball; may be none
    eng::Ref<eng::Transform> ball;        // the ball in play, may be none
    eng::Ref<eng::Animator> indicator;    // power bar: bool "Active", trigger "Max"
    eng::Ref<eng::Image> indicatorFill;   // its fill, 0..1
    eng::Ref<eng::Animator> rangeCircle;  // bool "Show": the ball is hittable
    eng::Ref<eng::Transform> opponent;
    eng::Ref<eng::Animator> comboLabel, swipeLabel, shootTip, startPanel;
    eng::Ref<eng::Label> comboNumberLabel;
    eng::Ref<eng::SceneObject> gamePanel, scoreTexts, matchLabel;
    eng::Ref<CameraMovement> cameraMovement;
    eng::Ref<EncouragingText> encouragingTexts;
    eng::Ref<RandomPitch> randomPitch;
    eng::Ref<eng::AudioSource> hitAudio, fireBallAudio;
    eng::Ref<eng::Transform> arrowHolder;
    eng::Ref<eng::Animator> playerArrow;  // trigger "Show"
    eng::Ref<eng::Transform> racket;
    eng::Template brokenRacket;
    eng::Ref<eng::Animator> diamondEffect;  // trigger "Play"
    eng::Ref<GameManager> manager;          // found when first run

    // Run-time state.
    eng::Vector3 target;  // zero: no target
    bool moving = false;
    bool right = false;    // last ran toward -x
    float rotation = 0.f;  // yaw the body turns toward
    bool showBar = false;
    float powerbarSpeed = 0.f;
    float delta = 0.f;  // +1 rising, -1 falling
    bool max = false;   // a "Max" pulse is running
    int swipeLabelCount = 0;
    float lastFillAmount = 0.f;  // fill at the last touch-down on the bar, or -1
    eng::Vector3 startPos;       // pointer at touch-down, pixels
    double startTime = 0.0;      // game time at touch-down
    bool canShoot = false;       // a touch is armed
    bool shoot = true;           // touches may arm; off for a while after each stroke

    static constexpr float kBarFloor = 0.2f;      // slowest rate, as a fill
    static constexpr float kBarSlowFrom = 0.95f;  // the rising bar crawls above this
    static constexpr float kBarMaxFrom = 0.8f;    // the "Max" pulse runs above this
    static constexpr float kBarTop = 0.99f, kBarBottom = 0.03f;
    static constexpr float kPowerServeFrom = 0.8f;
    static constexpr float kDiamondFrom = 0.95f;
    static constexpr double kServeDelay = 0.28;
    static constexpr double kLockOut = 0.7;
    static constexpr double kMaxPulse = 0.3;

    void Fields(eng::FieldVisitor& f) override;
    void OnFirstRun() override;
    void OnTick() override;
    void OnLateTick() override;

    // Where to run; the zero vector means nowhere.
    void SetTarget(eng::Vector3 pos) { target = pos; }
    // The serve power bar is wanted.
    void SetBar(bool active) { showBar = active; }
    // Makes that ball a fire ball.
    void ComboDone(Ball* ballScript);

    // The frame's parts, in the order the frame tick runs them.
    void Move();
    void PowerBar();
    void CheckBallRange();
    void CanHitBall();
    void Shoot();
    void ResetShot();
    void Hit(eng::Vector3 currentPos);

    eng::Routine ServeAnim(eng::Ref<eng::Rigidbody> rb, eng::Vector3 direction, bool powerShot);
    eng::Routine DisableShooting();
    eng::Routine PowerBarMax();

    // The bar's fill and the range circle's state, as the animators hold them.
    float fillAmount() const;
    void SetFillAmount(float v);
    bool circleShown() const;
    // The script on `ball`, or null.
    Ball* BallScript() const;

private:
    void ShowCircle(bool show);
    eng::Rigidbody* BallBody() const;
    // BallScript's last answer and the ball it was for: asked every frame, it looks
    // through the ball's components again only when the ball changes.
    mutable eng::Ref<eng::Transform> scriptOf_;
    mutable eng::Ref<Ball> script_;
    bool barActive_ = false;  // stands in for "Active" when there is no indicator
    bool circle_ = false;     // stands in for "Show" when there is no circle
    float fill_ = 0.f;        // stands in for the fill when there is no image
};

}  // namespace match
