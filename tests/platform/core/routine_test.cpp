// Timed routines: the four waits, ownership, stopping, nesting.
#include <gtest/gtest.h>

#include "support/scene_context.h"

using namespace eng;
using testing_support::SceneContext;

namespace {

// Counts how often its local guard is destroyed: proves a killed frame ran its destructors.
int g_guardsGone = 0;
// The guard lives inside a coroutine frame, so its destructor runs only when that frame is
// destroyed, not when the routine is merely left waiting.
struct Guard {
    ~Guard() { ++g_guardsGone; }
};

class Runner : public Component {
    ENG_COMPONENT(Runner)
public:
    int scaledTicks = 0, realTicks = 0, fixedTicks = 0, frameTicks = 0;
    bool childDone = false, parentDone = false;
    std::vector<std::string> order;

    // The loop has no exit, so the frame goes away only by being stopped. That makes g_guardsGone
    // a count of killed Scaled frames.
    Routine Scaled(double s) {
        Guard g;
        for (;;) {
            co_await Seconds(s);
            ++scaledTicks;
        }
    }
    Routine Real(double s) {
        for (;;) {
            co_await RealSeconds(s);
            ++realTicks;
        }
    }
    Routine Fixed() {
        for (;;) {
            co_await NextFixedStep();
            ++fixedTicks;
        }
    }
    Routine Frames() {
        for (;;) {
            co_await NextFrame();
            ++frameTicks;
        }
    }
    Routine Child() {
        order.push_back("child start");
        co_await Seconds(0.5);
        order.push_back("child end");
        childDone = true;
    }
    Routine Parent() {
        order.push_back("parent start");
        co_await Child();
        order.push_back("parent resumed");
        parentDone = true;
    }
    // The first wait gives the test time to start a second routine before everything is stopped.
    // Code after the stop still runs up to the next co_await, which does not return.
    Routine Quitter() {
        co_await NextFrame();
        StopAllRoutines();  // includes this very routine: it ends at its next wait
        order.push_back("after stop");
        co_await NextFrame();
        order.push_back("never");
    }
};

class RoutineTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The counter is global and outlives each fixture, so every test has to start it from
        // zero.
        g_guardsGone = 0;
        r = ctx.engine().CreateObject("R")->AddComponent<Runner>();
    }
    SceneContext ctx;
    Runner* r = nullptr;
};

}  // namespace

TEST_F(RoutineTest, ScaledWaitStandsStillAtTimeScaleZeroRealWaitGoesOn) {
    r->StartRoutine(r->Scaled(0.5));
    r->StartRoutine(r->Real(0.5));
    // Just past two waits of 0.5 s and well short of a third.
    ctx.Simulate(1.01);
    EXPECT_EQ(r->scaledTicks, 2);
    EXPECT_EQ(r->realTicks, 2);
    ctx.engine().SetTimeScale(0.f);
    ctx.Simulate(2.0);
    EXPECT_EQ(r->scaledTicks, 2);
    // Two more real seconds hold four waits of 0.5 s: 2 + 4 = 6.
    EXPECT_EQ(r->realTicks, 6);
    ctx.engine().SetTimeScale(1.f);
    ctx.Simulate(0.5);
    // The third scaled wait was already under way when time stood still. It is kept, and half a
    // second of game time completes it.
    EXPECT_EQ(r->scaledTicks, 3);
}

TEST_F(RoutineTest, FixedStepWaitResumesOncePerStepAndNeverAtTimeScaleZero) {
    r->StartRoutine(r->Fixed());
    r->StartRoutine(r->Frames());
    ctx.Simulate(1.0);  // 60 frames, 50 fixed steps of 0.02 s
    EXPECT_EQ(r->fixedTicks, 50);
    EXPECT_EQ(r->frameTicks, 60);
    ctx.engine().SetTimeScale(0.f);
    ctx.Simulate(1.0);
    EXPECT_EQ(r->fixedTicks, 50);
    EXPECT_EQ(r->frameTicks, 120);  // frames still come
    ctx.engine().SetTimeScale(2.f);
    ctx.Simulate(0.5);
    // Half a second at double speed is 1 s of game time, so 50 more steps of 0.02 s: 50 + 50 =
    // 100.
    EXPECT_EQ(r->fixedTicks, 100);
}

TEST_F(RoutineTest, RoutineEndsWithItsComponentAndWithStopAll) {
    RoutineId id = r->StartRoutine(r->Scaled(0.1));
    EXPECT_TRUE(r->IsRunning(id));
    r->StopAllRoutines();
    EXPECT_FALSE(r->IsRunning(id));
    // Checked before any frame has run: stopping destroys the frame at once.
    EXPECT_EQ(g_guardsGone, 1);
    ctx.Simulate(0.5);
    EXPECT_EQ(r->scaledTicks, 0);

    r->StartRoutine(r->Scaled(0.1));
    ctx.Simulate(0.25);
    // Waits end at 0.1 s and 0.2 s; the third would need 0.3 s.
    EXPECT_EQ(r->scaledTicks, 2);
    ctx.engine().Destroy(r);
    // The counts are read after one more frame, so the test does not demand that Destroy acts at
    // once. r is not used again after this.
    ctx.Step();
    EXPECT_EQ(g_guardsGone, 2);
    EXPECT_EQ(ctx.engine().scheduler().WaitingCount(), 0u);
}

TEST_F(RoutineTest, DeactivatingTheObjectEndsItsRoutines) {
    r->StartRoutine(r->Scaled(0.1));
    r->gameObject().SetActive(false);
    EXPECT_EQ(g_guardsGone, 1);
    r->gameObject().SetActive(true);
    // Long enough for several ticks of 0.1 s, so a count of zero shows that reactivating does not
    // bring the routine back.
    ctx.Simulate(0.5);
    EXPECT_EQ(r->scaledTicks, 0);
}

TEST_F(RoutineTest, AwaitingAChildResumesWhenItEnds) {
    r->StartRoutine(r->Parent());
    // No frame has run yet: the parent goes straight into the child, and both halt at the child's
    // first wait.
    EXPECT_EQ(r->order, (std::vector<std::string>{"parent start", "child start"}));
    ctx.Simulate(0.6);
    EXPECT_TRUE(r->childDone);
    EXPECT_TRUE(r->parentDone);
    EXPECT_EQ(r->order.back(), "parent resumed");
}

TEST_F(RoutineTest, StoppingFromInsideARoutineEndsItAtItsNextWait) {
    r->StartRoutine(r->Quitter());
    r->StartRoutine(r->Scaled(0.05));
    // Quitter resumes on the first of these frames, before the other routine's 0.05 s (three
    // frames at 60 Hz) is up. Only Scaled holds a Guard, hence one guard gone.
    ctx.Step(3);
    EXPECT_EQ(r->order, (std::vector<std::string>{"after stop"}));
    EXPECT_EQ(r->scaledTicks, 0);
    EXPECT_EQ(g_guardsGone, 1);
}

TEST_F(RoutineTest, StartedRoutineRunsToItsFirstWaitAtOnce) {
    bool ran = false;
    // The coroutine keeps a reference to the flag, not a copy, so the flag must outlive it. Here
    // it finishes inside StartRoutine.
    struct Local {
        static Routine Go(bool& flag) {
            flag = true;
            co_return;
        }
    };
    RoutineId id = r->StartRoutine(Local::Go(ran));
    EXPECT_TRUE(ran);
    EXPECT_FALSE(r->IsRunning(id));  // it already finished
}
