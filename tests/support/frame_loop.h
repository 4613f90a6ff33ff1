// Runs headless frames at about a real frame's pace until a condition holds,
// timing each frame: the service tests check that nothing waits inside one.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

#include "support/scene_context.h"

namespace testing_support {

struct FrameLoopResult {
    bool reached = false;
    double longestFrameMs = 0.0;
    long long frames = 0;
};

inline FrameLoopResult RunFramesUntil(SceneContext& ctx, const std::function<bool()>& done, double maxSeconds = 20.0) {
    using Clock = std::chrono::steady_clock;
    FrameLoopResult r;
    auto start = Clock::now();
    while (std::chrono::duration<double>(Clock::now() - start).count() < maxSeconds) {
        auto t0 = Clock::now();
        ctx.Step(1);
        double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        if (ms > r.longestFrameMs) r.longestFrameMs = ms;
        ++r.frames;
        if (done()) {
            r.reached = true;
            return r;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return r;
}

}  // namespace testing_support
