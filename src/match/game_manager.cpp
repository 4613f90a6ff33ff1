#include "match/game_manager.h"

#include "match/ball.h"
#include "match/camera_movement.h"
#include "match/crowd.h"
#include "match/match_info.h"
#include "match/opponent.h"
#include "match/player.h"
#include "platform/log.h"
#include "platform/random.h"
#include "services/ads.h"

namespace match {
using namespace eng;

namespace {
void Trigger(const Ref<Animator>& a, const char* name) {
    if (Animator* anim = a.get()) anim->SetTrigger(name);
}
void Play(const Ref<AudioSource>& a) {
    if (AudioSource* s = a.get()) s->Play();
}
void Show(const Ref<SceneObject>& o, bool show) {
    if (SceneObject* obj = o.get()) obj->SetActive(show);
}
void SetText(const Ref<Label>& l, std::string text) {
    if (Label* label = l.get()) label->text = std::move(text);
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
    f("scorePointAudio", scorePointAudio);
    f("losePointAudio", losePointAudio);
    f("matchPointAudio", matchPointAudio);
    f("audioLine", audioLine);
    f("vibrateLine", vibrateLine);
    f("pausePanel", pausePanel);
    f("characterAvailableIcon", characterAvailableIcon);
    f("bonus", bonus);
    f("bonuspopup", bonuspopup);
    f("bonuspopupLabel", bonuspopupLabel);
    f("diamondsLabel", diamondsLabel);
    f("diamondLabelAnim", diamondLabelAnim);
    f("maxBonusTargets", maxBonusTargets);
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
    ShowConfetti(false);
    SetColorScheme();
    if (Player* p = player.get()) p->showBar = true;
    SetAudio(false);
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
}

void GameManager::ShowConfetti(bool show) {
    for (auto& c : confetti) Show(c, show);
}

// --- points

void GameManager::Serve() {
    Transform* at = spawnPos.get();
    SceneObject* copy = Instantiate(ball, at ? at->position() : Vector3::Zero());
    if (!copy) return;
    if (Player* p = player.get()) p->ball = &copy->transform();
    if (Opponent* o = opponent.get()) o->ball = &copy->transform();
    ballScript = copy->GetComponent<Ball>();
}

void GameManager::CourtTriggered(bool net) {
    Ball* b = ballScript.get();
    bool playerLast = b && b->playerHit;
    // The net goes against the last striker, the court for them.
    if (net == playerLast)
        LosePoint();
    else
        WinPoint();
}

void GameManager::FireBall() {
    WinPoint();
    if (CameraMovement* cam = cameraMovement.get()) StartRoutine(cam->Shake(0.2f, 1.2f));
}

// Once a side has its points the match is decided: a late ball adds nothing.
void GameManager::WinPoint() {
    if (playerPoints >= pointsToWin || opponentPoints >= pointsToWin) return;
    ++playerPoints;
    if (!resetting) StartRoutine(CheckAndReset(true));
}

void GameManager::LosePoint() {
    if (playerPoints >= pointsToWin || opponentPoints >= pointsToWin) return;
    ++opponentPoints;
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

Routine GameManager::CheckAndReset(bool wonPoint) {
    resetting = true;
    if (bonus) {
        StartRoutine(BonusDone());
        co_return;
    }
    ResetTargets();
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
    Prefs::SetInt("Diamonds", Prefs::GetInt("Diamonds") + bonusDiamonds);
    SetText(bonuspopupLabel, "+" + std::to_string(bonusDiamonds));
    int bonusMax = Prefs::GetInt("Bonus max");
    if (bonusMax < maxBonusTargets - 3) Prefs::SetInt("Bonus max", bonusMax + 1);
    Trigger(bonuspopup, "Play");
    co_await Seconds(1.0);
    Trigger(transition, "transition");
    co_await Seconds(0.25);
    Scenes::Load(0);
}

// --- pause and switches

bool GameManager::paused() const {
    if (Animator* panel = pausePanel.get()) return panel->GetBool("Show");
    return pausedHere_;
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
    AudioListener::SetVolume(value == 0 ? 1.f : 0.f);
}

void GameManager::SetHaptic(bool change) {
    int value = Prefs::GetInt("Haptic");
    if (change) {
        value = value == 0 ? 1 : 0;
        Prefs::SetInt("Haptic", value);
    }
    Show(vibrateLine, value == 1);
    useHapticFeedback = value == 0;
}

void GameManager::CharacterSelection() { Scenes::Load("Player shop"); }

void GameManager::Home() {
    Time::SetTimeScale(1.f);
    Scenes::Load(Scenes::ActiveBuildIndex());
}

}  // namespace match
