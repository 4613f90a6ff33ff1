/*
 * Lets a job's mutex-guarded state decide which thread does its work. Run claims a queued job;
 * Finish claims it too or waits for whoever did. The queue's thread offers each job its turn
 * through Run.
 */
#include "platform/base/background.h"

namespace eng {

bool BackgroundJob::Run() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (state_ != State::Queued) return false;
        state_ = State::Working;
    }
    // Runs unlocked, so another thread can see Working and wait in Finish.
    Work();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        state_ = State::Done;
    }
    done_.notify_all();
    return true;
}

void BackgroundJob::Finish() {
    if (Run()) return;
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [&] { return state_ == State::Done; });
}

BackgroundQueue::~BackgroundQueue() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
}

void BackgroundQueue::Add(const std::shared_ptr<BackgroundJob>& job) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!thread_.joinable()) thread_ = std::thread([this] { Loop(); });
        queue_.push_back(job);
    }
    wake_.notify_one();
}

void BackgroundQueue::Loop() {
    for (;;) {
        std::shared_ptr<BackgroundJob> job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [&] { return stop_ || !queue_.empty(); });
            // Tested before the queue, so stopping drops the jobs still in it.
            if (stop_) return;
            job = queue_.front().lock();
            queue_.pop_front();
        }
        if (job) job->Run();
    }
}

}  // namespace eng
