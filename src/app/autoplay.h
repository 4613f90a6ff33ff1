// A simulated player for headless runs: it watches the match as a person would
// (the range circle, the power bar, the ball, the opponent) and drives the primary
// pointer: it touches down while the range circle is shown, swipes as a person's
// thumb does (a length, direction and pace that vary swipe to swipe, toward the
// side it means to aim at), and serves at a bar fill it picked. Skill sets how
// well it times and aims, and how much its swipes wander. It plays through the same driver input as a
// person's pointer. Every point is printed (the game itself writes the serve,
// stroke, point, match and results events); the run ends with the match, or after
// a number of points. Between matches it taps through the results scene (and
// presses the bonus button on the cup screen).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/driver.h"
#include "platform/core/engine.h"
#include "platform/base/random.h"

namespace eng {
class UIRect;
}
namespace match {
class Ball;
class GameManager;
class MatchInfo;
}  // namespace match
namespace progression {
class DanceScene;
}

namespace app {

struct AutoplayOptions {
    float skill = 0.7f;  // 0 (hopeless) .. 1 (sharp)
    int points = 0;      // 0: play one match; N: keep playing matches until N points are played
    bool print = true;   // a line per point on standard output
    bool revive = false; // take the first revive offer of a match instead of declining it
    // The player's own dice, apart from the game's: a run that replays the
    // player's input without the player draws the same game numbers.
    std::uint64_t seed = 1;
    // Keep every swipe (for the tests that read them all); otherwise only the
    // last is kept, so a run of any length holds the same memory.
    bool keepSwipes = false;
};

// One swipe as a person makes it, on a screen `height` pixels high: how far the
// finger travels from touch-down to release, which way, and how long it takes.
// People differ swipe to swipe, a beginner most: lengths spread around a
// thumb's flick, some too short or too slow to strike, and the direction wanders
// off the one meant.
struct SwipeShape {
    float length = 0.f;   // pixels
    float angle = 0.f;    // degrees from straight up the screen, positive toward its right
    float seconds = 0.f;  // touch-down to release
};
SwipeShape HumanSwipe(eng::RandomGenerator& rng, float skill, float wantedAngle, float height);
// The angle a person who has learnt the aim picks to send the ball `aimX` across
// (sideways travel aims, and only the first `dragDistance` pixels count), as
// skill lets them: a beginner swipes closer to straight up than they should.
float WantedAngle(float skill, float aimX, float swipeSensitivity, float dragDistance);
// How far in front of the player (world units of depth) the ball is when this
// person touches down for a return of a ball coming at `ballSpeed` (units of depth
// a second); -10: too late to see it at all.
float HumanTouchDepth(eng::RandomGenerator& rng, float skill, float ballRange, float sweetSpot, float ballSpeed);

// A swipe the simulated player made, and what the game's swipe rule makes of its
// path: whether it strikes (travels `dragDistance` within `maxDragTime`) and
// where that aims. Kept in the player's own log (not the game's event stream, which
// a replay of the same input without the player must reproduce).
struct SwipeRecord {
    int match = 0;
    bool serve = false;
    float wantedAim = 0.f;
    SwipeShape shape;
    float depth = 0.f;  // the ball's depth in front of the player at touch-down (returns)
    bool strikes = false;
    float aim = 0.f;  // the stroke's x, if it strikes
};

struct PointRecord {
    int point = 0;        // from 1, over the whole run
    int match = 0;        // from 1
    std::string server;   // "player" or "opponent"
    int strokes = 0;      // the serve included
    std::string end;      // "opponent miss", "player miss", "net", "out", "fire ball"
    std::string striker;  // who struck the ball last
    std::string winner;
    int playerPoints = 0, opponentPoints = 0;  // the score after it
    bool bonus = false;                        // played in a bonus level
};

class Autoplay : public eng::InputSource {
public:
    Autoplay(eng::Engine& engine, AutoplayOptions options);
    // Before every frame: reads what the last frame left and moves the pointer.
    void BeforeFrame(eng::DriverInput& in) override;

