#pragma once
#include <functional>
#include <cstdint>
#include <set>
#include <vector>

#include "platform/engine.h"

namespace plat {

// Timers on a clock's unscaled time, fired by the frame loop itself: the
// headless engine's timers, and the window's under a repeatable script.
class FrameTimers : public Timers {
public:
    explicit FrameTimers(const Clock& c) : clock_(c) {}
    void runAfter(int milliseconds, std::function<void()> fn) override;
    // Fires every timer due at or before the clock's real time, in due order.
    void fireDue();
    size_t pending() const { return due_.size(); }

private:
    // A binary heap on (due, order of arrival): timers due together fire in
    // the order they were set. (Self-play sets one per card it moves.) The
    // heap holds plain keys; the actions wait in reused slots, so sifting
    // moves no std::function.
    struct Entry {
        double due;
        uint64_t order;
        uint32_t slot;
    };
    struct Later {
        bool operator()(const Entry& a, const Entry& b) const { return a.due != b.due ? a.due > b.due : a.order > b.order; }
    };
    const Clock& clock_;
    std::vector<Entry> due_;
    std::vector<std::function<void()>> actions_;
    std::vector<uint32_t> freeSlots_;
    uint64_t nextOrder_ = 0;
};

// Pointer and key state as the frame sampled it.
class SampledInput : public Input {
public:
    Vec2 pos;
    bool held[3] = {false, false, false};
    std::set<int> keysHeld, keysDown, keysUp;
    Vec2 mousePosition() const override { return pos; }
    bool mouseButton(int b) const override { return b >= 0 && b < 3 && held[b]; }
    bool keyDown(int k) const override { return keysDown.count(k) != 0; }
    bool keyUp(int k) const override { return keysUp.count(k) != 0; }
    bool keyHeld(int k) const override { return keysHeld.count(k) != 0; }
    bool anyKeyDown() const override { return !keysDown.empty(); }
};

} // namespace plat
