#include "shell/loader.h"

#include "platform/log.h"

namespace shell {

Loader::Loader() {
    RegisterCall("Resume", [this] { Resume(); });
}

void Loader::OnCreate() { SetUpAdvertFlags(); }

void Loader::SetUpAdvertFlags() {
    if (eng::SceneObject* panel = menuAppResume.get()) {
        panel->SetActive(false);
        menuAppResumeStatic = panel;
        isAppResume = true;
    }
    isAds = false;
}

void Loader::ResumeAdsStatic() {
    eng::SceneObject* o = eng::Find("Loader");
    Loader* loader = o ? o->GetComponent<Loader>() : nullptr;
    if (!loader) {
        // The boot scene's object is kept for the whole run; without it the flag stays as it is.
        eng::Log::Warning("Loader: no object \"Loader\" with a Loader, advert flag left as it is");
        return;
    }
    loader->ResumeAds();
}

void Loader::MenuAppResume() {
    if (eng::SceneObject* panel = menuAppResumeStatic.get()) panel->SetActive(true);
}

void Loader::ResumeAds() { Invoke("Resume", 1.f); }

void Loader::Resume() {
    isAds = false;
    eng::Log::Info("ADS RESUME");
}

void Loader::ResetForTests() {
    menuAppResumeStatic.Reset();
    isAds = false;
    isAppResume = false;
}

}  // namespace shell
