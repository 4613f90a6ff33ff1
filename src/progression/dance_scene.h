// The results scene: the two characters of the match dancing, the result and its
// bar, and after a win the tournament ladder or the cup. It is the one place that
// moves the tournament on: "Tournament", "Tournament Match Number" and "Match" are
// advanced or rewound here, once per visit, and the ladder is drawn here.
#pragma once

#include <string>
#include <vector>

#include "platform/kinds/animator.h"
#include "platform/kinds/audio.h"
#include "platform/core/engine.h"
#include "platform/kinds/render.h"
#include "platform/kinds/ui.h"

namespace progression {

// One entry of the table of tournament names, used in turn.
struct TournamentTitle {
    std::string name;
    eng::Color textColor = eng::Color::White();
    void Fields(eng::FieldVisitor& f) {
        f("name", name);
        f("textColor", textColor);
    }
};

class DanceScene : public eng::Component {
    ENG_COMPONENT(DanceScene)
public:
    static constexpr const char* kPlayerPrefab = "Character prefabs/Player base prefab";
    static constexpr const char* kOpponentPrefab = "Character prefabs/Opponent base prefab";
    static constexpr int kSlots = 8;   // the ladder: slot 0 is the player
    static constexpr int kDances = 7;  // "Type" 1..7
    static constexpr int kLadderDraw = 200;  // outfit numbers drawn for the far side of the ladder

    // Editor-set.
    std::vector<eng::Ref<eng::Renderer>> renderers;
    eng::Material* winMat = nullptr;
    eng::Material* loseMat = nullptr;
    float duration = 4.f;
    std::vector<eng::Ref<eng::Transform>> characters;
    eng::AnimatorController* idle = nullptr;
    std::vector<eng::RenderTexture*> characterTextures;
    std::vector<eng::Ref<eng::Image>> images;
    eng::Color winFog = eng::Color::White(), loseFog = eng::Color::Black();
    // The title's (and the labels beside it on the same background) colour
    // after a win and after a loss: each must read on its own fog colour.
    eng::Color winTextColor = eng::Color::Black(), loseTextColor = eng::Color::White();
    std::vector<eng::Ref<eng::Label>> resultLabels;
    eng::Ref<eng::Label> title;
    eng::Ref<eng::Animator> titleAnim;
    std::string nextScene = "Match";
    eng::Ref<eng::Label> score;
    eng::Ref<eng::Image> bar;
    eng::Ref<eng::AudioSource> winAudio, loseAudio;
    eng::Ref<eng::Animator> mainPanel;
    eng::Ref<eng::SceneObject> tournamentInfo;
    eng::Ref<eng::Label> tournamentTitle;
    std::vector<TournamentTitle> tournamentNames;
    eng::Ref<eng::Label> tournamentSmallLabel;
    eng::Ref<eng::Transform> playerIndicator;
    std::vector<eng::Ref<eng::Transform>> targets;
    float indicatorSpeed = 300.f;
    float revealDelay = 0.3f;
    eng::Ref<eng::Animator> transition;
    eng::Ref<eng::CanvasGroup> tournamentGroup, cupGroup;
    eng::Ref<eng::SceneObject> bonusButton;
    // Shower over the dancers after a win, and round the cup while it shows.
    std::vector<eng::Ref<eng::ParticleSystem>> confetti, cupConfetti;

    // Set by code.
    eng::Ref<eng::Animator> player, opponent;  // the dancers, handed over by DanceSetup
    eng::Template playerPrefab, opponentPrefab;
    bool won = true;
    bool wonTournament = false;
    bool moveIndicator = false;
    eng::Vector3 indicatorTarget;

    void Fields(eng::FieldVisitor& f) override;
    void OnCreate() override;
    void OnFirstRun() override;
    void OnTick() override;

    void LoadBonus();
    // Draws a new ladder into the preference store.
    static void SetCharacterData();
    // Spawns the eight ladder characters.
    void LoadCharacters();

    eng::Routine Continue();
    eng::Routine AssignTextures(int tournamentMatch);
    eng::Routine LoadScene(bool bonus);

    // "Opponent 3": the key of a ladder slot's outfit.
    static std::string OpponentKey(int slot) { return "Opponent " + std::to_string(slot); }

private:
    eng::RenderTexture* TextureOf(int slot) const;
    void Show(int image, int slot);
};

// Places the two dancers of the results scene, in the outfits of the match just
// played, and hands their animators to the scene's DanceScene.
class DanceSetup : public eng::Component {
    ENG_COMPONENT(DanceSetup)
public:
    eng::Ref<eng::Transform> playerPosition, opponentPosition;
    eng::AnimatorController* danceController = nullptr;
    eng::Template playerPrefab, opponentPrefab;  // loaded on creation

    void Fields(eng::FieldVisitor& f) override;
    void OnCreate() override;
};

// Shows the cup of the current tournament: one model per tournament in turn.
class Cup : public eng::Component {
    ENG_COMPONENT(Cup)
public:
    std::vector<eng::Ref<eng::SceneObject>> cups;
    void Fields(eng::FieldVisitor& f) override { f("cups", cups); }
    void OnCreate() override;
};

// Keeps a UI element's anchored position on its transform's local x and y, so a
// marker moved as a placement point (the ladder's indicator) moves on screen.
class RectFollowsPosition : public eng::Component {
    ENG_COMPONENT(RectFollowsPosition)
public:
    void OnCreate() override { OnLateTick(); }
    void OnLateTick() override;
};

}  // namespace progression
