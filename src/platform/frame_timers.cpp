/*
 * Keeps one-shot timers on the frame clock. runAfter parks the action in a slot and puts its due
 * time on a heap, which fireDue empties as far as the clock has come.
 */
#include "platform/frame_timers.h"

#include <algorithm>

namespace plat {

void FrameTimers::runAfter(int milliseconds, std::function<void()> fn) {
    uint32_t slot;
    if (freeSlots_.empty()) {
        slot = static_cast<uint32_t>(actions_.size());
        actions_.push_back(std::move(fn));
    } else {
        slot = freeSlots_.back();
        freeSlots_.pop_back();
        actions_[slot] = std::move(fn);
    }
    // Negative delays count as zero.
    due_.push_back({clock_.realtime + std::max(0, milliseconds) / 1000.0, nextOrder_++, slot});
    std::push_heap(due_.begin(), due_.end(), Later{});
}

void FrameTimers::fireDue() {
    // An action's own zero-delay timer also fires in this call.
    while (!due_.empty() && due_.front().due <= clock_.realtime + 1e-9) {
        std::pop_heap(due_.begin(), due_.end(), Later{});
        uint32_t slot = due_.back().slot;
        due_.pop_back();
        // Out of its slot first: the action may set timers of its own.
        std::function<void()> fn = std::move(actions_[slot]);
        actions_[slot] = nullptr;
        freeSlots_.push_back(slot);
        fn();
    }
}

} // namespace plat
