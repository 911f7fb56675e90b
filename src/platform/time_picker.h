#pragma once
#include <cstdint>
#include <functional>

#include "platform/math.h"

namespace plat {

// The platform's time-of-day picker. Exactly one completion runs per show:
// the chosen local moment (stored-moment ticks, today at the chosen time),
// or the cancel.
class TimePicker {
public:
    virtual ~TimePicker() = default;
    // `anchor` is the screen rectangle (pixels, top-left origin) the picker
    // opens over; `initialTicks` the moment it starts at.
    virtual void show(Rect anchor, int64_t initialTicks, std::function<void(int64_t)> selected, std::function<void()> cancelled) = 0;
    // Closes without a completion.
    virtual void hide() = 0;
    virtual bool isShown() const = 0;
};

} // namespace plat
