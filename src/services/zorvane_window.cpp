// The partner play-time window of ManagerZorvane: the minute counter, the 12-hour
// window, the switch of ad units at 20 minutes and the invitation popup.
#include <optional>
#include <string>

#include "persistence/save_store.h"
#include "platform/kinds/animator.h"
#include "platform/device/bridge.h"
#include "platform/device/clock.h"
#include "platform/base/log.h"
#include "platform/device/url.h"
#include "services/ads.h"
#include "services/remote_config.h"
#include "services/zorvane.h"
#include "shell/settings.h"

namespace services {

using persistence::ManagerSave;

void ManagerZorvane::Init() { InitZorvane(); }

void ManagerZorvane::InitZorvane() {
    CheckResetTimer();
    CheckRestrictWaterfall();
    hasRecievedID = false;
    isInit = true;
}

void ManagerZorvane::CheckResetTimer() {
    const long long now = eng::Utc::NowSeconds();
    if (now - ManagerSave::Zorvane20Reset() > kWindowSeconds) {
        ManagerSave::SetZorvane20Reset(static_cast<int>(now));
        ManagerSave::SetZorvane20Timer(0);
    }
}

void ManagerZorvane::CheckRestrictWaterfall() {
    if (ManagerSave::Zorvane20Timer() >= baseT)
        ManagerAds::SetRestrictedWaterfall();
    else
        ManagerAds::UnRestrictWaterFall();
}

void ManagerZorvane::CheckZorvaneTimer() {
    // The counter is class-wide: only the manager of the whole run moves it, so a
    // scene that brings a copy of its own does not count its minutes twice.
    if (!isInit || Instance() != this) return;
    currentTimer += eng::Time::deltaTime();
    if (currentTimer < 60.f) return;
    currentTimer = 0.f;
    if (ManagerSave::Zorvane20Timer() < baseT + 1) ManagerSave::SetZorvane20Timer(ManagerSave::Zorvane20Timer() + 1);
    if (ManagerSave::Zorvane20Timer() >= baseT + 1) CheckResetTimer();
    if (ManagerSave::Zorvane20Timer() == baseT) CheckRestrictWaterfall();
    if (ManagerSave::Zorvane20Timer() == baseT) Call20MinutesPopUp();
}

void ManagerZorvane::Call20MinutesPopUp() {
    if (!ManagerRemoteConfig::ShouldDisplayPopUp()) return;
    if (ManagerZorvane* m = Instance()) m->SpawnPopUp20Minutes();
}

void ManagerZorvane::SpawnPopUp20Minutes() {
    ManagerRemoteConfig::RegisterPopup20();
    eng::SceneObject* popup = popUp20Minutes.get();
    if (!popup) {
        eng::Log::Warning("ManagerZorvane: no invitation popup in this scene");
        return;
    }
    if (popup->activeInHierarchy()) return;
    popup->SetActive(true);
    if (auto* anim = popup->GetComponent<eng::LegacyAnimation>()) anim->Play();
}

void ManagerZorvane::ClickDownload() {
    ManagerRemoteConfig::RegisterPopup20Clicked();
    TryOpenZorvane();
}

void ManagerZorvane::TryOpenZorvane() {
    eng::AndroidBridge& bridge = eng::Engine::Current().extension<eng::AndroidBridge>();
    if (std::optional<eng::Intent> intent = bridge.GetLaunchIntentForPackage(kPackage)) {
        bridge.StartActivity(*intent);
        return;
    }
    // Not installed: its store page instead.
    const shell::Settings* s = shell::Settings::Instance();
    const std::string page = s ? s->zorvaneStoreUrl : shell::Settings::kZorvaneStoreUrl;
    eng::Application::OpenURL(page);
}

}  // namespace services
