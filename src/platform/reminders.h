#pragma once
#include <cstdint>
#include <string>

namespace plat {

// Local reminders the platform shows the player: one daily reminder, first
// due at `firstTicks` (a local stored moment) and every day after.
class Reminders {
public:
    virtual ~Reminders() = default;
    virtual void scheduleDaily(const std::string& text, int64_t firstTicks) = 0;
    virtual void cancel() = 0;
};

} // namespace plat
