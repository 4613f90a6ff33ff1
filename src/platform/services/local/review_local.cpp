/*
 * Runs the rating flow in the app itself: a request posts a numbered ReviewInfo or an error, and a
 * launch opens a dialog whose answer is logged and emitted before the caller's callback runs.
 */
#include "platform/services/local/review_local.h"

#include <string>

#include "platform/base/log.h"

namespace eng {

ReviewService& Review() { return Engine::Current().extension<local::LocalReview>(); }

namespace local {

void LocalReview::RequestReviewFlow(Requested done) {
    // Fixed at the request, so a later SetAvailable does not change this answer; a refused request
    // uses up a number too.
    bool available = available_;
    int flow = ++flows_;
    engine_.Post([done, available, flow] {
        if (!done) return;
        if (available)
            done(ReviewInfo{flow}, 0);
        else
            done(std::nullopt, kUnavailable);
    });
}

void LocalReview::LaunchReviewFlow(const ReviewInfo& info, Launched done) {
    DialogLayout layout;
    layout.name = kDialogName;
    layout.title = "Rate this game";
    layout.body = "How many stars would you give it\non the store?";
    const Color gold{0.9f, 0.62f, 0.1f, 1.f};
    layout.choices = {{"5 stars", "5 stars", gold},
                    {"4 stars", "4 stars", gold},
                    {"3 stars or fewer", "3 stars or fewer", gold},
                    {"Not now", "Not now", {0.45f, 0.47f, 0.52f, 1.f}}};
    int flow = info.flow;
    SystemDialog::Show(layout, [done, flow](int choice, const std::vector<bool>&) {
        // Same order as layout.choices: choice 3 is "not now", and done runs after that one as
        // well.
        static const char* answers[] = {"5", "4", "3", "not now"};
        std::string answer = choice >= 0 && choice < 4 ? answers[choice] : "none";
        Log::Info("Review flow " + std::to_string(flow) + " answered: " + answer);
        Events::Emit("review_flow", {{"flow", flow}, {"answer", answer}});
        if (done) done();
    });
}

}  // namespace local
}  // namespace eng
