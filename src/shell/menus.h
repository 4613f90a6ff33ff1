// Menu panels: UI_Menu with its run-wide registry, the options panel with its two
// sliding switches, and the safe-area fitter.
#pragma once

#include <string>
#include <vector>

#include "platform/kinds/animator.h"
#include "platform/core/engine.h"
#include "platform/core/fields.h"
#include "platform/kinds/ui.h"

namespace shell {

// A named panel. On creation it joins the registry and hides itself; Open(name)
// shows the panel(s) of that name and hides every other registered one.
class UI_Menu : public eng::Component {
    ENG_COMPONENT(UI_Menu)
public:
    UI_Menu();

    eng::Ref<eng::LegacyAnimation> animSelf;  // replayed from the start at every open; may be none
    std::string menuName;                     // "" names the panel after its object

    // Run-wide, across scene loads. Entries of destroyed panels read as null and are skipped.
    static inline std::string previousMenu;
    static inline std::string currentMenu;
    static std::vector<eng::Ref<UI_Menu>>& menuList();

    void Fields(eng::FieldVisitor& f) override {
        f("animSelf", animSelf);
        f("menuName", menuName);
    }
    void OnCreate() override { Register(); }

    std::string MenuName() const;
    virtual void OpenMenu();
    void CloseMenu();

    // The first registered live panel of that name; an error and nullptr when none has it.
    static UI_Menu* GetMenu(const std::string& _menuName);
    static void Open(const std::string& _menuName);

    // For tests only: an empty registry and no menu names, as at process start.
    static void ResetForTests();

protected:
    void Register();
};

// The options panel: sound and vibration switches saved as "audio" and "haptics".
class UI_Options : public UI_Menu {
    ENG_COMPONENT(UI_Options)
public:
    UI_Options();

    static constexpr float kKnobOn = 48.f;
    static constexpr float kKnobOff = -48.f;
    static constexpr int kSlideSteps = 6;

    eng::Ref<eng::UIRect> hapticsRound;
    eng::Ref<eng::UIRect> soundRound;
    eng::Color activatedColor = eng::Color::White();
    eng::Color deactivatedColor{0.5f, 0.5f, 0.5f, 1.f};
    // The ways to play (shell/play_options.h): two switches and two choices.
    eng::Ref<eng::UIRect> leftHandedRound;
    eng::Ref<eng::UIRect> barMarksRound;
    eng::Ref<eng::Label> textSizeValue;
    eng::Ref<eng::Label> frameRateValue;

    void Fields(eng::FieldVisitor& f) override {
        UI_Menu::Fields(f);
        f("hapticsRound", hapticsRound);
        f("soundRound", soundRound);
        f("activatedColor", activatedColor);
        f("deactivatedColor", deactivatedColor);
        f("leftHandedRound", leftHandedRound);
        f("barMarksRound", barMarksRound);
        f("textSizeValue", textSizeValue);
        f("frameRateValue", frameRateValue);
    }

    void OpenMenu() override;
    void OnClickSound();
    void OnClickHaptic();
    void OnClickClose() {}
    void OnClickLeftHanded();
    void OnClickBarMarks();
    void OnClickTextSize();
    void OnClickFrameRate();
    void RefreshInstant();
    void RefreshVisualSound();
    void RefreshVisualHaptics();
    void RefreshChoices();
    eng::Routine SwitchRoutine(eng::Ref<eng::UIRect> targetRect, bool _posLeft);

private:
    void Colour(eng::UIRect* knob, bool on);
};

// Fits its rectangle's anchors to the device's safe area once, on creation.
class SafeArea : public eng::Component {
    ENG_COMPONENT(SafeArea)
public:
    eng::Ref<eng::UIRect> rectTransform;
    eng::Rect safeArea;
    void OnCreate() override;
};

}  // namespace shell
