#pragma once
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace plat {

// A request to a hosted service that completes later, usually on the
// service's worker thread: completed with a result, cancelled, or faulted
// with an error code. Completion is thread-safe and happens once; the first
// outcome wins. Nothing here blocks: tests drive the service's executor (the
// headless engine's virtual timers) and then look at the task.
enum class TaskStatus { Pending, Completed, Cancelled, Faulted };

struct TaskError {
    int code = 0;
    std::string message;
};

template <class T> class TaskSource;

template <class T = void>
class Task {
public:
    using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
    // Runs a continuation somewhere else, e.g. posts it to the main thread.
    using Executor = std::function<void(std::function<void()>)>;

    // An empty handle; status() is Pending and it never completes.
    Task() = default;

    bool valid() const { return s_ != nullptr; }
    TaskStatus status() const {
        if (!s_) return TaskStatus::Pending;
        std::lock_guard<std::mutex> l(s_->mu);
        return s_->status;
    }
    bool isDone() const { return status() != TaskStatus::Pending; }
    bool isCompleted() const { return status() == TaskStatus::Completed; }
    bool isCancelled() const { return status() == TaskStatus::Cancelled; }
    bool isFaulted() const { return status() == TaskStatus::Faulted; }

    // The result of a completed task (a default value otherwise).
    Value result() const {
        if (!s_) return Value{};
        std::lock_guard<std::mutex> l(s_->mu);
        return s_->value ? *s_->value : Value{};
    }
    TaskError error() const {
        if (!s_) return {};
        std::lock_guard<std::mutex> l(s_->mu);
        return s_->error;
    }

    // Calls fn(thisTask) once the task is done: at once, on this thread, when
    // it already is; otherwise on the thread that completes it, or through
    // `executor` when one is given. The returned task completes with fn's
    // result, or faults (code -1) when fn throws.
    template <class F>
    auto continueWith(F fn, Executor executor = nullptr) const -> Task<std::invoke_result_t<F, const Task<T>&>> {
        using R = std::invoke_result_t<F, const Task<T>&>;
        TaskSource<R> next;
        Task<T> self = *this;
        auto run = [self, next, fn = std::move(fn)]() mutable {
            try {
                if constexpr (std::is_void_v<R>) {
                    fn(self);
                    next.setResult();
                } else {
                    next.setResult(fn(self));
                }
            } catch (const std::exception& e) {
                next.setError({-1, e.what()});
            } catch (...) {
                next.setError({-1, "continuation failed"});
            }
        };
        std::function<void()> job = executor ? std::function<void()>([executor, run]() mutable { executor(run); })
                                             : std::function<void()>(std::move(run));
        if (!s_) return next.task();
        {
            std::lock_guard<std::mutex> l(s_->mu);
            if (s_->status == TaskStatus::Pending) {
                s_->continuations.push_back(std::move(job));
                return next.task();
            }
        }
        job();
        return next.task();
    }

    static Task fromResult(Value v = Value{}) {
        TaskSource<T> s;
        if constexpr (std::is_void_v<T>) s.setResult();
        else s.setResult(std::move(v));
        return s.task();
    }
    static Task fromError(TaskError e) {
        TaskSource<T> s;
        s.setError(std::move(e));
        return s.task();
    }
    static Task cancelled() {
        TaskSource<T> s;
        s.setCancelled();
        return s.task();
    }

private:
    struct State {
        mutable std::mutex mu;
        TaskStatus status = TaskStatus::Pending;
        std::optional<Value> value;
        TaskError error;
        std::vector<std::function<void()>> continuations;
    };
    explicit Task(std::shared_ptr<State> s) : s_(std::move(s)) {}
    std::shared_ptr<State> s_;
    friend class TaskSource<T>;
};

// The completing side of a task; copies share the same task.
template <class T = void>
class TaskSource {
public:
    using Value = typename Task<T>::Value;

    TaskSource() : s_(std::make_shared<typename Task<T>::State>()) {}
    Task<T> task() const { return Task<T>(s_); }

    // Each returns false when the task was already done.
    template <class U = T, std::enable_if_t<std::is_void_v<U>, int> = 0>
    bool setResult() { return finish(TaskStatus::Completed, Value{}, {}); }
    template <class U = T, std::enable_if_t<!std::is_void_v<U>, int> = 0>
    bool setResult(U v) { return finish(TaskStatus::Completed, std::move(v), {}); }
    bool setCancelled() { return finish(TaskStatus::Cancelled, std::nullopt, {}); }
    bool setError(TaskError e) { return finish(TaskStatus::Faulted, std::nullopt, std::move(e)); }

private:
    bool finish(TaskStatus st, std::optional<Value> v, TaskError e) {
        std::vector<std::function<void()>> run;
        {
            std::lock_guard<std::mutex> l(s_->mu);
            if (s_->status != TaskStatus::Pending) return false;
            s_->status = st;
            s_->value = std::move(v);
            s_->error = std::move(e);
            run.swap(s_->continuations);
        }
        // Outside the lock: a continuation may look at this task again.
        for (auto& f : run) f();
        return true;
    }
    std::shared_ptr<typename Task<T>::State> s_;
};

} // namespace plat
