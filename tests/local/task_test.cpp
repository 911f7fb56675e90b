/*
 * Checks the task type that carries one result from a TaskSource to the code waiting for it. The
 * source settles the outcome once as a result, a cancellation or an error, and continuations
 * attached to the task then run and produce tasks of their own. Without an executor they run
 * directly in the thread that completes or attaches.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/main_queue.h"
#include "platform/task.h"

using plat::Task;
using plat::TaskSource;
using plat::TaskStatus;

// The early continuation runs inside setResult, the late one inside continueWith, since the task
// is already done by then.
TEST(Task, ContinuationRunsOnceWhetherAttachedBeforeOrAfterCompletion) {
    TaskSource<int> src;
    std::vector<std::string> calls;
    src.task().continueWith([&](const Task<int>& t) { calls.push_back("early " + std::to_string(t.result())); });
    EXPECT_TRUE(calls.empty());
    EXPECT_FALSE(src.task().isDone());
    EXPECT_TRUE(src.setResult(7));
    src.task().continueWith([&](const Task<int>& t) { calls.push_back("late " + std::to_string(t.result())); });
    EXPECT_EQ(calls, (std::vector<std::string>{"early 7", "late 7"}));
    EXPECT_TRUE(src.task().isCompleted());
}

TEST(Task, FirstOutcomeWins) {
    struct Case { const char* name; std::function<void(TaskSource<void>&)> first; TaskStatus status; };
    for (auto& c : std::vector<Case>{
             {"completed", [](TaskSource<void>& s) { s.setResult(); }, TaskStatus::Completed},
             {"cancelled", [](TaskSource<void>& s) { s.setCancelled(); }, TaskStatus::Cancelled},
             {"faulted", [](TaskSource<void>& s) { s.setError({42, "boom"}); }, TaskStatus::Faulted},
         }) {
        SCOPED_TRACE(c.name);
        TaskSource<void> s;
        int runs = 0;
        s.task().continueWith([&](const Task<void>&) { ++runs; });
        c.first(s);
        // Each setter returns whether its call decided the outcome. All three come too late here,
        // so the status, the error 42 and the single continuation run stay as they were.
        EXPECT_FALSE(s.setResult());
        EXPECT_FALSE(s.setCancelled());
        EXPECT_FALSE(s.setError({1, "late"}));
        EXPECT_EQ(s.task().status(), c.status);
        EXPECT_EQ(runs, 1);
        if (c.status == TaskStatus::Faulted) {
            EXPECT_EQ(s.task().error().code, 42);
            EXPECT_EQ(s.task().error().message, "boom");
        }
    }
}

TEST(Task, ContinuationResultsChainAndAThrowFaults) {
    TaskSource<int> src;
    auto doubled = src.task().continueWith([](const Task<int>& t) { return t.result() * 2; });
    // The exception does not escape through setResult: it becomes the error of the task that
    // continueWith returned, with the exception's text as message.
    auto thrown = doubled.continueWith([](const Task<int>&) -> int { throw std::runtime_error("bad value"); });
    src.setResult(21);
    EXPECT_EQ(doubled.result(), 42);
    EXPECT_TRUE(thrown.isFaulted());
    EXPECT_EQ(thrown.error().message, "bad value");
}

TEST(Task, ExecutorReceivesTheContinuation) {
    plat::MainQueue main;
    TaskSource<void> src;
    bool ran = false;
    // The executor receives the continuation as a function and decides when it runs. Here it waits
    // in the queue, so next stays open until drain().
    auto next = src.task().continueWith([&](const Task<void>&) { ran = true; },
                                        [&](std::function<void()> f) { main.post(std::move(f)); });
    src.setResult();
    EXPECT_FALSE(ran);
    EXPECT_EQ(main.pending(), 1u);
    main.drain();
    EXPECT_TRUE(ran);
    EXPECT_TRUE(next.isCompleted());
}

TEST(Task, RacingCompletionsFromManyThreadsFinishOnce) {
    for (int round = 0; round < 50; ++round) {
        TaskSource<int> src;
        std::atomic<int> continuations{0}, wins{0};
        src.task().continueWith([&](const Task<int>&) { ++continuations; });
        std::vector<std::thread> threads;
        for (int i = 0; i < 8; ++i)
            threads.emplace_back([&, i] {
                // Threads 0, 3 and 6 cancel, 1, 4 and 7 set a result, and 2 and 5 set an error, so
                // different outcomes compete.
                bool won = (i % 3 == 0) ? src.setCancelled() : (i % 3 == 1) ? src.setResult(i) : src.setError({i, ""});
                if (won) ++wins;
            });
        // The threads use locals by reference, so they must be joined before the counters are read
        // and before the round ends.
        for (auto& t : threads) t.join();
        EXPECT_EQ(wins.load(), 1);
        EXPECT_EQ(continuations.load(), 1);
    }
}

TEST(Task, FactoriesAndEmptyHandles) {
    EXPECT_EQ(Task<int>::fromResult(3).result(), 3);
    EXPECT_TRUE(Task<void>::cancelled().isCancelled());
    EXPECT_EQ(Task<bool>::fromError({5, "x"}).error().code, 5);
    // A default handle belongs to no source. It reports not done, so a loop waiting on it would
    // not end; valid() tells it apart from a pending task.
    Task<int> empty;
    EXPECT_FALSE(empty.valid());
    EXPECT_FALSE(empty.isDone());
}
