#pragma once
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "platform/engine.h"

namespace plat {

// One background thread that fires one-shot timers in due order.
class ThreadTimers : public Timers {
public:
    ThreadTimers();
    ~ThreadTimers() override;
    void runAfter(int milliseconds, std::function<void()> fn) override;

private:
    void loop();
    std::mutex mu_;
    std::condition_variable cv_;
    std::multimap<std::chrono::steady_clock::time_point, std::function<void()>> due_;
    bool stop_ = false;
    std::thread worker_;
};

} // namespace plat
