/*
 * Runs callbacks on one worker thread, which sleeps until the earliest entry of a time-ordered map
 * is due. Adding a timer or stopping wakes it to look again.
 */
#include "platform/thread_timers.h"

namespace plat {

ThreadTimers::ThreadTimers() : worker_([this] { loop(); }) {}

ThreadTimers::~ThreadTimers() {
    {
        std::lock_guard<std::mutex> lock(mu_);
        // Timers still waiting are dropped; a callback already running is waited for by the join.
        stop_ = true;
    }
    cv_.notify_all();
    worker_.join();
}

void ThreadTimers::runAfter(int milliseconds, std::function<void()> fn) {
    auto when = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds < 0 ? 0 : milliseconds);
    {
        std::lock_guard<std::mutex> lock(mu_);
        due_.emplace(when, std::move(fn));
    }
    cv_.notify_all();
}

void ThreadTimers::loop() {
    std::unique_lock<std::mutex> lock(mu_);
    while (!stop_) {
        if (due_.empty()) {
            cv_.wait(lock);
            continue;
        }
        auto first = due_.begin();
        if (cv_.wait_until(lock, first->first) == std::cv_status::timeout || std::chrono::steady_clock::now() >= first->first) {
            // The front is read afresh, since an earlier timer may have arrived during the wait.
            if (due_.empty() || due_.begin()->first > std::chrono::steady_clock::now()) continue;
            auto fn = std::move(due_.begin()->second);
            due_.erase(due_.begin());
            // Unlocked so that the callback can itself call runAfter().
            lock.unlock();
            fn();
            lock.lock();
        }
    }
}

} // namespace plat
