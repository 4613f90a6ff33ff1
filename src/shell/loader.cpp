#include "shell/loader.h"

#include <cmath>
#include <cstdio>
#include <exception>

#include "persistence/save_store.h"
#include "platform/base/log.h"
#include "platform/core/class_state.h"
#include "platform/services/analytics.h"
#include "services/ads.h"
#include "services/remote_config.h"
#include "services/zorvane.h"
#include "shell/audio_haptics.h"
#include "shell/review.h"
#include "shell/settings.h"

namespace shell {

// Kept for the whole run; ResetAll clears it for a fresh start in the same process.
const eng::ClassState kLoaderState{"Loader", &Loader::ResetForTests};
using persistence::ManagerSave;


Loader::Loader() {
    RegisterCall("Resume", [this] { Resume(); });
    RegisterCall("CallReview", [this] { CallReview(); });
}

void Loader::OnCreate() {
    eng::Time::SetTargetFrameRate(60);
    wasCookie = false;
    if (eng::SceneObject* cookie = menuCookie.get()) cookie->SetActive(false);
    if (eng::SceneObject* loading = menuLoading.get()) loading->SetActive(true);
    SetUpAdvertFlags();
    debugTextStatic = debugText;
    // The advert panels live for the whole run; a second boot finds them there.
    if (advertPanels && !eng::Find("CoffeeBreak")) {
        if (eng::SceneObject* panels = eng::Engine::Current().Instantiate(advertPanels)) eng::KeepAcrossLoads(panels);
    }
}

void Loader::SetUpAdvertFlags() {
    if (eng::SceneObject* panel = menuAppResume.get()) {
        panel->SetActive(false);
        menuAppResumeStatic = panel;
        isAppResume = true;
    }
    isAds = false;
}

void Loader::OnFirstRun() {
    // A build whose first scene is not in its build list would boot into nothing at
    // all: it stops at once, saying which setting is wrong.
    Settings* settings = Settings::Instance();
    if (settings && !settings->SceneName().empty() && eng::Engine::Current().SceneIndexOf(settings->SceneName()) < 0) {
        eng::Engine::Current().Fail("the setting sceneName names \"" + settings->SceneName() +
                                    "\", which is not a scene in the build list");
        return;
    }
    StartRoutine(LoadRoutine());
}

eng::Routine Loader::LoadRoutine() {
    // 1. The save store.
    ManagerSave::Init();
    co_await eng::NextFrame();

    // 2. Partner app, first half, and the first-launch flag.
    services::ManagerZorvane::SetupAdvId();
    if (ManagerSave::GetBool("cookie", false)) {
        wasCookie = true;
    } else {
        ManagerSave::SetBool("cookie", true, true);
    }
    co_await eng::NextFrame();

    // 3. Remote configuration and analytics.
    services::ManagerRemoteConfig::Init();
    co_await eng::NextFrame();

    // 4. Partner app, second half: the play-time window already picks the restricted or
    //    normal ad units, before the orchestrator itself starts.
    services::ManagerZorvane::Init();
    co_await eng::NextFrame();

    // 5. Wait a little for the partner id; the boot goes on without it.
    int tries = 0;
    while (!services::ManagerZorvane::HasRecievedID() && tries < kIdTries) {
        ++tries;
        eng::Log::Info("ID not recieved yet, waiting");
        co_await eng::Seconds(kIdWait);
    }
    co_await eng::NextFrame();

    // 6. Consent; its answer arrives whenever the service is ready, the boot does not wait.
    try {
        InitConsent();
    } catch (const std::exception& e) {
        DebugText("Consent service failed to start");
        eng::Log::Warning(std::string("Consent service failed to start (") + e.what() +
                          "), starting the ads manually without consent");
        services::ManagerAds::Init(false);
    }
    co_await eng::NextFrame();

    // 7. Haptics.
    ManagerHaptics::Init();
    co_await eng::NextFrame();

    // 8. Review and the first scene.
    ManagerReview::Init();
    if (eng::SceneObject* loading = menuLoading.get()) loading->SetActive(false);
    Settings* settings = Settings::Instance();
    if (settings && !settings->SceneName().empty()) {
        eng::Scenes::Load(settings->SceneName());
    } else {
        eng::Log::Error("Loader: no SETTINGS with a sceneName, opening build index 1");
        eng::Scenes::Load(1);
    }
    if (wasCookie) Invoke("CallReview", 1.f);
}

void Loader::InitConsent() {
    eng::ConsentOptions options;
    if (Settings* s = Settings::Instance()) options.failOnStart = s->consentStartFails;
    eng::Consent().Initialize(options, &Loader::OnConsentReady, &Loader::OnConsentError);
}

void Loader::OnConsentReady(const eng::ConsentStatus& status) {
    if (status.bannerRequired) {
        if (status.shouldCollect) {
            eng::Log::Info("Show first Layer");
            DebugText("SHOULD COLLECT DATA");
            ShowFirstLayer();
        } else {
            eng::Log::Info("Apply Consent");
            DebugText("SHOULD APPLY CONSENT");
            applyConsent(status.consents);
        }
    } else {
        eng::Log::Info("Geo Loc False");
        DebugText("GEO LOC FALSE");
        // Nothing to ask here, so analytics may collect; an earlier refusal still holds.
        eng::Engine::Current().extension<eng::Analytics>().EnableUnlessRefused();
    }
}

void Loader::OnConsentError(const std::string& error) { eng::Log::Error("Consent service error: " + error); }

void Loader::ShowFirstLayer() {
    eng::Consent().ShowFirstLayer([](const std::vector<eng::ServiceConsent>& consents) { applyConsent(consents); });
}

void Loader::applyConsent(const std::vector<eng::ServiceConsent>& consents) {
    for (const eng::ServiceConsent& c : consents) {
        const char* flag = c.granted ? "True" : "False";
        if (c.templateId == kAdsTemplateId) {
            services::ManagerAds::Init(c.granted);
            eng::Log::Info(std::string("Ad service consent: ") + flag);
        } else if (c.templateId == kAnalyticsTemplateId) {
            eng::AnalyticsService::SetAnalyticsCollectionEnabled(c.granted);
            eng::Log::Info(std::string("Analytics consent: ") + flag);
        }
    }
}

void Loader::CallReview() { ManagerReview::TryCallReview(); }

void Loader::DebugText(const std::string& _string) {
    if (eng::Label* label = debugTextStatic.get()) label->text = _string;
}

void Loader::TimerInit() { currentTimer = eng::Time::realtimeSinceStartup(); }

void Loader::TimerStop() {
    double elapsed = eng::Time::realtimeSinceStartup() - currentTimer;
    // Halves go to the even neighbour, as the banker's rounding of the log has always done.
    double rounded = std::nearbyint(elapsed * 100.0) / 100.0;
    char text[64];
    std::snprintf(text, sizeof text, "Time Elapsed %g seconds", rounded);
    eng::Log::Info(text);
    DebugText(text);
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

void Loader::HoldTimeForAppResume() {
    eng::SceneObject* panel = menuAppResumeStatic.get();
    if (!(panel && panel->activeSelf())) scaleBeforeAppResume = eng::Time::timeScale();
    eng::Time::SetTimeScale(0.f);
}

void Loader::ResumeAds() { Invoke("Resume", 1.f); }

void Loader::Resume() {
    isAds = false;
    eng::Log::Info("ADS RESUME");
}

void Loader::ResetForTests() {
    menuAppResumeStatic.Reset();
    debugTextStatic.Reset();
    currentTimer = 0.0;
    isAds = false;
    isAppResume = false;
    scaleBeforeAppResume = 1.f;
}

void DontDestroy::OnCreate() {
    eng::SceneObject& self = gameObject();
    if (self.transform().parent()) {
        eng::Log::Warning("DontDestroy on \"" + self.Path() + "\", which is not a root: not kept");
        return;
    }
    for (DontDestroy* other : eng::FindObjectsOfType<DontDestroy>(true)) {
        eng::SceneObject& kept = other->gameObject();
        if (other == this || kept.destroyed() || kept.sceneHandle() != eng::SceneObject::kPersistent ||
            kept.name() != self.name())
            continue;
        if (!replacesEarlier) {
            eng::Destroy(&self);
            return;
        }
        eng::Destroy(&kept);
    }
    eng::KeepAcrossLoads(&self);
}

ResumePanel::ResumePanel() { RegisterCall("OnClickContinue", [this] { OnClickContinue(); }); }

void ResumePanel::OnClickContinue() {
    gameObject().SetActive(false);
    eng::Time::SetTimeScale(Loader::scaleBeforeAppResume);
    Loader::scaleBeforeAppResume = 1.f;
}

}  // namespace shell
