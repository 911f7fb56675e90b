#include "platform/main_queue.h"

#include <atomic>
#include <deque>
#include <map>
#include <mutex>

#include "platform/engine.h"

namespace plat {

struct MainQueue::State {
    struct Entry {
        std::function<void()> action;
        Lifetime::Guard owner;
    };
    mutable std::mutex mu;
    std::map<int, std::deque<Entry>> lanes{{kMain.id, {}}};
    int nextLane = 1;
    // Actions waiting in all lanes, changed under the lock: an idle frame's
    // drains see an empty queue without taking it.
    std::atomic<size_t> waiting{0};
    bool empty() const { return waiting.load(std::memory_order_acquire) == 0; }

    void push(std::function<void()> action, const Post& how) {
        std::lock_guard<std::mutex> l(mu);
        auto it = lanes.find(how.lane.id);
        if (it == lanes.end()) return; // closed: its owner has gone
        it->second.push_back({std::move(action), how.owner});
        waiting.fetch_add(1, std::memory_order_release);
    }

    // Takes the lane's first action out under the lock (so that it may post)
    // and runs it outside unless its owner has ended; 0 when there was none,
    // -1 when it was dropped.
    int runOne(Lane lane) {
        if (empty()) return 0;
        Entry e;
        {
            std::lock_guard<std::mutex> l(mu);
            auto it = lanes.find(lane.id);
            if (it == lanes.end() || it->second.empty()) return 0;
            e = std::move(it->second.front());
            it->second.pop_front();
            waiting.fetch_sub(1, std::memory_order_relaxed);
        }
        if (!e.owner.alive()) return -1;
        e.action();
        return 1;
    }
};

MainQueue::MainQueue(std::function<Timers&()> timers) : state_(std::make_shared<State>()), timers_(std::move(timers)) {}

MainQueue::~MainQueue() {
    // Actions are let go of outside the lock: their captures may post.
    std::map<int, std::deque<State::Entry>> dropped;
    std::lock_guard<std::mutex> l(state_->mu);
    dropped.swap(state_->lanes);
}

MainQueue::Lane MainQueue::addLane() {
    std::lock_guard<std::mutex> l(state_->mu);
    Lane lane{state_->nextLane++};
    state_->lanes[lane.id];
    return lane;
}

void MainQueue::closeLane(Lane lane) {
    if (lane == kMain) {
        clear(lane);
        return;
    }
    std::deque<State::Entry> dropped;
    std::lock_guard<std::mutex> l(state_->mu);
    auto it = state_->lanes.find(lane.id);
    if (it == state_->lanes.end()) return;
    dropped.swap(it->second);
    state_->waiting.fetch_sub(dropped.size(), std::memory_order_relaxed);
    state_->lanes.erase(it);
}

void MainQueue::post(std::function<void()> action, Post how) { state_->push(std::move(action), how); }

void MainQueue::postAfter(int milliseconds, std::function<void()> action, Post how) {
    std::weak_ptr<State> queue = state_;
    timers_().runAfter(milliseconds, [queue, action = std::move(action), how]() mutable {
        if (auto s = queue.lock()) s->push(std::move(action), how);
    });
}

size_t MainQueue::drain(Lane lane) {
    size_t ran = 0;
    for (int r; (r = state_->runOne(lane)) != 0;)
        if (r > 0) ++ran;
    return ran;
}

size_t MainQueue::drainQueued(Lane lane) {
    size_t ran = 0;
    for (size_t n = pending(lane); n > 0; --n) {
        int r = state_->runOne(lane);
        if (r == 0) break;
        if (r > 0) ++ran;
    }
    return ran;
}

void MainQueue::clear(Lane lane) {
    std::deque<State::Entry> dropped;
    std::lock_guard<std::mutex> l(state_->mu);
    auto it = state_->lanes.find(lane.id);
    if (it != state_->lanes.end()) dropped.swap(it->second);
    state_->waiting.fetch_sub(dropped.size(), std::memory_order_relaxed);
}

size_t MainQueue::pending(Lane lane) const {
    if (state_->empty()) return 0;
    std::lock_guard<std::mutex> l(state_->mu);
    auto it = state_->lanes.find(lane.id);
    return it == state_->lanes.end() ? 0 : it->second.size();
}

} // namespace plat
