#include "platform/frame_timers.h"

#include <algorithm>

namespace plat {

void FrameTimers::runAfter(int milliseconds, std::function<void()> fn) {
    due_.emplace(clock_.realtime + std::max(0, milliseconds) / 1000.0, std::move(fn));
}

void FrameTimers::fireDue() {
    while (!due_.empty() && due_.begin()->first <= clock_.realtime + 1e-9) {
        auto fn = std::move(due_.begin()->second);
        due_.erase(due_.begin());
        fn();
    }
}

} // namespace plat
