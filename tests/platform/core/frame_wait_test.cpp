// A frame wait made during a frame's ticks ends in the next frame, not later in the same one.
#include <gtest/gtest.h>

#include "platform/core/engine.h"
#include "support/scene_context.h"

namespace {
using namespace eng;

struct TickStarter : Component {
    ENG_COMPONENT(TickStarter)
    std::vector<long long> seen;
    bool started = false;
    void OnTick() override {
        if (started) return;
        started = true;
        StartRoutine(Steps());
    }
    Routine Steps() {
        for (int i = 0; i < 3; ++i) {
            seen.push_back(Time::frameCount());
            co_await NextFrame();
        }
    }
};

TEST(FrameWaitTest, ARoutineStartedInATickTakesOneStepAFrame) {
    testing_support::SceneContext ctx;
    auto* t = ctx.engine().CreateObject("T")->AddComponent<TickStarter>();
    ctx.Step(5);
    ASSERT_EQ(t->seen.size(), 3u);
    EXPECT_EQ(t->seen[1], t->seen[0] + 1);
    EXPECT_EQ(t->seen[2], t->seen[0] + 2);
}

}  // namespace
