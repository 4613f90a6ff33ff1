/*
 * Panels add themselves to one run-wide list and hide on creation; opening one by name walks that
 * list, showing the matches and closing the rest. The options panel builds on such a panel: each
 * press writes the new value to the save store, then updates its knob or label. The layout, text
 * and frame rate choices also go through PlayOptions::ApplyAll, which reads the store, so the save
 * has to come first. A separate component turns the device's safe area into anchors.
 */
#include "shell/menus.h"

#include <string>

#include "shell/play_options.h"

#include "persistence/save_store.h"
#include "platform/base/log.h"
#include "platform/core/class_state.h"

namespace shell {

// Kept for the whole run; ResetAll clears it for a fresh start in the same process.
const eng::ClassState kUI_MenuState{"UI_Menu", &UI_Menu::ResetForTests};
using persistence::ManagerSave;

UI_Menu::UI_Menu() {
    RegisterCall("OpenMenu", [this] { OpenMenu(); });
    RegisterCall("CloseMenu", [this] { CloseMenu(); });
}

std::vector<eng::Ref<UI_Menu>>& UI_Menu::menuList() {
    static std::vector<eng::Ref<UI_Menu>> list;
    return list;
}

std::string UI_Menu::MenuName() const { return menuName.empty() ? gameObject().name() : menuName; }

void UI_Menu::Register() {
    auto& list = menuList();
    // A panel already listed returns here, before the hiding below, so registering twice neither
    // duplicates it nor closes it.
    for (const auto& m : list)
        if (m.get() == this) return;
    list.emplace_back(this);
    gameObject().SetActive(false);
}

void UI_Menu::OpenMenu() {
    gameObject().SetActive(true);
    if (eng::LegacyAnimation* a = animSelf.get()) a->Play();
}

void UI_Menu::CloseMenu() { gameObject().SetActive(false); }

UI_Menu* UI_Menu::GetMenu(const std::string& _menuName) {
    for (const auto& m : menuList())
        if (UI_Menu* menu = m.get(); menu && menu->MenuName() == _menuName) return menu;
    eng::Log::Error("No menu found for : " + _menuName);
    return nullptr;
}

// Handles panels in registration order. A name that no live panel has closes them all and leaves
// currentMenu and previousMenu as they were.
void UI_Menu::Open(const std::string& _menuName) {
    // A copy: opening a panel may create panels (and so register them) under it.
    const std::vector<eng::Ref<UI_Menu>> list = menuList();
    for (const auto& m : list) {
        UI_Menu* menu = m.get();
        if (!menu) continue;  // its scene is gone
        if (menu->MenuName() != _menuName) {
            menu->CloseMenu();
        } else {
            previousMenu = currentMenu;
            currentMenu = _menuName;
            menu->OpenMenu();
        }
    }
}

void UI_Menu::ResetForTests() {
    menuList().clear();
    previousMenu.clear();
    currentMenu.clear();
}

UI_Options::UI_Options() {
    RegisterCall("OnClickSound", [this] { OnClickSound(); });
    RegisterCall("OnClickHaptic", [this] { OnClickHaptic(); });
    RegisterCall("OnClickClose", [this] { OnClickClose(); });
    RegisterCall("OnClickLeftHanded", [this] { OnClickLeftHanded(); });
    RegisterCall("OnClickBarMarks", [this] { OnClickBarMarks(); });
    RegisterCall("OnClickTextSize", [this] { OnClickTextSize(); });
    RegisterCall("OnClickFrameRate", [this] { OnClickFrameRate(); });
}

void UI_Options::OnClickLeftHanded() {
    const bool was = ManagerSave::GetBool(PlayOptions::kLeftHanded, false);
    ManagerSave::SetBool(PlayOptions::kLeftHanded, !was, true);
    // The old value fits SwitchRoutine's second argument, which asks for the off side: a switch
    // that was off passes false, and its knob ends at 48.
    StartRoutine(SwitchRoutine(leftHandedRound, was));
    PlayOptions::ApplyAll();
}

void UI_Options::OnClickBarMarks() {
    const bool was = ManagerSave::GetBool(PlayOptions::kBarMarks, false);
    ManagerSave::SetBool(PlayOptions::kBarMarks, !was, true);
    StartRoutine(SwitchRoutine(barMarksRound, was));
    PlayOptions::ApplyAll();
}

void UI_Options::OnClickTextSize() {
    ManagerSave::SetInt(PlayOptions::kTextSize, PlayOptionValues::Stored().textSize == 1 ? 0 : 1, true);
    PlayOptions::ApplyAll();
    RefreshChoices();
}

void UI_Options::OnClickFrameRate() {
    // Stored() yields only 30 or 60, and 60 when nothing is saved, so the first press saves 30.
    ManagerSave::SetInt(PlayOptions::kFrameRate, PlayOptionValues::Stored().frameRate == 60 ? 30 : 60, true);
    PlayOptions::ApplyAll();
    RefreshChoices();
}

void UI_Options::RefreshChoices() {
    const PlayOptionValues v = PlayOptionValues::Stored();
    if (eng::Label* l = textSizeValue.get()) l->text = v.textSize == 1 ? "Large" : "Normal";
    if (eng::Label* l = frameRateValue.get()) l->text = std::to_string(v.frameRate) + " fps";
}

// The knobs are set straight to their ends on each opening, with no slide, and pick up values
// saved while the panel was closed.
void UI_Options::OpenMenu() {
    UI_Menu::OpenMenu();
    RefreshInstant();
}

void UI_Options::OnClickSound() {
    // A switch never saved reads as off, so its first press turns it on.
    ManagerSave::SetBool("audio", !ManagerSave::GetBool("audio", false), true);
    RefreshVisualSound();
}

void UI_Options::OnClickHaptic() {
    ManagerSave::SetBool("haptics", !ManagerSave::GetBool("haptics", false), true);
    RefreshVisualHaptics();
}

void UI_Options::Colour(eng::UIRect* knob, bool on) {
    if (!knob) return;
    if (auto* image = knob->GetComponent<eng::Image>()) image->color = on ? activatedColor : deactivatedColor;
}

void UI_Options::RefreshInstant() {
    bool haptics = ManagerSave::GetBool("haptics", false);
    bool audio = ManagerSave::GetBool("audio", false);
    Colour(hapticsRound.get(), haptics);
    Colour(soundRound.get(), audio);
    if (eng::UIRect* r = hapticsRound.get()) r->SetAnchoredX(haptics ? kKnobOn : kKnobOff);
    if (eng::UIRect* r = soundRound.get()) r->SetAnchoredX(audio ? kKnobOn : kKnobOff);
    const PlayOptionValues v = PlayOptionValues::Stored();
    Colour(leftHandedRound.get(), v.leftHanded);
    Colour(barMarksRound.get(), v.barMarks);
    if (eng::UIRect* r = leftHandedRound.get()) r->SetAnchoredX(v.leftHanded ? kKnobOn : kKnobOff);
    if (eng::UIRect* r = barMarksRound.get()) r->SetAnchoredX(v.barMarks ? kKnobOn : kKnobOff);
    RefreshChoices();
}

// Has to run after the save: the new value is read back and negated, since the routine's flag
// means off.
void UI_Options::RefreshVisualSound() { StartRoutine(SwitchRoutine(soundRound, !ManagerSave::GetBool("audio", false))); }

void UI_Options::RefreshVisualHaptics() {
    StartRoutine(SwitchRoutine(hapticsRound, !ManagerSave::GetBool("haptics", false)));
}

// Recolours the knob at once, then moves it over six fixed steps from wherever it stands. Going
// from -48 to 48, the loop sets -48, -32, -16, 0, 16 and 32, and the line after it sets exactly
// 48.
eng::Routine UI_Options::SwitchRoutine(eng::Ref<eng::UIRect> targetRect, bool _posLeft) {
    Colour(targetRect.get(), !_posLeft);
    if (!targetRect) co_return;
    float start = targetRect->anchoredPosition.x;
    float end = _posLeft ? kKnobOff : kKnobOn;
    for (int step = 0; step < kSlideSteps; ++step) {
        // The knob is looked up again after each wait, because it may have been destroyed
        // meanwhile.
        eng::UIRect* r = targetRect.get();
        if (!r) co_return;
        float t = std::clamp(static_cast<float>(step) / kSlideSteps, 0.f, 1.f);
        r->SetAnchoredX(start + t * (end - start));
        co_await eng::NextFixedStep();
    }
    if (eng::UIRect* r = targetRect.get()) r->SetAnchoredX(end);
}

void SafeArea::OnCreate() {
    rectTransform = GetComponent<eng::UIRect>();
    safeArea = eng::Screen::safeArea();
    eng::UIRect* r = rectTransform.get();
    if (!r) return;
    float w = static_cast<float>(eng::Screen::width());
    float h = static_cast<float>(eng::Screen::height());
    // Guards the divisions below; without a screen size the anchors keep the values they had.
    if (w <= 0.f || h <= 0.f) return;
    // Anchors are fractions of the screen: on a height of 2000, a safe area starting at y 100 with
    // height 1800 gives 0.05 and 0.95.
    r->anchorMin = {safeArea.x / w, safeArea.y / h};
    r->anchorMax = {(safeArea.x + safeArea.width) / w, (safeArea.y + safeArea.height) / h};
}

}  // namespace shell
