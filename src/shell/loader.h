// The boot scene's controller, on the object "Loader" that lives for the whole run.
// It starts the framework's services one per frame, starts the consent service
// (whose answer configures adverts and analytics) and opens the first scene. It
// also carries the app-wide advert flags the ad orchestrator needs: whether a
// full-screen advert is under way, and the panel shown when the app comes back.
#pragma once

#include <string>
#include <vector>

#include "platform/services/consent.h"
#include "platform/core/engine.h"
#include "platform/core/fields.h"
#include "platform/kinds/ui.h"

namespace shell {

class Loader : public eng::Component {
    ENG_COMPONENT(Loader)
public:
    Loader();

    // Consent template ids of the services the consent answer configures.
    static constexpr const char* kAdsTemplateId = "fHczTMzX8";
    static constexpr const char* kAnalyticsTemplateId = "42vRvlulK96R-F";
    static constexpr int kIdTries = 5;
    static constexpr float kIdWait = 0.5f;

    eng::Ref<eng::Label> debugText;        // the boot scene's status label
    eng::Ref<eng::SceneObject> menuCookie;   // the legacy cookie notice: hidden, never shown by the boot
    eng::Ref<eng::SceneObject> menuLoading;  // shown until the first scene opens
    // Optional: the panel the app-resume rule shows. Left empty, that rule is off.
    eng::Ref<eng::SceneObject> menuAppResume;
    // The advert panels (with "CoffeeBreak"), made once and kept for the whole run.
    eng::Template advertPanels;

    bool wasCookie = false;  // this boot found "cookie" saved: every launch after the first

    static inline eng::Ref<eng::Label> debugTextStatic;
    static inline double currentTimer = 0.0;
    static inline eng::Ref<eng::SceneObject> menuAppResumeStatic;
    // A full-screen advert is under way: focus changes meanwhile are not a return to the app.
    static inline bool isAds = false;
    // Set once a loader with a resume panel has been created; never cleared.
    static inline bool isAppResume = false;

    void Fields(eng::FieldVisitor& f) override {
        f("debugText", debugText);
        f("menuCookie", menuCookie);
        f("menuLoading", menuLoading);
        f("menuAppResume", menuAppResume);
        f("advertPanels", advertPanels);
    }

    void OnCreate() override;
    void OnFirstRun() override;

    eng::Routine LoadRoutine();
    // Starts the consent service; throws what the service throws.
    void InitConsent();
    static void ShowFirstLayer();
    static void applyConsent(const std::vector<eng::ServiceConsent>& consents);
    void CallReview();
    static void DebugText(const std::string& _string);
    static void TimerInit();
    static void TimerStop();

    static void SetAdsStatic() { isAds = true; }
    // Called when an advert load starts: clears the flag a second later.
    static void ResumeAdsStatic();
    static void MenuAppResume();
    // Stops the game for the resume panel and notes the time scale it found (a revive
    // offer or the pause panel may have it stopped already), which the panel's
    // continue gives back. A second return while the panel is up keeps the first note.
    static void HoldTimeForAppResume();
    static inline float scaleBeforeAppResume = 1.f;

    // Resume() a second of game time from now; scaled, so a paused game holds the flag.
    void ResumeAds();
    void Resume();

    // For tests only: the class-wide state as at process start.
    static void ResetForTests();

protected:
    // The advert flags' part of the creation steps.
    void SetUpAdvertFlags();

private:
    static void OnConsentReady(const eng::ConsentStatus& status);
    static void OnConsentError(const std::string& error);
};

// Keeps its root object, and everything under it, across scene loads. When the
// boot scene loads again its objects meet the ones kept from the first boot: the
// kept one stays (others may hold it, as Settings::Instance does) and the new
// copy goes, unless `replacesEarlier` says the new one takes over (the loader,
// whose sequence runs again).
class DontDestroy : public eng::Component {
    ENG_COMPONENT(DontDestroy)
public:
    bool replacesEarlier = false;
    void Fields(eng::FieldVisitor& f) override { f("replacesEarlier", replacesEarlier); }
    void OnCreate() override;
};

// The panel the app-resume rule shows: its button lets the game run again.
class ResumePanel : public eng::Component {
    ENG_COMPONENT(ResumePanel)
public:
    ResumePanel();
    void OnClickContinue();
};

}  // namespace shell
