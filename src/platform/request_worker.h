#pragma once
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>

#include "platform/engine.h"
#include "platform/task.h"

namespace plat {

// How a service client runs its requests: as jobs on the service's worker,
// one at a time, completing there. It lives in the service's shared state
// (`Owner`), which jobs hold only weakly: a job that comes due after the
// service is gone does nothing. Once closed no job starts, and the requests
// still waiting are cancelled.
class RequestWorker {
public:
    // What completes a request; it runs on the worker, outside the locks.
    using Completion = std::function<void()>;

    explicit RequestWorker(Timers& worker) : worker_(worker) {}
    RequestWorker(const RequestWorker&) = delete;
    RequestWorker& operator=(const RequestWorker&) = delete;

    // Queues `work`; `cancel` (may be null) runs instead when closing comes
    // first.
    template <class Owner>
    void submit(const std::shared_ptr<Owner>& owner, std::type_identity_t<std::function<Completion(Owner&)>> work,
                std::function<void()> cancel) {
        int id = 0;
        {
            std::lock_guard<std::mutex> l(mu_);
            if (!closed_) {
                id = nextPending_++;
                pending_.emplace(id, cancel ? std::move(cancel) : [] {});
            }
        }
        if (!id) {
            if (cancel) cancel();
            return;
        }
        std::weak_ptr<Owner> weak = owner;
        worker_.runAfter(0, [this, weak, id, work = std::move(work)] {
            auto self = weak.lock();
            if (!self) return;
            Completion done;
            {
                // Checked again under the work lock: closing waits for a
                // running job and then no other starts.
                std::lock_guard<std::mutex> w(work_);
                {
                    std::lock_guard<std::mutex> l(mu_);
                    if (closed_ || !pending_.erase(id)) return;
                }
                done = work(*self);
            }
            if (done) done();
        });
    }

    // A request with a task: `step(owner, [value,] error)` runs on the
    // worker and says whether it succeeded; the task completes with the
    // value or faults with the error, or is cancelled at closing.
    template <class T, class Owner, class Step>
    Task<T> request(const std::shared_ptr<Owner>& owner, Step step) {
        TaskSource<T> source;
        submit<Owner>(
            owner,
            [source, step = std::move(step)](Owner& o) mutable -> Completion {
                TaskError err;
                if constexpr (std::is_void_v<T>) {
                    bool ok = step(o, err);
                    return [source, ok, err]() mutable {
                        if (ok) source.setResult();
                        else source.setError(err);
                    };
                } else {
                    T value{};
                    bool ok = step(o, value, err);
                    return [source, ok, err, value = std::move(value)]() mutable {
                        if (ok) source.setResult(std::move(value));
                        else source.setError(err);
                    };
                }
            },
            [source]() mutable { source.setCancelled(); });
        return source.task();
    }

    // A job of the service's own after `delayMs` (and every `delayMs` after
    // that when `repeat`), under the work lock, until closing.
    template <class Owner>
    void schedule(const std::shared_ptr<Owner>& owner, int delayMs, bool repeat,
                  std::type_identity_t<std::function<void(Owner&)>> job) {
        later(std::weak_ptr<Owner>(owner), delayMs, repeat, std::move(job));
    }

    // No job starts after this; the requests still waiting are cancelled,
    // here. A running job may still be finishing: see join().
    void close() {
        std::map<int, std::function<void()>> left;
        {
            std::lock_guard<std::mutex> l(mu_);
            closed_ = true;
            left.swap(pending_);
        }
        for (auto& [id, cancel] : left) cancel();
    }
    // Waits for the job running, if any.
    void join() { std::lock_guard<std::mutex> w(work_); }
    bool closed() const {
        std::lock_guard<std::mutex> l(mu_);
        return closed_;
    }

private:
    template <class Owner>
    void later(std::weak_ptr<Owner> weak, int delayMs, bool repeat, std::function<void(Owner&)> job) {
        worker_.runAfter(delayMs, [this, weak, delayMs, repeat, job = std::move(job)] {
            auto self = weak.lock();
            if (!self) return;
            {
                std::lock_guard<std::mutex> w(work_);
                if (closed()) return;
                job(*self);
            }
            if (repeat && !closed()) later(weak, delayMs, true, job);
        });
    }

    Timers& worker_;
    std::mutex work_; // held by the job running
    mutable std::mutex mu_;
    bool closed_ = false;
    std::map<int, std::function<void()>> pending_; // the cancellation of each waiting request
    int nextPending_ = 1;
};

} // namespace plat
