#pragma once
#include <atomic>
#include <memory>
#include <mutex>

namespace plat {

// "Is my owner still there?" for callbacks that outlive the call that made
// them (tweens, timers, service completions, posts to the main thread). The
// owner keeps a Lifetime as its last member, so that it ends before the
// other members go; a callback keeps a guard() and asks it first.
//
// A callback that runs on another thread and touches its owner runs inside
// `Guard::run`: the owner's end() waits for it, so an owner that calls end()
// first thing in its destructor is never used half destroyed.
class Lifetime {
    struct State {
        std::recursive_mutex mu;
        std::atomic<bool> alive{true};
    };

public:
    class Guard {
    public:
        // Guards nothing: always alive.
        Guard() = default;

        bool alive() const { return !state_ || state_->alive.load(); }
        explicit operator bool() const { return alive(); }

        // Runs `fn` unless the owner has ended, holding off its end meanwhile
        // (safe from any thread); false when it did not run.
        template <class Fn>
        bool run(Fn&& fn) const {
            if (!state_) {
                fn();
                return true;
            }
            std::lock_guard<std::recursive_mutex> hold(state_->mu);
            if (!state_->alive.load()) return false;
            fn();
            return true;
        }

    private:
        friend class Lifetime;
        explicit Guard(std::shared_ptr<State> s) : state_(std::move(s)) {}
        std::shared_ptr<State> state_;
    };

    Lifetime() : state_(std::make_shared<State>()) {}
    ~Lifetime() { end(); }
    // An owner's copy would be another owner; owners are not copied.
    Lifetime(const Lifetime&) = delete;
    Lifetime& operator=(const Lifetime&) = delete;

    Guard guard() const { return Guard(state_); }

    // From here on guarded callbacks do nothing; one running in `Guard::run`
    // on another thread is waited for. Idempotent.
    void end() {
        std::lock_guard<std::recursive_mutex> hold(state_->mu);
        state_->alive = false;
    }
    bool ended() const { return !state_->alive.load(); }

private:
    std::shared_ptr<State> state_;
};

} // namespace plat
