/*
 * Runs a shop where the player's looks stand in a row and a camera rig slides from one to the
 * next. The first run spawns one mannequin per look and starts at the stored choice. Buttons and
 * horizontal drags both go through ChangeCharacter, which moves current and lets UpdateCamera
 * refresh the target, labels and buttons; each tick then moves the rig towards that target.
 * Unlocking and selecting write the choice to the preferences.
 */
#include "progression/player_shop.h"

#include <cmath>

#include "match/player.h"
#include "platform/base/log.h"
#include "platform/core/resources.h"
#include "progression/outfit.h"

namespace progression {
using namespace eng;

void PlayerShop::Fields(FieldVisitor& f) {
    f("characters", characters);
    f("idle", idle);
    f("nameLabel", nameLabel);
    f("dist", dist);
    f("maxDragTime", maxDragTime);
    f("dragDistance", dragDistance);
    f("cameraHolder", cameraHolder);
    f("transitionSpeed", transitionSpeed);
    f("diamonds", diamonds);
    f("rightButton", rightButton);
    f("leftButton", leftButton);
    f("unlockButton", unlockButton);
    f("priceLabel", priceLabel);
    f("selectButton", selectButton);
    f("notice", notice);
}

void PlayerShop::OnCreate() {
    RegisterCall("Unlock", [this] { Unlock(); });
    RegisterCall("Select", [this] { Select(); });
    RegisterCall("Back", [this] { Back(); });
    // "Next" passes true, the same value a drag to the left gives, and both raise the index.
    RegisterCall("Next", [this] { ChangeCharacter(true); });
    RegisterCall("Previous", [this] { ChangeCharacter(false); });
    Resources& res = Engine::Current().resources();
    playerPrefab = Template{kPlayerPrefab, res.Exists(kPlayerPrefab) ? res.LoadTemplate(kPlayerPrefab) : nullptr};
    if (!playerPrefab) Log::Warning("No player prefab in resources");
}

void PlayerShop::OnFirstRun() {
    Vector3 p = Vector3::Zero();
    Resources& res = Engine::Current().resources();
    // Looks are tried in number order until one is missing, so their numbers must have no gaps:
    // without "Player_2", a "Player_3" is never reached. mannequinCount is both the next number to
    // try and the count so far.
    while (playerPrefab) {
        const std::string path = OutfitPath(true, mannequinCount);
        Outfit* look = res.Exists(path) ? res.Load<Outfit>(path) : nullptr;
        if (!look) break;
        SceneObject* copy = Instantiate(playerPrefab, p);
        if (!copy) break;
        if (Animator* a = copy->GetComponent<Animator>()) a->SetController(idle);
        // The mannequin is only on display, so its match behaviour is switched off.
        if (auto* pl = copy->GetComponent<match::Player>()) pl->SetEnabled(false);
        if (auto* ps = copy->GetComponentInChildren<ParticleSystem>(true)) ps->Stop();
        if (auto* m = copy->GetComponent<ModifyOutfit>()) {
            m->outfit = look;
            // Setting outfit alone changes nothing on the model; this call applies it.
            m->SetOutfit(false);
        }
        ++mannequinCount;
        p = p + Vector3{dist, 0.f, 0.f};
    }
    current = Prefs::GetInt("Player");
    UpdateCamera();
    // Puts the rig straight on the stored character, so the shop does not open with a slide along
    // the row. With dist 3 and character 2 it stands at x = 6.
    if (Transform* rig = cameraHolder.get()) rig->SetPosition(Vector3{dist * static_cast<float>(current), 0.f, 0.f});
    UpdateDiamondsLabel();
}

const Character* PlayerShop::Row(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= characters.size()) return nullptr;
    return &characters[static_cast<std::size_t>(index)];
}

void PlayerShop::UpdateCamera() {
    camTarget = Vector3{dist * static_cast<float>(current), 0.f, 0.f};
    // An index without a table row leaves the name and price texts as they were.
    if (const Character* row = Row(current)) {
        if (Label* l = nameLabel.get()) l->text = row->name;
        if (Label* l = priceLabel.get()) l->text = std::to_string(row->price);
    }
    const bool owned = Owned(current);
    // Hides a shortage message left from the character shown before.
    if (Label* l = notice.get()) l->gameObject().SetActive(false);
    if (SceneObject* b = unlockButton.get()) b->SetActive(!owned);
    if (SceneObject* b = selectButton.get()) b->SetActive(owned);
    if (SceneObject* b = leftButton.get()) b->SetActive(current > 0);
    if (SceneObject* b = rightButton.get()) b->SetActive(current < mannequinCount - 1);
}

void PlayerShop::UpdateDiamondsLabel() {
    if (Label* l = diamonds.get()) l->text = std::to_string(Prefs::GetInt("Diamonds"));
}

void PlayerShop::OnTick() {
    // MoveTowards stops at the target, so a long frame cannot carry the rig past it.
    if (Transform* rig = cameraHolder.get())
        rig->SetPosition(Vector3::MoveTowards(rig->position(), camTarget, transitionSpeed * Time::deltaTime()));
    const float x = Input::PointerPosition().x;
    if (Input::TouchCount() > 0 && Input::PointerDown()) {
        startPos = x;
        startTime = static_cast<float>(Time::realtimeSinceStartup());
        canSwitch = true;
        return;
    }
    if (!Input::PointerHeld() || !canSwitch) return;
    // A drag must cover its distance within maxDragTime of the press. After that, or after one
    // switch, canSwitch stays false until a new press, so one drag moves by one character at most.
    if (static_cast<float>(Time::realtimeSinceStartup()) - startTime > maxDragTime) {
        canSwitch = false;
    } else if (std::fabs(startPos - x) > dragDistance) {
        // With a press at x = 500 and a dragDistance of 100, reaching 380 gives 120 and, being to
        // the left, moves to the next character.
        ChangeCharacter(x < startPos);
        canSwitch = false;
    }
}

void PlayerShop::ChangeCharacter(bool left) {
    // A stored choice beyond the row still steps back into it.
    if (left && current < mannequinCount - 1)
        ++current;
    else if (!left && current > 0)
        --current;
    else
        return;
    UpdateCamera();
}

void PlayerShop::Unlock() {
    const Character* row = Row(current);
    if (!row) return;
    const int balance = Prefs::GetInt("Diamonds");
    // A balance equal to the price is enough and leaves zero. With 30 diamonds and a price of 50,
    // the notice asks for 20 more and nothing is stored.
    if (balance < row->price) {
        if (Label* l = notice.get()) {
            l->text = "Not enough diamonds: " + std::to_string(row->price - balance) + " more needed";
            l->gameObject().SetActive(true);
        }
        return;
    }
    Prefs::SetInt("Diamonds", balance - row->price);
    Prefs::SetInt(UnlockedKey(current), 1);
    // Buying also makes this the chosen character, without a press on select.
    Prefs::SetInt("Player", current);
    if (SceneObject* b = unlockButton.get()) b->SetActive(false);
    if (SceneObject* b = selectButton.get()) b->SetActive(true);
    UpdateDiamondsLabel();
}

void PlayerShop::Back() { Scenes::Load(1); }

void PlayerShop::Select() {
    Prefs::SetInt("Player", current);
    Log::Info("Load Scene Modif");
    Scenes::Load(1);
}

}  // namespace progression
