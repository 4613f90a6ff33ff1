/*
 * Runs two flows that involve a full-screen advert. The coffee break is a routine that stops game
 * time, shows a panel, asks ManagerAds for an interstitial, then hides the panel and lets time run
 * again. The reward button hands ManagerAds an action, which closes its panel and adds the
 * diamonds when the reward event arrives.
 */
#include "services/coffee_break.h"

#include "platform/base/log.h"
#include "platform/core/class_state.h"
#include "services/ads.h"

namespace services {

// Kept for the whole run; ResetAll clears it for a fresh start in the same process.
const eng::ClassState kCoffeeBreakState{"CoffeeBreak", &CoffeeBreak::ResetForTests};
namespace {

void HideRewardCoinMenu() {
    if (eng::SceneObject* panel = eng::Find("RewardCoinMenu")) panel->SetActive(false);
}

}  // namespace

CoffeeBreak* CoffeeBreak::Instance() {
    if (CoffeeBreak* cached = instance.get()) return cached;
    eng::SceneObject* o = eng::Find("CoffeeBreak");
    // A failed lookup leaves the cache empty, so the next call searches again.
    instance = o ? o->GetComponent<CoffeeBreak>() : nullptr;
    return instance.get();
}

eng::SceneObject* CoffeeBreak::MenuCoffeeBreak() {
    if (eng::SceneObject* panel = menuCoffeeBreak.get()) return panel;
    eng::SceneObject* parent = eng::Find("ParentBanner");
    eng::Transform* child = parent ? parent->transform().GetChild(3) : nullptr;
    if (!child) {
        eng::Log::Error("CoffeeBreak: no panel set and no fourth child under \"ParentBanner\"");
        return nullptr;
    }
    menuCoffeeBreak = &child->gameObject();
    return menuCoffeeBreak.get();
}

void CoffeeBreak::CallCoffeeBreak() {
    CoffeeBreak* cb = Instance();
    if (!cb) {
        eng::Log::Error("CoffeeBreak: no object \"CoffeeBreak\"; no break");
        return;
    }
    cb->StartRoutine(cb->CoffeeBreakRoutine());
}

eng::Routine CoffeeBreak::CoffeeBreakRoutine() {
    eng::Time::SetTimeScale(0.f);
    if (eng::SceneObject* panel = MenuCoffeeBreak()) panel->SetActive(true);
    // The wait has to use real time: with the time scale at 0, a wait in game time would not end.
    co_await eng::RealSeconds(1.0);
    ManagerAds::ShowInterstitial();
    co_await eng::RealSeconds(1.0);
    eng::Time::SetTimeScale(1.f);
    // The panel is asked for again, as it may have gone during the waits.
    if (eng::SceneObject* panel = MenuCoffeeBreak()) panel->SetActive(false);
}

SelfRewardButton::SelfRewardButton() {
    RegisterCall("OnClickReward", [this] { OnClickReward(); });
    RegisterCall("OnClickBG", [this] { OnClickBG(); });
}

// The action captures nothing, so it does not depend on this button still existing when the reward
// comes.
void SelfRewardButton::OnClickReward() { ManagerAds::ShowRewardedAd([] { OnRewardedEnd(); }); }

// Closes the panel without a reward.
void SelfRewardButton::OnClickBG() {
    eng::Time::SetTimeScale(1.f);
    HideRewardCoinMenu();
}

void SelfRewardButton::OnRewardedEnd() {
    eng::Time::SetTimeScale(1.f);
    HideRewardCoinMenu();
    Reward();
}

void SelfRewardButton::Reward() { eng::Prefs::SetInt("Diamonds", eng::Prefs::GetInt("Diamonds", 0) + kReward); }

}  // namespace services
