// The boot scene's controller, on the object "Loader" that lives for the whole run.
// For now it carries the app-wide advert flags the ad orchestrator needs: whether
// a full-screen advert is under way, and the panel shown when the app comes back.
#pragma once

#include "platform/engine.h"
#include "platform/fields.h"

namespace shell {

class Loader : public eng::Component {
    ENG_COMPONENT(Loader)
public:
    Loader();

    // Optional: the panel the app-resume rule shows. Left empty, that rule is off.
    eng::Ref<eng::SceneObject> menuAppResume;

    static inline eng::Ref<eng::SceneObject> menuAppResumeStatic;
    // A full-screen advert is under way: focus changes meanwhile are not a return to the app.
    static inline bool isAds = false;
    // Set once a loader with a resume panel has been created; never cleared.
    static inline bool isAppResume = false;

    void Fields(eng::FieldVisitor& f) override { f("menuAppResume", menuAppResume); }

    void OnCreate() override;

    static void SetAdsStatic() { isAds = true; }
    // Called when an advert load starts: clears the flag a second later.
    static void ResumeAdsStatic();
    static void MenuAppResume();

    // Resume() a second of game time from now; scaled, so a paused game holds the flag.
    void ResumeAds();
    void Resume();

    // For tests only: the flags as at process start.
    static void ResetForTests();

protected:
    // The advert flags' part of the creation steps.
    void SetUpAdvertFlags();
};

}  // namespace shell