    bool done() const override { return done_; }
    // 0 when the run ended as planned, 1 when the match or the results got stuck.
    int exitCode() const { return exitCode_; }
    // Points played so far, and won by the player. Only the last point is kept: a
    // run of any length holds the same few bytes for its summary.
    int pointsPlayed() const { return pointsPlayed_; }
    int playerPointsWon() const { return playerWon_; }
    // The last point played (all zero before the first).
    const PointRecord& lastPoint() const { return lastPoint_; }
    // The last swipe planned, as the swipe rule will take it.
    const SwipeRecord& lastSwipe() const { return lastSwipe_; }
    // Every swipe planned, with `keepSwipes`; empty otherwise.
    const std::vector<SwipeRecord>& swipes() const { return swipes_; }
    int matchesPlayed() const { return matches_; }

    // Seconds of game time without a point after which the match counts as
    // stuck; a results scene that leads nowhere for as long is stuck too.
    static constexpr double kStallSeconds = 300.0;
    // Frames to wait for a match scene (the boot scene goes first) before giving up.
    static constexpr int kNoMatchFrames = 60 * 60;
    // Where a well-timed touch goes down: this share of the hit range still in front.
    static constexpr float kSweetSpot = 0.4f;

private:
    enum class Gesture { Idle, Down, Swiping, Releasing };
    struct Swipe {
        float x = 0.f, y = 0.f;    // pointer now
        float vx = 0.f, vy = 0.f;  // per frame
        int frames = 0;            // moves left before the release
    };

    void Observe();
    void NewMatch(match::GameManager& gm);
    void EndOfMatch(const std::string& scoreText, bool won);
    void RecordPoints(match::GameManager& gm);
    void Decide(match::GameManager& gm);
    void PlanSwipe(float aimX, bool serve, float depth);
    float ChooseRallyAim(match::GameManager& gm);
    void Tap(float x, float y);
    void TapOn(const eng::UIRect& element);  // in its middle
    // Between matches: reads the results scene and taps on through it.
    void Results(progression::DanceScene& scene);
    // The question whether to review the game, over whatever scene is up: true
    // while it is being read and answered (no).
    bool AnswerReview();
    bool HoldTap();
    void Finish(int code);

    eng::Engine& engine_;
    AutoplayOptions opt_;
    eng::RandomGenerator rng_;
    PointRecord lastPoint_;
    int pointsPlayed_ = 0;
    int playerWon_ = 0;
    SwipeRecord lastSwipe_;
    std::vector<SwipeRecord> swipes_;
    bool done_ = false;
    int exitCode_ = 0;
    int matches_ = 0;

    // The match being watched.
    eng::Ref<match::GameManager> gm_;
    eng::Ref<match::MatchInfo> counted_;  // the result carrier already counted
    int seenPlayer_ = 0, seenOpponent_ = 0;
    double lastPointAt_ = 0.0;
    int framesWithoutMatch_ = 0;

    // The rally being watched.
    eng::Ref<match::Ball> ball_;
    bool lastPlayerHit_ = false;
    bool burning_ = false;
    eng::Vector3 lastBallPos_;
    int strokes_ = 0;
    std::string server_;

    // The person's plans.
    Gesture gesture_ = Gesture::Idle;
    Swipe swipe_;
    bool held_ = false;
    bool circleWas_ = false;
    bool rallyPlanned_ = false;
    float strikeAt_ = 0.f;  // ball depth in front of the player at which to touch down
    bool servePlanned_ = false;
    float serveFill_ = 0.f;
    int serveWait_ = 0;    // frames to wait before watching the bar
    bool barWasRising_ = false;
    int reactionLag_ = 0;  // frames between seeing and touching
    int reviveWait_ = -1;
    int consentWait_ = -1;  // frames left reading the privacy layer before answering it
    int reviewWait_ = -1;   // and the review question
    bool reviveTried_ = false;  // this match
    int tapFrames_ = 0;
    float tapX_ = 0.f, tapY_ = 0.f;

    // The results scene being read.
    eng::Ref<progression::DanceScene> results_;
    bool resultsReported_ = false;
    int resultsWait_ = 0;  // frames before the next tap
    double resultsSince_ = 0.0;
};

}  // namespace app
