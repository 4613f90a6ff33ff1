// The match controller: serves, points, the sequence after each point, the end
// of the match, the revive, the bonus level, pause and the in-match switches.
#pragma once

#include <string>
#include <vector>

#include "platform/kinds/animator.h"
#include "platform/kinds/audio.h"
#include "platform/core/engine.h"
#include "platform/kinds/render.h"
#include "platform/kinds/ui.h"

namespace match {

class Ball;
class Player;
class Opponent;
class CameraMovement;
class VisitorSpawner;
class PowerupBallSpawner;

struct ColorScheme {
    eng::Color floor, background, court;
    // Round the lines; when not given, a darker shade of the court.
    eng::Color runOff{0.f, 0.f, 0.f, 0.f};
    void Fields(eng::FieldVisitor& f) {
        f("floor", floor);
        f("background", background);
        f("court", court);
        f("runOff", runOff);
    }
};

class GameManager : public eng::Component {
    ENG_COMPONENT(GameManager)
public:
    // Editor-set.
    std::string winScene = "Dance scene";
    bool playerServeOnly = false;
    int pointsToWin = 3;
    eng::Ref<eng::Animator> transition, cameraZoom;
    eng::Ref<eng::SceneObject> canvas;
    eng::Ref<VisitorSpawner> visitors;
    eng::Ref<CameraMovement> cameraMovement;
    eng::Template ball;
    eng::Ref<Player> player;
    eng::Ref<Opponent> opponent;
    eng::Ref<eng::Transform> spawnPos, opponentSpawnPos, scoreCamTarget;
    eng::Ref<eng::Animator> countDown;
    std::vector<eng::Ref<eng::SceneObject>> confetti;
    eng::Ref<eng::Label> playerPointsLabel, opponentPointsLabel;
    eng::Ref<eng::Animator> playerPointsAnim, opponentPointsAnim, matchPoint;
    std::vector<ColorScheme> colorSchemes;
    eng::Material* floor = nullptr;
    eng::Material* stadium = nullptr;
    eng::Material* court = nullptr;
    eng::Material* runOff = nullptr;
    eng::Ref<eng::AudioSource> scorePointAudio, losePointAudio, matchPointAudio;
    eng::Ref<eng::SceneObject> audioLine, vibrateLine;
    // The switches' faces: "SOUND ON" or "SOUND OFF", lit or greyed.
    eng::Ref<eng::Label> audioLabel, vibrateLabel;
    eng::Ref<eng::Image> audioButton, vibrateButton;
    eng::Ref<eng::Animator> pausePanel;
    // The options panel over the match: while it is open the match holds still
    // and takes no stroke (it pauses the game as the pause panel does).
    eng::Ref<eng::SceneObject> optionsPanel;
    eng::Ref<eng::SceneObject> characterAvailableIcon;
    bool bonus = false;
    eng::Ref<eng::Animator> bonuspopup;
    eng::Ref<eng::Label> bonuspopupLabel, diamondsLabel;
    eng::Ref<eng::Animator> diamondLabelAnim;
    int maxBonusTargets = 3;
    // How long the bonus level's end stays up before the transition: long enough
    // to read what was won.
    float bonusEndSeconds = 1.f;

    // Run-time state.
    int playerPoints = 0;
    int opponentPoints = 0;
    eng::Ref<Ball> ballScript;
    bool resetting = false;
    bool playerServe = false;
    int bonusDiamonds = 0;
    bool useHapticFeedback = false;
    eng::Ref<eng::SceneObject> screenRevive;

    void Fields(eng::FieldVisitor& f) override;
    void OnCreate() override;
    void OnFirstRun() override;

    // Called by the other match components.
    void Serve();
    void CourtTriggered(bool net);
    void FireBall();
    void WinPoint();
    void LosePoint();
    void AddBonus();

    // Bound to scene controls.
    void Pause();
    // The pause panel is up: the match takes no stroke and no tap below it.
    bool paused() const;
    bool optionsOpen() const;
    // A panel of the match is up (pause or options): strokes wait.
    bool blocked() const { return paused() || optionsOpen(); }
    // Keeps the match still under its own stops (see the source).
    void OnLateTick() override;
    void SetAudio(bool change);
    void SetHaptic(bool change);
    void CharacterSelection();
    void Home();
    void OnClickContinue();
    void OnClickRevive();
    void Out() { LosePoint(); }
    void Revive();

    // Timed routines, each started on this controller.
    eng::Routine CheckAndReset(bool wonPoint);
    eng::Routine Done(bool wonMatch);
    eng::Routine OpponentServe();
    eng::Routine BonusDone();
    eng::Routine UpdateDiamondLabel();
    eng::Routine Freeze(bool freeze);

    void SetColorScheme();
    float PowerupFloor() const;
    static constexpr int kCharacterIconDiamonds = 20;  // enough to buy someone new
    static constexpr float kPowerupReach = 0.5f;       // a power-up's radius, with room to spare
    // The characters' reactions to a point, triggers of their animators.
    static constexpr const char* kPointWon = "Point won";
    static constexpr const char* kPointLost = "Point lost";

private:
    void DisplayReviveScreen();
    void ResetTargets();
    void React(bool wonPoint);
    void ShowConfetti(bool show);
    eng::RoutineId freeze_;
    bool pausedHere_ = false;      // stands in for "Show" when there is no panel
    bool froze_ = false;           // this pause set the time scale to 0
    float scaleBeforePause_ = 1.f;  // the time scale the pause found
    bool optionsHold_ = false;      // the options panel is open and holds the match
    float scaleBeforeOptions_ = 1.f;  // the time scale to give back when it closes
};

// The board at the far end: both scores in large lit digits, the player's on
// the left as on the screen. It shows what the score labels show, so it changes
// with them. The digits are bars it makes under itself on first run.
class ScoreBoard : public eng::Component {
    ENG_COMPONENT(ScoreBoard)
public:
    eng::Ref<GameManager> manager;
    eng::Material* digit = nullptr;

    void Fields(eng::FieldVisitor& f) override {
        f("manager", manager);
        f("digit", digit);
    }
    void OnFirstRun() override;
    void OnTick() override;

    // Which of the seven bars (top, top right, bottom right, bottom, bottom
    // left, top left, middle) light for 0..9, as bits 0..6.
    static int Segments(int digit);
    // The two numbers shown; -1 while a label shows none.
    int shownPlayer() const { return shown_[0]; }
    int shownOpponent() const { return shown_[1]; }

private:
    void Show(int side, int value);
    // [side][digit: ones, tens][bar]
    eng::Ref<eng::SceneObject> bars_[2][2][7];
    int shown_[2] = {-2, -2};
};

}  // namespace match
