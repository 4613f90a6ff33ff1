// The in-app review service: request a review flow, then launch it with the info
// the request gave. Both complete on the main thread in a later frame.
#pragma once

#include <functional>
#include <optional>

#include "platform/core/engine.h"

namespace eng {

struct ReviewInfo {
    int flow = 0;  // which request it came from
};

class ReviewService {
public:
    // Exactly one of `info` and a non-zero `errorCode`.
    using Requested = std::function<void(std::optional<ReviewInfo> info, int errorCode)>;
    using Launched = std::function<void()>;

    virtual ~ReviewService() = default;
    virtual void RequestReviewFlow(Requested done) = 0;
    // The platform decides what the player sees; `done` runs when the flow is over.
    virtual void LaunchReviewFlow(const ReviewInfo& info, Launched done) = 0;
};

// The running engine's review service (the local one).
ReviewService& Review();

}  // namespace eng
