// The local in-app review flow: the launch shows the store's rating dialog as a
// system dialog; the player's answer goes to the event stream ("review_flow").
#pragma once

#include "platform/services/local/dialog.h"
#include "platform/services/review_service.h"

namespace eng::local {

class LocalReview : public EngineExtension, public ReviewService {
public:
    explicit LocalReview(Engine& e) : engine_(e) {}

    static constexpr const char* kDialogName = "Review dialog";

    // A request that fails answers with this code (the store's "play store not found").
    static constexpr int kUnavailable = -1;
    void SetAvailable(bool on) { available_ = on; }

    void RequestReviewFlow(Requested done) override;
    void LaunchReviewFlow(const ReviewInfo& info, Launched done) override;

private:
    Engine& engine_;
    bool available_ = true;
    int flows_ = 0;
};

}  // namespace eng::local
