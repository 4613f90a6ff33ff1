// The character shop: every player look as a mannequin in a row along x, browsed
// by swiping or with the arrows while the camera rig glides along; locked looks
// are bought with diamonds, and the one on show is chosen for every later scene.
#pragma once

#include <string>
#include <vector>

#include "platform/kinds/animator.h"
#include "platform/core/engine.h"
#include "platform/kinds/ui.h"

namespace progression {

// One row of the shop's table: row k belongs to the look "Player_" + k.
struct Character {
    std::string name;
    int price = 0;
    void Fields(eng::FieldVisitor& f) {
        f("name", name);
        f("price", price);
    }
};

class PlayerShop : public eng::Component {
    ENG_COMPONENT(PlayerShop)
public:
    static constexpr const char* kPlayerPrefab = "Character prefabs/Player base prefab";
    static constexpr int kFreeCharacters = 4;  // 0..3 never need buying

    // Editor-set.
    std::vector<Character> characters;
    eng::AnimatorController* idle = nullptr;
    eng::Ref<eng::Label> nameLabel;
    float dist = 2.f;
    float maxDragTime = 0.3f;
    float dragDistance = 80.f;
    eng::Ref<eng::Transform> cameraHolder;
    float transitionSpeed = 8.f;
    eng::Ref<eng::Label> diamonds;
    eng::Ref<eng::SceneObject> rightButton, leftButton;
    eng::Ref<eng::SceneObject> unlockButton;
    eng::Ref<eng::Label> priceLabel;
    // The choose control; kept hidden while the character on show is locked, so a
    // locked look cannot be had for free. Not required: without it nothing is hidden.
    eng::Ref<eng::SceneObject> selectButton;
    // Says why a buy did nothing (too few diamonds); hidden again when the
    // character on show changes. Not required.
    eng::Ref<eng::Label> notice;

    // Set by code.
    eng::Template playerPrefab;
    int mannequinCount = 0;
    int current = 0;
    eng::Vector3 camTarget;
    float startPos = 0.f;
    float startTime = 0.f;
    bool canSwitch = false;

    void Fields(eng::FieldVisitor& f) override;
    void OnCreate() override;
    void OnFirstRun() override;
    void OnTick() override;

    // true: the next character (index + 1); false: the previous one.
    void ChangeCharacter(bool left);
    void Unlock();
    void Select();
    // Leaves for the match without choosing: "Player" stays as it was.
    void Back();
    void UpdateCamera();
    void UpdateDiamondsLabel();

    static std::string UnlockedKey(int index) { return "Unlocked" + std::to_string(index); }
    // Whether `index` can be chosen without buying it.
    static bool Owned(int index) { return index < kFreeCharacters || eng::Prefs::GetInt(UnlockedKey(index)) == 1; }

private:
    const Character* Row(int index) const;
};

}  // namespace progression
