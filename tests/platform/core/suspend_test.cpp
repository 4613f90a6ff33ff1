// A suspended engine (an advert covering the app): frames and real time run on,
// game code and game time wait for the frame that lifts it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "support/scene_context.h"

using namespace eng;
using testing_support::SceneContext;

namespace {

struct Counter : Component {
    ENG_COMPONENT(Counter)
    int ticks = 0;
    std::vector<std::string> seen;
    void OnTick() override { ++ticks; }
    void OnFocus(bool f) override { seen.push_back(f ? "focus" : "blur"); }
    Routine RealWait() {
        co_await RealSeconds(1.0);
        seen.push_back("real wait over at " + std::to_string(static_cast<int>(Time::realtimeSinceStartup() * 60 + 0.5)));
    }
};

TEST(SuspendedEngine, OnlyThePictureAndThePlatformRunUntilItIsLifted) {
    SceneContext ctx;
    ctx.engine().registry().Register<Counter>();
    ASSERT_TRUE(ctx.LoadScene("S", R"({"objects": [{"name": "C", "components": [{"type": "Counter"}]}]})"));
    ctx.Step();
    auto* c = ctx.engine().FindObjectOfType<Counter>();
    int platform = 0, renders = 0;
    ctx.engine().AddPlatformUpdate([&] { ++platform; });
    ctx.engine().SetRenderHook([&] { ++renders; });
    c->StartRoutine(c->RealWait());

    const double gameTime = Time::time();
    const int ticks = c->ticks;
    ctx.engine().SetSuspended(true);
    ctx.engine().QueueFocus(false);
    bool posted = false;
    ctx.engine().Post([&] { posted = true; });
    ctx.Step(120);  // two seconds of frames
    EXPECT_EQ(c->ticks, ticks);
    EXPECT_EQ(Time::time(), gameTime);
    EXPECT_EQ(Time::deltaTime(), 0.f);
    EXPECT_NEAR(Time::realtimeSinceStartup(), 2.0 + 1.0 / 60, 1e-6);
    EXPECT_TRUE(c->seen.empty());
    EXPECT_FALSE(posted);
    EXPECT_EQ(platform, 120);
    EXPECT_EQ(renders, 120);

    // Lifted: on that frame the focus change, the posted work and the real-time
    // wait (long due) all come, and game time moves again.
    ctx.engine().SetSuspended(false);
    ctx.engine().QueueFocus(true);
    ctx.Step();
    EXPECT_EQ(c->seen, (std::vector<std::string>{"blur", "focus", "real wait over at 122"}));
    EXPECT_TRUE(posted);
    EXPECT_EQ(c->ticks, ticks + 1);
    EXPECT_GT(Time::time(), gameTime);
    ctx.engine().SetRenderHook(nullptr);
}

}  // namespace
