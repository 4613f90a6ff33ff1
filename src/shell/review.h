// The review question: asked once per installation, on a later launch on another
// UTC day of the year than the first; a yes starts the platform's review flow.
#pragma once

#include <optional>

#include "platform/core/engine.h"
#include "platform/core/fields.h"
#include "platform/services/review_service.h"

namespace shell {

class ManagerReview : public eng::Component {
    ENG_COMPONENT(ManagerReview)
public:
    ManagerReview();

    eng::Ref<eng::SceneObject> menuReview;  // the question, with a yes and a no button

    void Fields(eng::FieldVisitor& f) override { f("menuReview", menuReview); }
    void OnFirstRun() override;

    // Found through the object "ManagerReview" when none is cached.
    static ManagerReview* Instance();
    // Records the first launch's day of the year (boot step 8).
    static void Init();
    // Shows the question when it is due (one second after the first scene of a later launch).
    static void TryCallReview();

    void OnClickYes();
    void OnClickNo();
    void CallReview();
    eng::Routine ReviewRoutine();

    // For tests only: forgets the cached instance.
    static void ResetForTests() { instance.Reset(); }

private:
    static inline eng::Ref<ManagerReview> instance;
    eng::ReviewService* _reviewManager = nullptr;
    std::optional<eng::ReviewInfo> reviewInfo;
};

}  // namespace shell
