#include "platform/frame_timers.h"

#include <algorithm>

namespace plat {

void FrameTimers::runAfter(int milliseconds, std::function<void()> fn) {
    due_.push_back({clock_.realtime + std::max(0, milliseconds) / 1000.0, nextOrder_++, std::move(fn)});
    std::push_heap(due_.begin(), due_.end(), Later{});
}

void FrameTimers::fireDue() {
    while (!due_.empty() && due_.front().due <= clock_.realtime + 1e-9) {
        std::pop_heap(due_.begin(), due_.end(), Later{});
        auto fn = std::move(due_.back().fn);
        due_.pop_back();
        fn();
    }
}

} // namespace plat
