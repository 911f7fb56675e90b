#pragma once
#include <cstddef>
#include <functional>
#include <memory>

#include "platform/lifetime.h"

namespace plat {

class Timers;

// A lane of the main queue (0: the main lane).
struct MainLane {
    int id = 0;
    bool operator==(const MainLane&) const = default;
};

// How a post waits: its lane, and the owner it belongs to (an action whose
// owner has ended by the time it is due is dropped unrun).
struct MainPost {
    MainLane lane{};
    Lifetime::Guard owner{};
};

// The one way work reaches the main thread (`Engine::mainQueue`): timer
// callbacks, service completions and game code post parameterless actions,
// from any thread; frame steps run them on the main thread, first in first
// out. Under the headless engine the timers fire on the virtual clock inside
// the frame, so the same steps run the same actions in the same frames.
//
// A post waits in a lane, and each lane is drained by the one frame step
// that owns it, at its own point of the frame: the main lane by the table's
// frame loop (which stands while a blocking dialog is shown, its posts
// waiting meanwhile), others by a screen that drains only while it is live,
// or by a step that drains every frame.
class MainQueue {
public:
    using Lane = MainLane;
    using Post = MainPost;
    static constexpr Lane kMain{};

    // `timers` gives the timers postAfter waits on (the engine's).
    explicit MainQueue(std::function<Timers&()> timers = {});
    ~MainQueue(); // pending actions are dropped unrun
    MainQueue(const MainQueue&) = delete;
    MainQueue& operator=(const MainQueue&) = delete;

    // A lane of its own for a frame step; closeLane drops what waits in it
    // and every later post to it.
    Lane addLane();
    void closeLane(Lane lane);

    // Safe from any thread.
    void post(std::function<void()> action, Post how = {});
    // A one-shot timer whose expiry posts the action (a timer firing after
    // the queue has gone does nothing).
    void postAfter(int milliseconds, std::function<void()> action, Post how = {});

    // On the main thread. drain runs the lane's actions in order until it is
    // empty, so an action posted meanwhile runs in this same drain;
    // drainQueued runs only those queued before the call, and what they post
    // waits for the next one. Each returns how many actions ran.
    size_t drain(Lane lane = kMain);
    size_t drainQueued(Lane lane = kMain);
    void clear(Lane lane = kMain);
    size_t pending(Lane lane = kMain) const;

private:
    struct State;
    std::shared_ptr<State> state_;
    std::function<Timers&()> timers_;
};

} // namespace plat
