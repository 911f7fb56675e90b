#pragma once
#include <deque>
#include <functional>
#include <mutex>

namespace plat {

// First-in first-out queue of parameterless actions, appended from any
// thread and drained on the main thread.
class ActionQueue {
public:
    void post(std::function<void()> action) {
        std::lock_guard<std::mutex> lock(mu_);
        q_.push_back(std::move(action));
    }
    // Runs actions in order until the queue is empty, including ones that
    // the actions themselves append.
    void drain() {
        while (runOne()) {
        }
    }
    // Runs only the actions queued before the call, in order; what they
    // append waits for the next call.
    void drainQueued() {
        for (size_t n = size(); n > 0 && runOne(); --n) {
        }
    }
    size_t size() const {
        std::lock_guard<std::mutex> lock(mu_);
        return q_.size();
    }
    void clear() {
        std::lock_guard<std::mutex> lock(mu_);
        q_.clear();
    }

private:
    // Takes the first action out under the lock and runs it outside, so that
    // it may post; false when there was none.
    bool runOne() {
        std::function<void()> a;
        {
            std::lock_guard<std::mutex> lock(mu_);
            if (q_.empty()) return false;
            a = std::move(q_.front());
            q_.pop_front();
        }
        a();
        return true;
    }

    mutable std::mutex mu_;
    std::deque<std::function<void()>> q_;
};

} // namespace plat
