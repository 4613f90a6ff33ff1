// Two small pieces of UI around the full-screen adverts: the coffee break, which
// pauses the game and announces an interstitial, and the rewarded-coin panel
// ("RewardCoinMenu"), whose button plays a rewarded advert for 20 diamonds.
#pragma once

#include "platform/core/engine.h"
#include "platform/core/fields.h"

namespace services {

// On the object "CoffeeBreak", which lives for the whole run.
class CoffeeBreak : public eng::Component {
    ENG_COMPONENT(CoffeeBreak)
public:
    // The announcement panel; left empty, the fourth child of "ParentBanner".
    eng::Ref<eng::SceneObject> menuCoffeeBreak;
    static inline eng::Ref<CoffeeBreak> instance;

    void Fields(eng::FieldVisitor& f) override { f("menuCoffeeBreak", menuCoffeeBreak); }

    // The cached component, found through the object "CoffeeBreak"; nullptr when there is none.
    static CoffeeBreak* Instance();
    // The panel, looked up once and kept; nullptr when there is none to be had.
    eng::SceneObject* MenuCoffeeBreak();
    // Starts the break on Instance().
    static void CallCoffeeBreak();
    // Paused: the panel for a second of real time, the interstitial, a second more.
    eng::Routine CoffeeBreakRoutine();

    static void ResetForTests() { instance.Reset(); }
};

// On the button of the rewarded-coin panel.
class SelfRewardButton : public eng::Component {
    ENG_COMPONENT(SelfRewardButton)
public:
    static constexpr int kReward = 20;

    SelfRewardButton();
    void OnClickReward();
    void OnClickBG();
    static void OnRewardedEnd();
    static void Reward();
};

}  // namespace services
