#include "app/autoplay.h"

#include "app/recording.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "match/ball.h"
#include "match/game_manager.h"
#include "match/match_info.h"
#include "match/opponent.h"
#include "match/player.h"
#include "match/powerup.h"
#include "platform/services/local/consent_local.h"
#include "platform/base/log.h"
#include "platform/core/current.h"
#include "platform/base/random.h"
#include "platform/kinds/ui.h"
#include "progression/dance_scene.h"
#include "shell/review.h"

namespace app {
using namespace eng;
using match::Ball;
using match::GameManager;
using match::MatchInfo;
using match::Player;

namespace {
const char* Side(bool player) { return player ? "player" : "opponent"; }

// A rough normal draw from the player's own generator, so runs repeat by seed.
float Normal(eng::RandomGenerator& rng, float mean, float sigma) {
    float s = 0.f;
    for (int i = 0; i < 4; ++i) s += rng.Range(-1.f, 1.f);
    return mean + sigma * s * 0.866f;  // four uniforms in -1..1 have a variance of 4/3
}
}  // namespace

SwipeShape HumanSwipe(RandomGenerator& rng, float skill, float wantedAngle, float height) {
    skill = std::isfinite(skill) ? mathf::Clamp01(skill) : 0.7f;
    const float unsure = 1.f - skill;
    const float scale = height > 0.f ? height / 1920.f : 1.f;  // lengths as on a phone held upright
    SwipeShape s;
    // A flick of about a tenth of the screen, its length spread over a factor of
    // two either way for a beginner, and less for a practised thumb.
    s.length = 180.f * scale * std::exp(Normal(rng, 0.f, 0.22f + 0.3f * unsure));
    // About a seventh of a second, slower and less even for a beginner.
    s.seconds = 0.13f * (1.f + 0.5f * unsure) * std::exp(Normal(rng, 0.f, 0.18f + 0.25f * unsure));
    // Off the meant direction by a few degrees, by a good ten for a beginner.
    s.angle = mathf::Clamp(wantedAngle + Normal(rng, 0.f, 3.f + 12.f * unsure), -80.f, 80.f);
    return s;
}

float WantedAngle(float skill, float aimX, float swipeSensitivity, float dragDistance) {
    if (!(swipeSensitivity > 0.f) || !(dragDistance > 0.f)) return 0.f;
    skill = std::isfinite(skill) ? mathf::Clamp01(skill) : 0.7f;
    // Screen right aims at -x; the sideways part of the first dragDistance pixels aims.
    const float across = mathf::Clamp(-aimX / (swipeSensitivity * dragDistance), -1.f, 1.f);
    return std::asin(across) * mathf::Rad2Deg * (0.7f + 0.3f * skill);
}

float HumanTouchDepth(RandomGenerator& rng, float skill, float ballRange, float sweetSpot, float ballSpeed) {
    skill = std::isfinite(skill) ? mathf::Clamp01(skill) : 0.7f;
    // The match marks when a return can be struck, so even a beginner seldom
    // misses the moment altogether.
    const float late = 0.02f + 0.05f * (1.f - skill);
    if (rng.Value() < late) return -10.f;  // never sees it in time
    // A person's timing is off by a share of a second, more for a beginner: the
    // faster the ball comes, the further it has come in that time.
    const float seconds = Normal(rng, 0.f, 0.04f + 0.09f * (1.f - skill));
    const float speed = std::isfinite(ballSpeed) ? std::fabs(ballSpeed) : 0.f;
    return sweetSpot * ballRange - seconds * speed;
}

Autoplay::Autoplay(Engine& engine, AutoplayOptions options)
    : engine_(engine), opt_(options), rng_(options.seed ^ 0x9e3779b97f4a7c15ull) {
    opt_.skill = std::isfinite(opt_.skill) ? mathf::Clamp01(opt_.skill) : 0.7f;
    swipe_.x = static_cast<float>(engine_.screenWidth()) * 0.5f;
    swipe_.y = static_cast<float>(engine_.screenHeight()) * 0.2f;
}

void Autoplay::BeforeFrame(DriverInput& in) {
    if (engine_.suspended()) return;  // an advert covers the game: wait for it, as a person would
    if (!done_) Observe();
    if (!done_ && !AnswerReview()) {
        if (GameManager* gm = gm_.get())
            Decide(*gm);
        else if (auto* scene = engine_.FindObjectOfType<progression::DanceScene>())
            Results(*scene);
    }
    if (done_) held_ = false;
    in.PointerState(held_, swipe_.x, swipe_.y);
}

void Autoplay::Finish(int code) {
    done_ = true;
    exitCode_ = code;
    held_ = false;
    if (!opt_.print) return;
    std::printf("autoplay: %d points in %d match%s, player won %d, opponent won %d\n", pointsPlayed_, matches_,
                matches_ == 1 ? "" : "es", playerWon_, pointsPlayed_ - playerWon_);
    std::fflush(stdout);
}

// --- watching the match

void Autoplay::Observe() {
    GameManager* gm = gm_.get();
    if (gm) {
        RecordPoints(*gm);
        if (done_) return;
        if (Time::time() - lastPointAt_ > kStallSeconds &&
            !(gm->screenRevive && gm->screenRevive->activeInHierarchy())) {
            Log::Error("autoplay: no point for " + std::to_string(static_cast<int>(kStallSeconds)) +
                       " s; the match is stuck");
            Finish(1);
            return;
        }
    }
    // The match ends with its result carrier; look for it once the match can have ended.
    bool couldEnd = !gm || gm->playerPoints >= gm->pointsToWin || gm->opponentPoints >= gm->pointsToWin;
    if (couldEnd)
        if (MatchInfo* info = engine_.FindObjectOfType<MatchInfo>(true); info && info != counted_.get()) {
            counted_ = info;  // the results scene removes it, a little later
            EndOfMatch(info->scoreText, info->won);
            if (done_) return;
            gm = nullptr;
            gm_.Reset();
        }
    if (!gm_) {
        if (GameManager* fresh = engine_.FindObjectOfType<GameManager>()) {
            NewMatch(*fresh);
            framesWithoutMatch_ = 0;
        } else if (++framesWithoutMatch_ > kNoMatchFrames) {
            Log::Error("autoplay: no match to play in scene \"" + engine_.activeSceneName() + "\"");
            Finish(1);
        }
    }
}

void Autoplay::NewMatch(GameManager& gm) {
    gm_ = &gm;
    ++matches_;
    seenPlayer_ = gm.playerPoints;
    seenOpponent_ = gm.opponentPoints;
    lastPointAt_ = Time::time();
    ball_.Reset();
    strokes_ = 0;
    gesture_ = Gesture::Idle;
    held_ = false;
    servePlanned_ = rallyPlanned_ = false;
    reviveWait_ = -1;
    reviveTried_ = false;
    tapFrames_ = 0;
}

void Autoplay::EndOfMatch(const std::string& scoreText, bool won) {
    if (opt_.print) {
        std::printf("match %d: %s wins %s\n", matches_, won ? "player" : "opponent", scoreText.c_str());
        std::fflush(stdout);
    }
    if (opt_.points <= 0) Finish(0);
}

void Autoplay::RecordPoints(GameManager& gm) {
    Ball* b = gm.ballScript.get();
    if (b && b != ball_.get()) {
        // A new ball: somebody served.
        ball_ = b;
        strokes_ = 1;
        lastPlayerHit_ = b->playerHit;
        server_ = Side(b->playerHit);
        burning_ = b->burning();
        lastBallPos_ = b->transform().position();
    } else if (b) {
        if (!b->inactive && b->playerHit != lastPlayerHit_) {
            ++strokes_;
            lastPlayerHit_ = b->playerHit;
        }
        burning_ = burning_ || b->burning();
        lastBallPos_ = b->transform().position();
    }

    int dp = gm.playerPoints - seenPlayer_, dop = gm.opponentPoints - seenOpponent_;
    if (dp < 0 || dop < 0) {  // a revive takes a point back
        EmitRevive(matches_, gm.playerPoints, gm.opponentPoints);
        seenPlayer_ = gm.playerPoints;
        seenOpponent_ = gm.opponentPoints;
        return;
    }
    for (int i = 0; i < dp + dop; ++i) {
        bool playerWon = i < dp;
        PointRecord& r = lastPoint_;
        r.point = pointsPlayed_ + 1;
        r.match = matches_;
        r.server = server_.empty() ? "player" : server_;
        r.strokes = strokes_;
        r.striker = Side(lastPlayerHit_);
        r.winner = Side(playerWon);
        r.bonus = gm.bonus;
        if (burning_ && playerWon)
            r.end = "fire ball";
        else if (!ball_ && !playerWon)
            r.end = "out";  // an out ball is taken off the court at once
        else if (std::fabs(lastBallPos_.z) < 0.5f)
            r.end = "net";
        else
            r.end = playerWon ? "opponent miss" : "player miss";
        seenPlayer_ += playerWon ? 1 : 0;
        seenOpponent_ += playerWon ? 0 : 1;
        r.playerPoints = seenPlayer_;
        r.opponentPoints = seenOpponent_;
        ++pointsPlayed_;
        playerWon_ += playerWon ? 1 : 0;
        lastPointAt_ = Time::time();
        if (opt_.print) {
            std::printf("point %d: %s served, %d stroke%s, %s, %s wins, %d - %d\n", r.point, r.server.c_str(),
                        r.strokes, r.strokes == 1 ? "" : "s", r.end.c_str(), r.winner.c_str(), r.playerPoints,
                        r.opponentPoints);
            std::fflush(stdout);
        }
        if (opt_.points > 0 && pointsPlayed_ >= opt_.points) {
            Finish(0);
            return;
        }
    }
}

// --- between matches

void Autoplay::Results(progression::DanceScene& scene) {
    if (&scene != results_.get()) {
        results_ = &scene;
        resultsReported_ = false;
        resultsWait_ = rng_.Range(20, 50);  // a moment to take the result in
        resultsSince_ = Time::time();
        tapFrames_ = 0;
        held_ = false;
    }
    framesWithoutMatch_ = 0;
    if (Time::time() - resultsSince_ > kStallSeconds) {
        Log::Error("autoplay: " + std::to_string(static_cast<int>(kStallSeconds)) +
                   " s in the results scene without a way on; the results are stuck");
        Finish(1);
        return;
    }
    if (!scene.started_) return;  // its start-up moves the counters on
    if (!resultsReported_) {
        resultsReported_ = true;
        const std::string score = scene.score ? scene.score->text : "";
        const int tournament = Prefs::GetInt("Tournament"), round = Prefs::GetInt("Tournament Match Number"),
                  look = Prefs::GetInt("Match"), diamonds = Prefs::GetInt("Diamonds");
        if (opt_.print) {
            std::printf("results: %s %s, tournaments won %d, round %d, opponent look %d, diamonds %d\n",
                        scene.won ? "won" : "lost", score.c_str(), tournament, round, look, diamonds);
            std::fflush(stdout);
        }
    }
    if (HoldTap()) return;
    if (resultsWait_ > 0) {
        --resultsWait_;
        return;
    }
    const float cx = static_cast<float>(engine_.screenWidth()) * 0.5f;
    const float cy = static_cast<float>(engine_.screenHeight()) * 0.5f;
    SceneObject* info = scene.tournamentInfo.get();
    if (!(info && info->activeSelf())) {
        Tap(cx, cy);  // opens the tournament panel, or after a loss goes on
        resultsWait_ = 30;
    } else if (scene.wonTournament) {
        SceneObject* bonus = scene.bonusButton.get();
        auto* r = bonus && bonus->activeInHierarchy() ? bonus->GetComponent<UIRect>() : nullptr;
        if (r) {
            TapOn(*r);
        }
        resultsWait_ = 60;
    } else if (scene.moveIndicator) {
        Tap(cx, cy);  // watched the climb long enough: the next match
        resultsWait_ = 60;
    }
}

bool Autoplay::AnswerReview() {
    // The question as a manager that has run shows it: until then (and in a
    // second copy that a later boot lays out and drops) the panel is up only
    // as the boot scene was laid out.
    SceneObject* no = nullptr;
    engine_.ForEachObjectOfType<shell::ManagerReview>([&no](shell::ManagerReview* review) {
        if (SceneObject* panel = review->menuReview.get(); review->started_ && panel && panel->activeInHierarchy())
            if (Transform* t = panel->transform().Find("Card/No")) no = &t->gameObject();
        return true;
    });
    if (!no || !no->activeInHierarchy()) {
        reviewWait_ = -1;
        return false;
    }
    // It covers the screen: read it, then say no, as a person would.
    if (HoldTap()) return true;
    if (reviewWait_ < 0) {
        reviewWait_ = rng_.Range(40, 90);
        gesture_ = Gesture::Idle;  // a swipe under way is let go
    }
    if (reviewWait_ > 0) {
        --reviewWait_;
        held_ = false;
        return true;
    }
    if (auto* r = no->GetComponent<UIRect>()) {
        TapOn(*r);
    }
    reviewWait_ = 60;  // and again later, should that one not land
    return true;
}

// --- the person's hands

bool Autoplay::HoldTap() {
    if (tapFrames_ <= 0) return false;
    swipe_.x = tapX_;
    swipe_.y = tapY_;
    held_ = --tapFrames_ > 0;
    return true;
}

void Autoplay::Tap(float x, float y) {
    tapX_ = x;
    tapY_ = y;
    tapFrames_ = 3;  // down for two frames, then up
}

void Autoplay::TapOn(const UIRect& element) {
    const Rect px = element.ScreenRect();
    Tap(px.x + px.width * 0.5f, px.y + px.height * 0.5f);
}

void Autoplay::PlanSwipe(float aimX, bool serve, float depth) {
    Player* p = gm_ ? gm_->player.get() : nullptr;
    if (!p) return;
    float w = static_cast<float>(engine_.screenWidth()), h = static_cast<float>(engine_.screenHeight());
    // A thumb low on the screen, not on a button: a press there would click it on release.
    UIEvents& ui = engine_.extension<UIEvents>();
    for (int tries = 0; tries < 8; ++tries) {
        swipe_.x = w * rng_.Range(0.3f, 0.7f);
        swipe_.y = h * rng_.Range(0.08f, 0.22f);
        if (!ui.HitTest(swipe_.x, swipe_.y)) break;
    }
    const float drag = std::max(p->dragDistance, 1.f);
    const SwipeShape shape = HumanSwipe(rng_, opt_.skill, WantedAngle(opt_.skill, aimX, p->swipeSensitivity, drag), h);
    // The same path in seconds at any frame rate: a move a frame, then the release.
    const float dt = engine_.time().unscaledDeltaTime > 0.f ? engine_.time().unscaledDeltaTime : 1.f / 60.f;
    const int frames = std::max(1, static_cast<int>(std::lround(shape.seconds / dt)));
    const float step = shape.length / static_cast<float>(frames), rad = shape.angle * mathf::Deg2Rad;
    swipe_.vx = step * std::sin(rad);
    swipe_.vy = step * std::cos(rad);
    swipe_.frames = frames;
    gesture_ = Gesture::Down;
    held_ = true;

    // What the game's swipe rule makes of this path, worked out as it will: the
    // pointer moved by the same sums, the time and distance tests on every move.
    SwipeRecord r;
    r.match = matches_;
    r.serve = serve;
    r.wantedAim = aimX;
    r.shape = shape;
    r.depth = depth;
    float x = swipe_.x, y = swipe_.y;
    for (int k = 1; k <= frames; ++k) {
        x += swipe_.vx;
        y += swipe_.vy;
        if (static_cast<float>(k) * dt > p->maxDragTime) break;
        if (Vector3::Distance(Vector3{swipe_.x, swipe_.y, 0.f}, Vector3{x, y, 0.f}) > p->dragDistance) {
            r.strikes = true;
            r.aim = mathf::Clamp(-(x - swipe_.x) * p->swipeSensitivity, -p->moveRange, p->moveRange);
            break;
        }
    }
    lastSwipe_ = r;
    if (opt_.keepSwipes) swipes_.push_back(r);
}

float Autoplay::ChooseRallyAim(GameManager& gm) {
    Player* p = gm.player.get();
    float range = p->moveRange;
    float skill = opt_.skill;
    float aim = 0.f;
    Transform* ball = p->ball.get();
    auto* powerup = engine_.FindObjectOfType<match::PowerupBall>();
    if (powerup && ball && rng_.Value() < 0.1f + 0.3f * skill) {
        // Through the power-up: the ball leaves from where it is, along the line from us to the aim.
        Vector3 bp = ball->position(), pu = powerup->transform().position(), me = p->transform().position();
        float oz = p->opponent ? p->opponent->position().z : -3.6f;
        float dz = pu.z - bp.z;
        if (std::fabs(dz) > 0.1f) aim = me.x + (pu.x - bp.x) * (oz - me.z) / dz;
    } else if (rng_.Value() < 0.25f + 0.65f * skill) {
        // Away from the opponent, toward the open side line.
        float ox = gm.opponent ? gm.opponent->transform().position().x : 0.f;
        float side = std::fabs(ox) > 0.2f ? (ox > 0.f ? -1.f : 1.f) : (rng_.Range(0, 2) == 0 ? -1.f : 1.f);
        aim = side * range * rng_.Range(0.6f, 1.f);
    } else {
        aim = rng_.Range(-range, range);
    }
    return aim + Normal(rng_, 0.f, 0.1f + 0.25f * (1.f - skill));
}

void Autoplay::Decide(GameManager& gm) {
    Player* p = gm.player.get();
    if (!p) return;
    float skill = opt_.skill;

    // The privacy layer covers the game until it is answered: read it, then accept all.
    if (tapFrames_ == 0 && gesture_ == Gesture::Idle) {
        static const std::string kAcceptPath =
            std::string(eng::local::LocalConsent::kLayerName) + "/Panel/" + eng::local::LocalConsent::kAcceptAll;
        SceneObject* accept = engine_.Find(kAcceptPath);
        if (!accept) {
            consentWait_ = -1;
        } else if (consentWait_ < 0) {
            consentWait_ = rng_.Range(40, 90);
        } else if (consentWait_ > 0) {
            --consentWait_;
        } else if (auto* r = accept->GetComponent<UIRect>()) {
            TapOn(*r);
            consentWait_ = 60;  // and again later, should that one not land
        }
    }

    // The second-chance screen: read it, then say no thanks (or, asked to, watch
    // the advert once; should that bring nothing, no thanks after all).
    SceneObject* revive = gm.screenRevive.get();
    if (revive && revive->activeInHierarchy() && tapFrames_ == 0 && gesture_ == Gesture::Idle) {
        if (reviveWait_ < 0) reviveWait_ = rng_.Range(30, 70);
        if (reviveWait_ > 0) {
            --reviveWait_;
        } else if (SceneObject* button = engine_.Find(opt_.revive && !reviveTried_ ? "Canvas/Revive panel/Revive button"
                                                                                   : "Canvas/Revive panel/Continue button")) {
            reviveTried_ = true;
            if (auto* r = button->GetComponent<UIRect>()) {
                TapOn(*r);
            }
            reviveWait_ = 90;  // and again later, should that one not land
        }
    } else if (!revive || !revive->activeInHierarchy()) {
        reviveWait_ = -1;
    }
    if (HoldTap()) return;

    switch (gesture_) {
        case Gesture::Down:
        case Gesture::Swiping:
            gesture_ = Gesture::Swiping;
            swipe_.x += swipe_.vx;
            swipe_.y += swipe_.vy;
            if (--swipe_.frames <= 0) gesture_ = Gesture::Releasing;
            return;
        case Gesture::Releasing:
            held_ = false;
            gesture_ = Gesture::Idle;
            return;
        case Gesture::Idle:
            break;
    }

    bool circle = p->circleShown();
    Ball* b = gm.ballScript.get();

    // The serve: wait a moment, then touch down as the rising bar reaches the chosen fill.
    if (p->showBar && circle) {
        if (!servePlanned_) {
            servePlanned_ = true;
            serveFill_ = mathf::Clamp(Normal(rng_, 0.55f + 0.4f * skill, 0.04f + 0.25f * (1.f - skill)), 0.05f, 0.985f);
            serveWait_ = rng_.Range(20, 60);
            reactionLag_ = rng_.Range(0, 2 + static_cast<int>(3.f * (1.f - skill)));
        }
        // Rising past the chosen fill, or just turned at the top having passed it: at a
        // low frame rate the bar can jump from below the fill to full in one frame.
        bool reached = p->fillAmount() >= serveFill_ && (p->delta > 0.f || barWasRising_);
        barWasRising_ = p->delta > 0.f;
        if (serveWait_ > 0) {
            --serveWait_;
        } else if (reached) {
            if (reactionLag_ > 0) {
                --reactionLag_;
            } else {
                float range = p->moveRange;
                PlanSwipe(rng_.Range(0.2f, 0.9f) * range * (rng_.Range(0, 2) == 0 ? -1.f : 1.f), true, 0.f);
                servePlanned_ = false;
            }
        }
        return;
    }
    servePlanned_ = false;

    // A ball from the opponent: touch down when it comes to the depth we picked.
    if (b && !b->inactive && !b->playerHit && circle) {
        if (!rallyPlanned_) {
            rallyPlanned_ = true;
            const Rigidbody* body = b->rb.get();
            strikeAt_ = HumanTouchDepth(rng_, skill, p->ballRange, kSweetSpot, body ? body->velocity().z : 0.f);
        }
        // Depth in front of the player, toward the opponent's end, whichever end that is.
        const float me = p->transform().position().z;
        const float them = p->opponent ? p->opponent->position().z : -me;
        const float dz = (b->transform().position().z - me) * (them >= me ? 1.f : -1.f);
        if (dz <= strikeAt_) {
            PlanSwipe(ChooseRallyAim(gm), false, dz);
            strikeAt_ = -10.f;  // one swing per ball
        }
    }
    if (!circle) rallyPlanned_ = false;
}

}  // namespace app
