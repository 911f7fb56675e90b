// The engine's main queue: posts from any thread, run in order by the frame
// step that drains their lane; owners that end take their posts with them.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/headless/headless_engine.h"
#include "platform/lifetime.h"
#include "platform/main_queue.h"
#include "platform/thread_timers.h"

using namespace plat;

namespace {
std::string tmpDir() { return (std::filesystem::temp_directory_path() / ("sol_mainq_" + std::to_string(::getpid()))).string(); }

// Counts the copies of it that are let go of, so a test can tell an action
// dropped (let go of) from one run.
struct Released {
    std::shared_ptr<std::atomic<int>> count = std::make_shared<std::atomic<int>>(0);
    struct Token {
        std::shared_ptr<std::atomic<int>> count;
        ~Token() {
            if (count) ++*count;
        }
    };
    std::shared_ptr<Token> token() const {
        auto t = std::make_shared<Token>();
        t->count = count;
        return t;
    }
};
} // namespace

// Several threads post at once; nothing runs until the main thread drains,
// and then every thread's posts run there, each thread's in its order.
TEST(MainQueue, PostsFromOtherThreadsRunOnTheNextDrainInOrder) {
    MainQueue q;
    constexpr int kThreads = 4, kEach = 200;
    std::vector<std::vector<int>> ran(kThreads);
    std::thread::id mainThread = std::this_thread::get_id();
    std::atomic<int> offMain{0};
    {
        std::vector<std::thread> posters;
        for (int t = 0; t < kThreads; ++t)
            posters.emplace_back([&, t] {
                for (int i = 0; i < kEach; ++i)
                    q.post([&, t, i] {
                        if (std::this_thread::get_id() != mainThread) ++offMain;
                        ran[t].push_back(i);
                    });
            });
        for (auto& p : posters) p.join();
    }
    for (auto& r : ran) EXPECT_TRUE(r.empty());
    EXPECT_EQ(q.pending(), static_cast<size_t>(kThreads * kEach));
    EXPECT_EQ(q.drain(), static_cast<size_t>(kThreads * kEach));
    EXPECT_EQ(offMain.load(), 0);
    std::vector<int> inOrder;
    for (int i = 0; i < kEach; ++i) inOrder.push_back(i);
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(ran[t], inOrder) << "thread " << t;
    EXPECT_EQ(q.pending(), 0u);
}

// What an action posts to its own lane: drain runs it in the same drain
// (the table's frame loop), drainQueued leaves it for the next one (Twenty
// One's step, the embedded identity pages).
TEST(MainQueue, APostDuringADrainRunsInThisDrainOrTheNext) {
    struct Case {
        const char* name;
        bool queuedOnly;
        std::vector<int> first, second;
    };
    for (const Case& c : {Case{"drain", false, {1, 2, 3}, {}}, Case{"drainQueued", true, {1, 2}, {3}}}) {
        SCOPED_TRACE(c.name);
        MainQueue q;
        std::vector<int> out;
        q.post([&] {
            out.push_back(1);
            q.post([&] { out.push_back(3); });
        });
        q.post([&] { out.push_back(2); });
        auto drain = [&] { return c.queuedOnly ? q.drainQueued() : q.drain(); };
        EXPECT_EQ(drain(), c.first.size());
        EXPECT_EQ(out, c.first);
        out.clear();
        EXPECT_EQ(drain(), c.second.size());
        EXPECT_EQ(out, c.second);
    }
}

// An action with an owner runs only while the owner lives, whether the owner
// ends before the post is due or between the post and the drain; one without
// an owner always runs.
TEST(MainQueue, APostWhoseOwnerHasEndedDoesNotRun) {
    struct Case {
        const char* name;
        bool owned, endBeforeTimer, endBeforeDrain;
        bool runs;
    };
    const Case cases[] = {
        {"no owner", false, false, false, true},
        {"owner alive", true, false, false, true},
        {"owner ended before the drain", true, false, true, false},
        {"owner ended before the timer fired", true, true, false, false},
    };
    HeadlessEngine e(tmpDir());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool delayed : {false, true}) {
            SCOPED_TRACE(delayed ? "postAfter" : "post");
            auto owner = std::make_unique<Lifetime>();
            MainPost how{.owner = c.owned ? owner->guard() : Lifetime::Guard{}};
            Released released;
            int ran = 0;
            std::function<void()> action = [&ran, t = released.token()] { ++ran; };
            if (delayed) e.mainQueue.postAfter(50, std::move(action), how);
            else e.mainQueue.post(std::move(action), how);
            if (c.endBeforeTimer) owner.reset();
            e.steps(6); // 0.1 s: the timer has fired, no frame step drains here
            if (c.endBeforeDrain) owner.reset();
            e.mainQueue.drain();
            EXPECT_EQ(ran, c.runs ? 1 : 0);
            EXPECT_EQ(released.count->load(), 1) << "the action is let go of, run or not";
        }
    }
}

