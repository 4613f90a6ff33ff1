// Work handed to a background thread: each job runs exactly once, on the thread
// or on the caller that needs it first, and its results are there after Finish.
#include "platform/base/background.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <thread>

using namespace eng;

namespace {

struct Counted : BackgroundJob {
    std::atomic<int>* runs = nullptr;
    std::shared_future<void> gate;  // the work waits for it, when given
    std::promise<void> started;
    std::thread::id ranOn;
    int result = 0;
    void Work() override {
        started.set_value();
        if (gate.valid()) gate.wait();
        ranOn = std::this_thread::get_id();
        result = 42;
        ++*runs;
    }
};

std::shared_ptr<Counted> Job(std::atomic<int>& runs, std::shared_future<void> gate = {}) {
    auto j = std::make_shared<Counted>();
    j->runs = &runs;
    j->gate = std::move(gate);
    return j;
}

}  // namespace

TEST(BackgroundQueueTest, AJobRunsOnceOnTheThreadOrOnTheCallerThatNeedsItFirst) {
    std::atomic<int> runs{0};
    std::promise<void> open;
    const std::shared_future<void> gate = open.get_future().share();
    BackgroundQueue queue;
    // The thread is held in the first job, so the second is still queued when it is needed.
    auto held = Job(runs, gate);
    auto needed = Job(runs);
    queue.Add(held);
    queue.Add(needed);
    held->started.get_future().wait();
    needed->Finish();
    EXPECT_EQ(needed->ranOn, std::this_thread::get_id());
    EXPECT_EQ(needed->result, 42);
    EXPECT_EQ(runs, 1);
    open.set_value();
    // Under way on the thread: Finish waits for it instead of running it again.
    held->Finish();
    EXPECT_NE(held->ranOn, std::this_thread::get_id());
    EXPECT_EQ(held->result, 42);
    EXPECT_EQ(runs, 2);
    // The thread passes over the job already done; a job nobody holds by its turn is skipped.
    std::promise<void> reopen;
    auto heldAgain = Job(runs, reopen.get_future().share());
    auto dropped = Job(runs);
    auto last = Job(runs);
    queue.Add(heldAgain);
    heldAgain->started.get_future().wait();
    queue.Add(dropped);
    dropped.reset();
    queue.Add(last);
    reopen.set_value();
    last->started.get_future().wait();
    last->Finish();
    heldAgain->Finish();
    EXPECT_EQ(runs, 4);
}

// The queue going joins its thread after the job under way; a job it had not
// reached by then is run by its caller's Finish, one it had is not run again.
TEST(BackgroundQueueTest, JobsLeftQueuedWhenTheQueueGoesAreFinishedByTheirCaller) {
    std::atomic<int> runs{0};
    std::promise<void> open;
    const std::shared_future<void> gate = open.get_future().share();
    auto held = Job(runs, gate);
    auto waiting = Job(runs);
    {
        BackgroundQueue queue;
        queue.Add(held);
        queue.Add(waiting);
        held->started.get_future().wait();
        open.set_value();
    }
    EXPECT_EQ(held->result, 42);
    EXPECT_GE(runs, 1);
    waiting->Finish();
    EXPECT_EQ(waiting->result, 42);
    EXPECT_EQ(runs, 2);
}
