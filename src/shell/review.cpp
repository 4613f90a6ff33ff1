#include "shell/review.h"

#include <memory>

#include "persistence/save_store.h"
#include "platform/base/log.h"
#include "platform/core/class_state.h"
#include "platform/device/clock.h"

namespace shell {

// Kept for the whole run; ResetAll clears it for a fresh start in the same process.
const eng::ClassState kManagerReviewState{"ManagerReview", &ManagerReview::ResetForTests};
using persistence::ManagerSave;

ManagerReview::ManagerReview() {
    RegisterCall("OnClickYes", [this] { OnClickYes(); });
    RegisterCall("OnClickNo", [this] { OnClickNo(); });
    RegisterCall("CallReview", [this] { CallReview(); });
}

void ManagerReview::OnFirstRun() {
    if (eng::SceneObject* panel = menuReview.get()) panel->SetActive(false);
    _reviewManager = &eng::Review();
}

ManagerReview* ManagerReview::Instance() {
    if (ManagerReview* cached = instance.get()) return cached;
    eng::SceneObject* o = eng::Find("ManagerReview");
    instance = o ? o->GetComponent<ManagerReview>() : nullptr;
    return instance.get();
}

void ManagerReview::Init() {
    if (ManagerSave::GetInt("reviewDate", 0) == 0) ManagerSave::SetInt("reviewDate", eng::Utc::DayOfYear(), true);
}

void ManagerReview::TryCallReview() {
    if (ManagerSave::GetBool("review", false)) return;
    // Only the day of the year counts: a year to the day later is still "the same day".
    if (ManagerSave::GetInt("reviewDate", 0) == eng::Utc::DayOfYear()) return;
    ManagerReview* manager = Instance();
    if (!manager || !manager->menuReview) {
        // Not marked as asked, so a later launch that has the panel still asks.
        eng::Log::Error("ManagerReview: no object \"ManagerReview\" with a question panel, review not asked");
        return;
    }
    ManagerSave::SetBool("review", true, true);
    manager->menuReview->SetActive(true);
}

void ManagerReview::OnClickYes() {
    if (eng::SceneObject* panel = menuReview.get()) panel->SetActive(false);
    StartRoutine(ReviewRoutine());
}

void ManagerReview::OnClickNo() {
    if (eng::SceneObject* panel = menuReview.get()) panel->SetActive(false);
}

void ManagerReview::CallReview() { StartRoutine(ReviewRoutine()); }

eng::Routine ManagerReview::ReviewRoutine() {
    if (!_reviewManager) _reviewManager = &eng::Review();
    // The flags live on the heap: a callback that comes after this routine was
    // stopped (its object destroyed) must not write into a dead frame.
    struct Pending {
        bool done = false;
        std::optional<eng::ReviewInfo> info;
        int error = 0;
    };
    auto request = std::make_shared<Pending>();
    _reviewManager->RequestReviewFlow([request](std::optional<eng::ReviewInfo> info, int error) {
        request->info = info;
        request->error = error;
        request->done = true;
    });
    while (!request->done) co_await eng::NextFrame();
    if (request->error != 0 || !request->info) co_return;
    reviewInfo = request->info;
    auto launch = std::make_shared<bool>(false);
    _reviewManager->LaunchReviewFlow(*reviewInfo, [launch] { *launch = true; });
    while (!*launch) co_await eng::NextFrame();
    reviewInfo.reset();
}

}  // namespace shell
