// Work handed to a thread of its own so the main thread does not wait for it
// (the window's sound files and models, read while a scene loads). A job runs
// once, on whichever comes first: its queue's thread, or the first caller that
// needs the result (Finish), which then does the work itself; a caller that
// finds it under way waits for it. Whatever the thread, the result is the same.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace eng {

class BackgroundJob {
public:
    virtual ~BackgroundJob() = default;
    // Runs the work here unless it has started elsewhere, then waits for it to be
    // done: after this the job's results may be read on the calling thread.
    void Finish();
    // Runs the work unless it has started elsewhere; whether this call did.
    bool Run();

protected:
    // The work: touches only the job's own members.
    virtual void Work() = 0;

private:
    enum class State { Queued, Working, Done };
    std::mutex mutex_;
    std::condition_variable done_;
    State state_ = State::Queued;
};

// One thread that runs the jobs handed to it in order, started with the first.
// A job that nobody holds any more by its turn is skipped; the jobs still
// queued when the queue goes are left to their Finish.
class BackgroundQueue {
public:
    BackgroundQueue() = default;
    ~BackgroundQueue();
    BackgroundQueue(const BackgroundQueue&) = delete;
    BackgroundQueue& operator=(const BackgroundQueue&) = delete;

    void Add(const std::shared_ptr<BackgroundJob>& job);

private:
    void Loop();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::weak_ptr<BackgroundJob>> queue_;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace eng
