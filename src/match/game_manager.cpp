#include "match/game_manager.h"

#include <limits>

#include "match/ball.h"
#include "match/camera_movement.h"
#include "match/crowd.h"
#include "match/link_helpers.h"
#include "match/match_info.h"
#include "match/match_record.h"
#include "match/opponent.h"
#include "match/player.h"
#include "match/powerup.h"
#include "platform/base/log.h"
#include "platform/core/current.h"
#include "platform/base/random.h"
#include "services/ads.h"

namespace match {
using namespace eng;

namespace {
// A switch's face shows whether it is on.
void ShowSwitch(const Ref<Label>& label, const Ref<Image>& face, const char* name, bool on) {
    SetText(label, std::string(name) + (on ? "\nON" : "\nOFF"));
    if (Image* img = face.get()) img->color = on ? Color{0.55f, 0.86f, 0.56f, 1.f} : Color{0.62f, 0.62f, 0.62f, 1.f};
}
// Keep y and z, run to the middle.
Vector3 Middle(Vector3 v) { return {0.f, v.y, v.z}; }
}  // namespace

void GameManager::Fields(FieldVisitor& f) {
    f("winScene", winScene);
    f("playerServeOnly", playerServeOnly);
    f("pointsToWin", pointsToWin);
    f("transition", transition);
    f("cameraZoom", cameraZoom);
    f("canvas", canvas);
    f("visitors", visitors);
    f("cameraMovement", cameraMovement);
    f("ball", ball);
    f("player", player);
    f("opponent", opponent);
    f("spawnPos", spawnPos);
    f("opponentSpawnPos", opponentSpawnPos);
    f("countDown", countDown);
    f("scoreCamTarget", scoreCamTarget);
    f("confetti", confetti);
    f("playerPointsLabel", playerPointsLabel);
    f("opponentPointsLabel", opponentPointsLabel);
    f("playerPointsAnim", playerPointsAnim);
    f("opponentPointsAnim", opponentPointsAnim);
    f("matchPoint", matchPoint);
    f("colorSchemes", colorSchemes);
    f("floor", floor);
    f("stadium", stadium);
    f("court", court);
    f("runOff", runOff);
    f("scorePointAudio", scorePointAudio);
    f("losePointAudio", losePointAudio);
    f("matchPointAudio", matchPointAudio);
    f("audioLine", audioLine);
    f("vibrateLine", vibrateLine);
    f("audioLabel", audioLabel);
    f("vibrateLabel", vibrateLabel);
    f("audioButton", audioButton);
    f("vibrateButton", vibrateButton);
    f("pausePanel", pausePanel);
    f("optionsPanel", optionsPanel);
    f("characterAvailableIcon", characterAvailableIcon);
    f("bonus", bonus);
    f("bonuspopup", bonuspopup);
    f("bonuspopupLabel", bonuspopupLabel);
    f("diamondsLabel", diamondsLabel);
    f("diamondLabelAnim", diamondLabelAnim);
    f("maxBonusTargets", maxBonusTargets);
    f("bonusEndSeconds", bonusEndSeconds);
}

void GameManager::OnCreate() {
    Show(canvas, true);
    screenRevive = Find("Revive panel");
    Show(screenRevive, false);
    // The pause panel lies over the whole match UI; while it is hidden it is
    // not there at all, so it takes no tap meant for what is below.
    if (Animator* panel = pausePanel.get()) panel->gameObject().SetActive(panel->GetBool("Show"));
    RegisterCall("Pause", [this] { Pause(); });
    RegisterCall("SetAudio", [this] { SetAudio(true); });
    RegisterCall("SetHaptic", [this] { SetHaptic(true); });
    RegisterCall("CharacterSelection", [this] { CharacterSelection(); });
    RegisterCall("Home", [this] { Home(); });
    RegisterCall("OnClickContinue", [this] { OnClickContinue(); });
    RegisterCall("OnClickRevive", [this] { OnClickRevive(); });
    RegisterCall("Out", [this] { Out(); });
}

void GameManager::OnFirstRun() {
    MatchRecord::Of().BeginMatch();
    ShowConfetti(false);
    SetColorScheme();
    if (Player* p = player.get()) p->showBar = true;
    SetAudio(false);
    ShowSwitch(vibrateLabel, vibrateButton, "VIBRATE", Prefs::GetInt("Haptic") == 0);
    if (bonus) {
        if (Label* l = diamondsLabel.get()) l->gameObject().SetActive(false);
    } else {
        Show(characterAvailableIcon, Prefs::GetInt("Diamonds") >= kCharacterIconDiamonds);
    }
}

void GameManager::SetColorScheme() {
    if (colorSchemes.empty()) return;
    const ColorScheme& s = colorSchemes[static_cast<std::size_t>(Random::Range(0, static_cast<int>(colorSchemes.size())))];
    if (floor) floor->color = s.floor;
    if (stadium) stadium->color = s.background;
    if (court) court->color = s.court;
    if (runOff)
        runOff->color =
            s.runOff.a > 0.f ? s.runOff : Color{s.court.r * 0.68f, s.court.g * 0.7f, s.court.b * 0.66f, 1.f};
}

void GameManager::ShowConfetti(bool show) {
    for (auto& c : confetti) Show(c, show);
}

// --- points

void GameManager::Serve() {
    // The ball of the last point leaves the court as the next is served, as ball
    // kids would take it. From then on nothing asks where it is (the players, the
    // referee and the point record follow the new ball) and, its point decided, the
    // court's volumes and its own landings ignore it; it would only roll on, a body
    // in every physics step. It stays while it could still leave a crater (burning)
    // or bounce up into a power-up (which asks only who struck it last). Window and
    // headless take it off alike, so both simulate the same bodies and a window run
    // replays headless step for step.
    if (Ball* old = ballScript.get(); old && old->inactive && !old->burning() && !old->CanReach(PowerupFloor()))
        Destroy(&old->gameObject());
    Transform* at = spawnPos.get();
    SceneObject* copy = Instantiate(ball, at ? at->position() : Vector3::Zero());
    if (!copy) return;
    if (Player* p = player.get()) p->ball = &copy->transform();
    if (Opponent* o = opponent.get()) o->ball = &copy->transform();
    ballScript = copy->GetComponent<Ball>();
}

// The lowest a power-up's volume reaches, with room to spare; none when there is no spawner.
float GameManager::PowerupFloor() const {
    auto* spawner = FindObjectOfType<PowerupBallSpawner>();
    return spawner ? spawner->transform().position().y - kPowerupReach : std::numeric_limits<float>::infinity();
}

void GameManager::CourtTriggered(bool net) {
    Ball* b = ballScript.get();
    bool playerLast = b && b->playerHit;
    if (net) MatchRecord::Of().EndBy("net");
    // The net goes against the last striker, the court for them.
    if (net == playerLast)
        LosePoint();
    else
        WinPoint();
}

void GameManager::FireBall() {
    MatchRecord::Of().EndBy("fire ball");
    WinPoint();
    if (CameraMovement* cam = cameraMovement.get()) StartRoutine(cam->Shake(0.2f, 1.2f));
}

// Once a side has its points the match is decided: a late ball adds nothing.
void GameManager::WinPoint() {
    if (playerPoints >= pointsToWin || opponentPoints >= pointsToWin) return;
    ++playerPoints;
    MatchRecord::Of().Point(*this, true);
    if (!resetting) StartRoutine(CheckAndReset(true));
}

void GameManager::LosePoint() {
    if (playerPoints >= pointsToWin || opponentPoints >= pointsToWin) return;
    ++opponentPoints;
    MatchRecord::Of().Point(*this, false);
    if (!resetting) StartRoutine(CheckAndReset(false));
}

void GameManager::ResetTargets() {
    if (Player* p = player.get()) {
        p->SetTarget(Middle(p->transform().position()));
        if (Animator* rc = p->rangeCircle.get()) rc->SetBool("Show", false);
    }
    if (Opponent* o = opponent.get()) o->SetTarget(Middle(o->transform().position()));
    if (Ball* b = ballScript.get(); b && !b->inactive) b->inactive = true;
}

// The winner of the point cheers and the loser slumps, while both are still in
// sight (the camera turns to the score board a moment later).
void GameManager::React(bool wonPoint) {
    if (Player* p = player.get()) Trigger(p->anim, wonPoint ? kPointWon : kPointLost);
    if (Opponent* o = opponent.get()) Trigger(o->anim, wonPoint ? kPointLost : kPointWon);
}

Routine GameManager::CheckAndReset(bool wonPoint) {
    resetting = true;
    if (bonus) {
        StartRoutine(BonusDone());
        co_return;
    }
    ResetTargets();
    React(wonPoint);
    co_await Seconds(0.75);

    if (CameraMovement* cam = cameraMovement.get()) cam->SwitchTargetTemp(scoreCamTarget, 1.5f, 0.5f);
    co_await Seconds(0.5);

    if (wonPoint) {
        if (VisitorSpawner* v = visitors.get()) v->Cheer();
        for (std::size_t i = 0; i < confetti.size(); ++i) {
            Show(confetti[i], true);
            co_await Seconds(0.15);
        }
        Trigger(playerPointsAnim, "Effect");
        Play(scorePointAudio);
    } else {
        if (VisitorSpawner* v = visitors.get()) v->Disbelief();
        Trigger(opponentPointsAnim, "Effect");
        Play(losePointAudio);
    }
    co_await Seconds(1.0 / 6.0);

    SetText(opponentPointsLabel, std::to_string(opponentPoints));
    SetText(playerPointsLabel, std::to_string(playerPoints));
    if (auto* spawner = FindObjectOfType<PowerupBallSpawner>()) spawner->RandomSpawn();
    co_await Seconds(0.25);

    if (playerPoints >= pointsToWin) {
        StartRoutine(Done(true));
    } else if (opponentPoints >= pointsToWin) {
        DisplayReviveScreen();
    } else if (playerPoints == pointsToWin - 1 || opponentPoints == pointsToWin - 1) {
        co_await Seconds(0.5);
        Trigger(matchPoint, "Show");
        Play(matchPointAudio);
        co_await Seconds(0.5);
    }
    co_await Seconds(1.0);

    ShowConfetti(false);
    Player* p = player.get();
    if (playerServeOnly) {
        if (p) p->showBar = true;
    } else if (playerServe) {
        if (p) p->showBar = true;
        playerServe = false;
    } else {
        StartRoutine(OpponentServe());
        playerServe = true;
    }
    co_await Seconds(1.0);
    resetting = false;
}

void GameManager::DisplayReviveScreen() {
    Log::Info("IMPLEMENT SECOND LIFE SCREEN");
    Time::SetTimeScale(0.f);
    Show(screenRevive, true);
}

Routine GameManager::OpponentServe() {
    Trigger(countDown, "Countdown");
    co_await Seconds(3.0);
    if (Opponent* o = opponent.get()) {
        StartRoutine(o->JustHit());
        Trigger(o->anim, "Serve");
    }
    co_await Seconds(0.28);
    Serve();
    MatchRecord::Of().Serve(false);
    if (Opponent* o = opponent.get()) o->HitBall(true, opponentSpawnPos);
}

Routine GameManager::Done(bool wonMatch) {
    Log::Info("MANAGER ADS INTER");
    services::ManagerAds::ShowInterstitial();
    Trigger(transition, "transition");
    Trigger(cameraZoom, "zoom");
    co_await Seconds(0.25);
    SceneObject* carrier = CreateObject("MatchInfo");
    auto* info = carrier->AddComponent<MatchInfo>();
    info->won = wonMatch;
    info->scoreText = std::to_string(playerPoints) + " - " + std::to_string(opponentPoints);
    MatchRecord::Of().Match(wonMatch, info->scoreText);
    KeepAcrossLoads(carrier);
    Scenes::Load(winScene);
}

// --- revive

void GameManager::OnClickRevive() {
    Ref<GameManager> self = this;
    services::ManagerAds::ShowRewardedAd([self] {
        if (GameManager* gm = self.get()) gm->Revive();
    });
}

void GameManager::Revive() {
    Time::SetTimeScale(1.f);
    StopAllRoutines();
    Show(screenRevive, false);
    --opponentPoints;
    StartRoutine(CheckAndReset(true));
}

void GameManager::OnClickContinue() {
    Time::SetTimeScale(1.f);
    Show(screenRevive, false);
    StartRoutine(Done(false));
}

// --- bonus level

void GameManager::AddBonus() {
    ++bonusDiamonds;
    Play(scorePointAudio);
    Label* label = diamondsLabel.get();
    if (label && !label->gameObject().activeSelf()) label->gameObject().SetActive(true);
    if (bonusDiamonds < Prefs::GetInt("Bonus max") + 3) {
        StartRoutine(UpdateDiamondLabel());
    } else {
        resetting = true;
        if (label) label->gameObject().SetActive(false);
        StartRoutine(BonusDone());
    }
}

Routine GameManager::UpdateDiamondLabel() {
    Trigger(diamondLabelAnim, "Play");
    co_await Seconds(1.0 / 6.0);
    SetText(diamondsLabel, std::to_string(bonusDiamonds));
}

Routine GameManager::BonusDone() {
    Prefs::AddInt("Diamonds", bonusDiamonds);
    SetText(bonuspopupLabel, "+" + std::to_string(bonusDiamonds));
    int bonusMax = Prefs::GetInt("Bonus max");
    if (bonusMax < maxBonusTargets - 3) Prefs::SetInt("Bonus max", bonusMax + 1);
    Trigger(bonuspopup, "Play");
    co_await Seconds(bonusEndSeconds);
    Trigger(transition, "transition");
    co_await Seconds(0.25);
    Scenes::Load(0);
}

// --- pause and switches

bool GameManager::paused() const {
    if (Animator* panel = pausePanel.get()) return panel->GetBool("Show");
    return pausedHere_;
}

bool GameManager::optionsOpen() const {
    SceneObject* o = optionsPanel.get();
    return o && o->activeInHierarchy();
}

// The options panel stops the match while it is open and gives back the time
// scale it found (to the pause panel, when that froze the game meanwhile). The
// match's own stops (the options, the pause panel once it froze, the revive
// offer) keep the time scale at 0 whatever else sets it while they are up: the
// welcome-back panel's Continue sets 1, and the opponent would serve behind them.
void GameManager::OnLateTick() {
    const bool open = optionsOpen();
    if (open && !optionsHold_) {
        optionsHold_ = true;
        scaleBeforeOptions_ = froze_ ? scaleBeforePause_ : Time::timeScale();
    } else if (!open && optionsHold_) {
        optionsHold_ = false;
        if (froze_)
            scaleBeforePause_ = scaleBeforeOptions_;
        else
            Time::SetTimeScale(scaleBeforeOptions_);
    }
    SceneObject* revive = screenRevive.get();
    const bool holds = optionsHold_ || froze_ || (revive && revive->activeInHierarchy());
    if (holds && Time::timeScale() != 0.f) Time::SetTimeScale(0.f);
}

void GameManager::Pause() {
    Animator* panel = pausePanel.get();
    bool show = !paused();
    pausedHere_ = show;
    if (panel) {
        if (show) panel->gameObject().SetActive(true);
        panel->SetBool("Show", show);
        if (!show) panel->gameObject().SetActive(false);
    }
    // A freeze still waiting for the panel to appear must not land after an unpause.
    StopRoutine(freeze_);
    freeze_ = StartRoutine(Freeze(show));
}

// Closing the panel gives back the time scale it found, so whatever had the
// game stopped before (the revive offer) keeps it stopped.
Routine GameManager::Freeze(bool freeze) {
    if (freeze) {
        froze_ = false;
        co_await RealSeconds(1.0 / 3.0);
        scaleBeforePause_ = Time::timeScale();
        froze_ = true;
        Time::SetTimeScale(0.f);
    } else if (froze_) {
        froze_ = false;
        Time::SetTimeScale(scaleBeforePause_);
    }
}

void GameManager::SetAudio(bool change) {
    int value = Prefs::GetInt("Audio");
    if (change) {
        value = value == 0 ? 1 : 0;
        Prefs::SetInt("Audio", value);
    }
    Show(audioLine, value == 1);
    ShowSwitch(audioLabel, audioButton, "SOUND", value == 0);
    AudioListener::SetVolume(value == 0 ? 1.f : 0.f);
}

void GameManager::SetHaptic(bool change) {
    int value = Prefs::GetInt("Haptic");
    if (change) {
        value = value == 0 ? 1 : 0;
        Prefs::SetInt("Haptic", value);
    }
    Show(vibrateLine, value == 1);
    ShowSwitch(vibrateLabel, vibrateButton, "VIBRATE", value == 0);
    useHapticFeedback = value == 0;
}

void GameManager::CharacterSelection() { Scenes::Load("Player shop"); }

void GameManager::Home() {
    // Leaving the match: none of its stops may hold the scale it leaves with.
    froze_ = optionsHold_ = false;
    Time::SetTimeScale(1.f);
    Scenes::Load(Scenes::ActiveBuildIndex());
}

// --- the score board

int ScoreBoard::Segments(int d) {
    static constexpr int kMasks[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
    return d >= 0 && d <= 9 ? kMasks[d] : 0;
}

void ScoreBoard::OnFirstRun() {
    // In the board's own units (it spans -0.5..0.5); its +z faces the camera,
    // so the camera's left is the board's +x.
    constexpr float kDigitW = 0.11f, kDigitH = 0.62f, kBarX = 0.035f, kBarY = 0.09f, kFront = 0.6f;
    const float centres[2][2] = {{0.2f, 0.34f}, {-0.34f, -0.2f}};  // [side][ones, tens]
    for (int side = 0; side < 2; ++side)
        for (int place = 0; place < 2; ++place) {
            const float cx = centres[side][place];
            struct Bar {
                float x, y, w, h;
            };
            const float hw = kDigitW / 2.f, hh = kDigitH / 2.f;
            const Bar bars[7] = {
                {0.f, hh, kDigitW, kBarY},         {-hw, hh / 2.f, kBarX, hh},  {-hw, -hh / 2.f, kBarX, hh},
                {0.f, -hh, kDigitW, kBarY},        {hw, -hh / 2.f, kBarX, hh},  {hw, hh / 2.f, kBarX, hh},
                {0.f, 0.f, kDigitW, kBarY},
            };
            for (int b = 0; b < 7; ++b) {
                SceneObject* o = CreateObject("Digit bar", &transform());
                o->transform().SetLocalPosition({cx + bars[b].x, bars[b].y, kFront});
                o->transform().SetLocalScale({bars[b].w, bars[b].h, 0.2f});
                auto* r = o->AddComponent<MeshRenderer>();
                r->mesh = PrimitiveMesh::Box;
                if (digit) r->SetSharedMaterial(digit);
                o->SetActive(false);
                bars_[side][place][b] = o;
            }
        }
    // The dash between the scores.
    SceneObject* dash = CreateObject("Digit bar", &transform());
    dash->transform().SetLocalPosition({0.f, 0.f, kFront});
    dash->transform().SetLocalScale({0.06f, kBarY, 0.2f});
    auto* r = dash->AddComponent<MeshRenderer>();
    r->mesh = PrimitiveMesh::Box;
    if (digit) r->SetSharedMaterial(digit);
}

void ScoreBoard::OnTick() {
    GameManager* gm = manager.get();
    if (!gm) return;
    auto read = [](const Ref<Label>& l, int fallback) {
        Label* label = l.get();
        if (!label) return fallback;
        if (label->text.empty() || label->text.size() > 2) return -1;
        int v = 0;
        for (char c : label->text) {
            if (c < '0' || c > '9') return -1;
            v = v * 10 + (c - '0');
        }
        return v;
    };
    Show(0, read(gm->playerPointsLabel, gm->playerPoints));
    Show(1, read(gm->opponentPointsLabel, gm->opponentPoints));
}

void ScoreBoard::Show(int side, int value) {
    if (value > 99) value = 99;
    if (shown_[side] == value) return;
    shown_[side] = value;
    const int ones = value < 0 ? 0 : Segments(value % 10);
    const int tens = value < 10 ? 0 : Segments(value / 10);
    for (int b = 0; b < 7; ++b) {
        if (SceneObject* o = bars_[side][0][b].get()) o->SetActive((ones >> b) & 1);
        if (SceneObject* o = bars_[side][1][b].get()) o->SetActive((tens >> b) & 1);
    }
}

}  // namespace match