// Lanes wait apart: draining one leaves the others; a closed lane drops what
// waits in it and every later post, timers included.
TEST(MainQueue, LanesAreDrainedApartAndAClosedLaneTakesNothing) {
    HeadlessEngine e(tmpDir());
    MainQueue& q = e.mainQueue;
    MainLane screen = q.addLane(), other = q.addLane();
    std::vector<std::string> ran;
    q.post([&] { ran.push_back("main"); });
    q.post([&] { ran.push_back("screen"); }, {.lane = screen});
    q.post([&] { ran.push_back("other"); }, {.lane = other});
    EXPECT_EQ(q.drain(screen), 1u);
    EXPECT_EQ(ran, (std::vector<std::string>{"screen"}));
    EXPECT_EQ(q.pending(), 1u);
    EXPECT_EQ(q.pending(other), 1u);

    Released released;
    q.postAfter(10, [&, t = released.token()] { ran.push_back("late"); }, {.lane = other});
    q.closeLane(other);
    EXPECT_EQ(q.pending(other), 0u);
    q.post([&] { ran.push_back("after close"); }, {.lane = other});
    e.steps(3);
    EXPECT_EQ(q.drain(other), 0u);
    EXPECT_EQ(released.count->load(), 1);
    EXPECT_EQ(q.drain(), 1u);
    EXPECT_EQ(ran, (std::vector<std::string>{"screen", "main"}));
}

// What a clear or a closed lane dropped is no longer counted as waiting:
// later posts still run and an emptied queue reports nothing pending.
TEST(MainQueue, AfterAClearOrAClosedLaneLaterPostsStillRun) {
    HeadlessEngine e(tmpDir());
    MainQueue& q = e.mainQueue;
    MainLane screen = q.addLane();
    std::vector<std::string> ran;
    q.post([&] { ran.push_back("dropped 1"); });
    q.post([&] { ran.push_back("dropped 2"); });
    q.post([&] { ran.push_back("closed"); }, {.lane = screen});
    q.clear();
    EXPECT_EQ(q.pending(), 0u);
    q.closeLane(screen);
    EXPECT_EQ(q.drain(), 0u);
    q.post([&] { ran.push_back("main"); });
    EXPECT_EQ(q.pending(), 1u);
    EXPECT_EQ(q.drainQueued(), 1u);
    EXPECT_EQ(q.pending(), 0u);
    q.post([&] { ran.push_back("again"); });
    EXPECT_EQ(q.drain(), 1u);
    EXPECT_EQ(ran, (std::vector<std::string>{"main", "again"}));
}

// Under the headless engine a delayed post joins its lane in the first frame
// whose virtual clock has reached its time, before the frame steps run, so
// the same steps see it in the same frame on every run.
TEST(MainQueue, DelayedPostsLandInTheSameFrameUnderTheVirtualClock) {
    auto frameOfArrival = [] {
        HeadlessEngine e(tmpDir());
        int64_t arrived = -1;
        double at = 0, before = 0, last = 0;
        e.addUpdate([&] {
            if (e.mainQueue.drain() > 0) {
                arrived = e.clock().frameCount;
                at = e.clock().realtime;
                before = last;
            }
            last = e.clock().realtime;
        });
        e.mainQueue.postAfter(250, [] {});
        e.steps(40);
        EXPECT_GE(at, 0.25 - 1e-6);
        EXPECT_LT(before, 0.25);
        return arrived;
    };
    int64_t first = frameOfArrival();
    EXPECT_GT(first, 0);
    EXPECT_EQ(frameOfArrival(), first);
}

// The queue goes with actions still waiting and a real timer thread still
// to fire into it: nothing runs, everything is let go of, nothing crashes.
TEST(MainQueue, GoingWithPendingPostsIsSafe) {
    Released released;
    int ran = 0;
    ThreadTimers timers;
    {
        MainQueue q([&]() -> Timers& { return timers; });
        for (int i = 0; i < 5; ++i) q.post([&ran, t = released.token()] { ++ran; });
        q.postAfter(1, [&ran, t = released.token()] { ++ran; });
        // An action whose capture, let go of, posts to the queue being emptied.
        struct PostsWhenReleased {
            MainQueue* q;
            ~PostsWhenReleased() { q->post([] {}); }
        };
        q.post([p = std::make_shared<PostsWhenReleased>(PostsWhenReleased{&q})] {});
    }
    // The timer fires after the queue has gone (bounded wait: a broken timer
    // thread cannot hang the suite).
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (released.count->load() < 6 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    EXPECT_EQ(released.count->load(), 6);
    EXPECT_EQ(ran, 0);
}

// A guarded call on another thread holds its owner's end until it returns;
// once ended, guarded calls do not run.
TEST(Lifetime, EndWaitsForAGuardedCallAndLaterCallsDoNothing) {
    auto owner = std::make_unique<Lifetime>();
    Lifetime::Guard guard = owner->guard();
    std::atomic<bool> entered{false}, release{false}, ended{false};
    std::thread worker([&] {
        guard.run([&] {
            entered = true;
            while (!release) std::this_thread::yield();
        });
    });
    while (!entered) std::this_thread::yield();
    std::thread quit([&] {
        owner->end();
        ended = true;
    });
    for (int i = 0; i < 20000 && !ended; ++i) std::this_thread::yield();
    EXPECT_FALSE(ended) << "ended while a guarded call was running";
    release = true;
    worker.join();
    quit.join();
    EXPECT_TRUE(ended);
    EXPECT_FALSE(guard.alive());
    bool ran = false;
    EXPECT_FALSE(guard.run([&] { ran = true; }));
    EXPECT_FALSE(ran);
    owner.reset();
    EXPECT_FALSE(guard.alive()) << "a guard outlives its owner and still says so";
    EXPECT_TRUE(Lifetime::Guard{}.alive());
}
