/*
 * Checks how remote settings are fetched, logged and handed to their readers. A fetch ends in a
 * completion that logs the outcome and posts work to a main queue; hooks run when that queue is
 * drained, so tests read the log, drain, then look at the recorded calls. The fixture answers from
 * an operator file under virtual time, while two stub services choose the outcome or hold the
 * completion on a real thread. The shutdown tests destroy settings and service in different orders
 * around that completion.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "prefs/remote_settings.h"
#include "platform/main_queue.h"
#include "platform/files.h"
#include "platform/headless/headless_engine.h"
#include "platform/local/local_remote_config.h"
#include "platform/log.h"
#include "platform/thread_timers.h"

namespace fs = std::filesystem;

namespace {

// The remote keys and their built-in defaults, as the economy expects them.
struct Expected { const char* key; int value; };
// With two strings and one bool, these 31 integers make up the 34 registered keys; a changed
// default has to be entered here too.
const std::vector<Expected> kIntDefaults = {
    {"life_refill_timer_amount_v2", 30}, {"max_num_lives", 3}, {"num_gems_daily_1b", 2},
    {"num_gems_daily_2b", 4}, {"num_gems_daily_3b", 8}, {"num_gems_daily_five_1", 1},
    {"num_gems_daily_five_2", 1}, {"num_gems_daily_five_3", 2}, {"num_gems_daily_five_4", 3},
    {"num_gems_daily_five_5", 4}, {"num_gems_daily_five_6", 2}, {"num_gems_daily_five_7", 2},
    {"num_gems_daily_five_8", 3}, {"num_gems_daily_five_9", 3}, {"num_gems_daily_five_10", 4},
    {"velmark_for_five_lives", 6}, {"velmark_for_unlimited_hints", 4}, {"velmark_for_unlimited_undos", 10},
    {"num_daily_challenges_for_gems", 7}, {"num_gems_to_award_for_daily_challenges", 75},
    {"gems_cost_lives", 9}, {"gems_cost_silver_skip", 9}, {"gems_cost_gold_skip", 18},
    {"gems_cost_challenge_skip", 4}, {"num_gems_to_refill_undo", 4}, {"num_gems_to_refill_hints", 4},
    {"num_gems_to_refill_undo_hints_INF", 39}, {"num_gems_to_refill_lives_INF", 89}, {"max_num_hints", 15},
    {"max_num_undos", 15}, {"max_twentyone_levels", 10},
};

// Members are destroyed in reverse order of declaration, so the settings go before the service
// they refer to, and the service before the engine whose timers and clock it uses.
class RemoteSettingsTest : public ::testing::Test {
protected:
    // The cloud directory is named but not created, so a test that skips writeOperator runs with
    // no operator file.
    void SetUp() override {
        root = fs::temp_directory_path() / ("sol_rs_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root / "data");
        engine = std::make_unique<plat::HeadlessEngine>((root / "data").string());
        cloud = (root / "cloud").string();
        plat::Log::startCapture();
    }
    void TearDown() override {
        plat::Log::stopCapture();
        fs::remove_all(root);
    }

    // Can be called again within a test, as the rounding cases do: the service and settings are
    // replaced, while the engine, mainQueue and calls carry over.
    void makeWorld(plat::local::LocalRemoteConfig::Options o = {}) {
        service = std::make_unique<plat::local::LocalRemoteConfig>(
            cloud, engine->timers(), [e = engine.get()] { return e->clock().utcNowTicks(); }, o);
        settings = std::make_unique<RemoteSettings>(*service, mainQueue);
        // The hook reads the value when it is called, so "UpdateDefaults 20" shows that the
        // fetched number was already readable at that moment.
        settings->hooks.updateDefaults = [this] { calls.push_back("UpdateDefaults " + std::to_string(settings->maxNumHints())); };
        settings->hooks.updateTextForHintUndoButton = [this] { calls.push_back("updateTextForHintUndoButton"); };
        settings->hooks.updateRefillTimer = [this] {
            calls.push_back("UpdateRefillTimer " + std::to_string(settings->lifeRefillTimerAmount()));
        };
        settings->hooks.shouldShowDailyRewardIfTimeHasPassed = [this] { calls.push_back("daily reward check"); };
    }
    void writeOperator(const std::string& text) {
        fs::create_directories(cloud);
        ASSERT_TRUE(plat::Files::writeAtomic(cloud + "/remote_config.json", text));
    }
    // Starts the fetch and runs virtual time until its continuation is done.
    void runFetch() {
        // This task belongs to the continuation and completes normally even when the fetch behind
        // it failed. The queue is not drained here, so posted hooks are still waiting on return.
        auto t = settings->InitializeRemoteConfig();
        ASSERT_TRUE(engine->stepUntil([&] { return t.isDone(); }, 600));
        EXPECT_TRUE(t.isCompleted());
    }
    void expectAllDefaults() {
        for (auto& e : kIntDefaults) EXPECT_EQ(settings->getInt(e.key), e.value) << e.key;
        EXPECT_EQ(settings->lifeRefillTimerAmount(), 30);
        EXPECT_EQ(settings->showFbForVersionAndBelow(), "1.9.10");
        EXPECT_TRUE(settings->shouldShowReviewRating());
        EXPECT_FALSE(settings->privacyPolicy().empty());
        EXPECT_EQ(settings->gemsCostGoldSkip(), 18);
        // The argument counts from 1: 10 stands for num_gems_daily_five_10, whose default is 4.
        EXPECT_EQ(settings->numGemsDailyFive(10), 4);
    }

    fs::path root;
    std::string cloud;
    std::unique_ptr<plat::HeadlessEngine> engine;
    std::unique_ptr<plat::local::LocalRemoteConfig> service;
    std::unique_ptr<RemoteSettings> settings;
    plat::MainQueue mainQueue;
    std::vector<std::string> calls;
};

// A service whose fetch outcome the test chooses.
class ScriptedService : public plat::RemoteConfig {
public:
    // info() returns this as it stands, so a test fills it in before the completion reads it.
    // Fields left alone keep their constructed values, which is why the throttle end prints as
    // year 0001.
    plat::ConfigInfo scripted;
    plat::Task<void> setDefaults(const plat::ConfigDefaults&) override { return plat::Task<void>::fromResult(); }
    plat::Task<void> fetch(int64_t) override { return plat::Task<void>::fromResult(); }
    plat::Task<bool> activate() override { return plat::Task<bool>::fromResult(false); }
    plat::ConfigInfo info() const override { return scripted; }
    plat::ConfigValue getValue(const std::string&) const override { return {}; }
};

// A service whose fetch the test completes on a thread of its own, and whose
// info() (the first call of the completion) waits until it is let go.
class HeldService : public ScriptedService {
public:
    plat::TaskSource<void> source;
    plat::Task<void> fetch(int64_t) override { return source.task(); }
    // Announces its arrival, then blocks the completion halfway. The wait gives up mu while it
    // sleeps, so waitUntilEntered and release can take it, and the predicate covers a release that
    // came before the wait. The flags are not reset, so calls after the release return without
    // blocking.
    plat::ConfigInfo info() const override {
        std::unique_lock<std::mutex> l(mu);
        entered = true;
        cv.notify_all();
        cv.wait(l, [this] { return released; });
        return scripted;
    }
    void waitUntilEntered() {
        std::unique_lock<std::mutex> l(mu);
        cv.wait(l, [this] { return entered; });
    }
    void release() {
        std::lock_guard<std::mutex> l(mu);
        released = true;
        cv.notify_all();
    }
    mutable std::mutex mu;
    mutable std::condition_variable cv;
    mutable bool entered = false;
    bool released = false;
};

} // namespace

TEST_F(RemoteSettingsTest, RegistersEveryKeyWithItsDefaultInOrder) {
    makeWorld();
    auto& d = settings->defaults();
    ASSERT_EQ(d.size(), 34u);
    EXPECT_EQ(d.front().first, "life_refill_timer_amount_v2");
    EXPECT_EQ(d[2].first, "show_fb_for_version_and_below");
    EXPECT_EQ(d.back().first, "privacy_policy");
    for (auto& [k, v] : d) {
        if (k == "show_fb_for_version_and_below" || k == "privacy_policy") EXPECT_TRUE(std::holds_alternative<std::string>(v)) << k;
        else if (k == "should_show_review_rating") EXPECT_TRUE(std::holds_alternative<bool>(v));
        else EXPECT_TRUE(std::holds_alternative<int32_t>(v)) << k;
    }
    // Before any fetch, the service answers with the registered defaults.
    settings->InitializeRemoteConfig();
    // The engine has not been stepped since the call, so the fetch has not answered yet. These
    // values come from the defaults that InitializeRemoteConfig handed to the service, asked of
    // the service itself.
    for (auto& e : kIntDefaults) EXPECT_EQ(service->getValue(e.key).longValue(), e.value) << e.key;
}

TEST_F(RemoteSettingsTest, WithNoNetworkEveryDefaultHoldsAndTheDailyRewardIsStillChecked) {
    makeWorld();
    runFetch();
    auto lines = plat::Log::captured();
    // Comparing the whole list rules out extra lines too: a missing operator file is a failed
    // fetch, but it is not reported as malformed.
    EXPECT_EQ(lines, (std::vector<std::string>{"interval 02:01:30", "Fetch encountered an error.",
                                               "ThrottledEndTime: 0001-01-01 00:00:00", "Fetch failed for unknown reason"}));
    EXPECT_TRUE(calls.empty()); // nothing ran off the main thread
    mainQueue.drain();
    EXPECT_EQ(calls, (std::vector<std::string>{"daily reward check"}));
    expectAllDefaults();
}

TEST_F(RemoteSettingsTest, MalformedOperatorFileKeepsTheDefaults) {
    // The value after gems_cost_lives is missing. max_num_hints is well formed and stands ahead of
    // the error, yet it is dropped as well: a file that does not parse contributes nothing, and
    // hints stay at 15.
    writeOperator(R"({"max_num_hints": 20, "gems_cost_lives": })");
    makeWorld();
    runFetch();
    EXPECT_TRUE(plat::Log::contains("Remote config: operator file malformed: line 1"));
    EXPECT_TRUE(plat::Log::contains("Fetch encountered an error."));
    mainQueue.drain();
    EXPECT_EQ(calls, (std::vector<std::string>{"daily reward check"}));
    expectAllDefaults();
}

TEST_F(RemoteSettingsTest, SuccessfulFetchRefreshesReadersInOrderBeforeTheDailyCheck) {
    writeOperator(R"({"max_num_hints": 20, "life_refill_timer_amount_v2": 13.5, "max_num_lives": 7,
                      "show_fb_for_version_and_below": "2.0.1", "gems_cost_lives": 11})");
    makeWorld();
    runFetch();
    auto lines = plat::Log::captured();
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[1], "Fetch completed successfully!");
    EXPECT_EQ(lines[2], "ThrottledEndTime: 0001-01-01 00:00:00");
    // The headless clock starts at 10:00 local, 09:00 UTC; the fetch lands 0.3 s later.
    EXPECT_EQ(lines[3], "Remote data loaded and ready (last fetch time 2026-03-02 09:00:00).");
    EXPECT_EQ(lines[4], "Value: NA");
    EXPECT_EQ(lines[5], "Value version: 2.0.1");
    EXPECT_EQ(lines[6], "Value numLives: 7");
    EXPECT_TRUE(calls.empty());
    mainQueue.drain();
    // The three refresh hooks run before the daily check, which therefore sees the fetched values.
    // The timer shows 14 because 13.5 lies halfway and 14 is the even neighbour.
    EXPECT_EQ(calls, (std::vector<std::string>{"UpdateDefaults 20", "updateTextForHintUndoButton",
                                               "UpdateRefillTimer 14", "daily reward check"}));
    EXPECT_EQ(settings->gemsCostLives(), 11);
    EXPECT_EQ(settings->maxNumLives(), 7);
    EXPECT_EQ(settings->maxNumUndos(), 15); // not in the operator file
}

TEST_F(RemoteSettingsTest, RefreshSkipsTheLivesControllerWhenItDoesNotExist) {
    writeOperator(R"({"max_num_hints": 20})");
    makeWorld();
    // Assigning nullptr empties the hook. The refresh has to test for that before calling it,
    // since the daily check queued behind it must still run.
    settings->hooks.updateRefillTimer = nullptr;
    runFetch();
    mainQueue.drain();
    EXPECT_EQ(calls, (std::vector<std::string>{"UpdateDefaults 20", "updateTextForHintUndoButton", "daily reward check"}));
}

TEST_F(RemoteSettingsTest, RefillMinutesRoundHalvesToEven) {
    struct Case { std::string remote; int minutes; };
    // A tie goes to the even neighbour: 12.5 gives 12, 13.5 gives 14 and 0.5 gives 0. Text that is
    // no number, and 1e12, which does not fit a 32-bit int, fall back to the default of 30.
    for (auto& c : std::vector<Case>{{"12.5", 12}, {"13.5", 14}, {"12.4", 12}, {"12.6", 13}, {"0.5", 0},
                                     {"45", 45}, {"\"abc\"", 30}, {"1e12", 30}}) {
        SCOPED_TRACE(c.remote);
        fs::remove_all(cloud);
        writeOperator("{\"life_refill_timer_amount_v2\": " + c.remote + "}");
        makeWorld();
        runFetch();
        EXPECT_EQ(settings->lifeRefillTimerAmount(), c.minutes);
    }
    EXPECT_EQ(RemoteSettings::roundHalfToEven(-2.5), -2);
    EXPECT_EQ(RemoteSettings::roundHalfToEven(-3.5), -4);
}

TEST_F(RemoteSettingsTest, RemoteTextOfTheWrongTypeReadsAsTheDefault) {
    // 9999999999 exceeds the 32-bit maximum of 2147483647, so it falls back to 10 rather than
    // wrapping; "lots" and "maybe" leave the defaults 9 and true.
    writeOperator(R"({"gems_cost_lives": "lots", "max_num_hints": 15.5, "should_show_review_rating": "maybe",
                      "max_twentyone_levels": 9999999999})");
    makeWorld();
    runFetch();
    EXPECT_EQ(settings->gemsCostLives(), 9);
    EXPECT_EQ(settings->maxNumHints(), 15);
    EXPECT_TRUE(settings->shouldShowReviewRating());
    EXPECT_EQ(settings->maxTwentyoneLevels(), 10);
    EXPECT_EQ(settings->getInt("not_registered"), 0);
    EXPECT_EQ(settings->getString("stops"), "");
}

TEST_F(RemoteSettingsTest, ThrottledFetchIsLoggedWithItsEndTime) {
    writeOperator(R"({"max_num_hints": 20})");
    // A quota of zero fetches per window throttles the very first one, so no earlier fetch is
    // needed to reach the limit.
    makeWorld({.completionDelayMs = 300, .maxFetchesPerWindow = 0, .throttleWindowSeconds = 3600});
    runFetch();
    auto info = service->info();
    ASSERT_EQ(info.lastFetchFailureReason, plat::FetchFailureReason::Throttled);
    EXPECT_TRUE(plat::Log::contains("Fetch throttled until " + RemoteSettings::momentText(info.throttledEndTime)));
    mainQueue.drain();
    EXPECT_EQ(calls, (std::vector<std::string>{"daily reward check"}));
    EXPECT_EQ(settings->maxNumHints(), 15);
}

TEST_F(RemoteSettingsTest, CancelledFetchStillChecksTheDailyReward) {
    writeOperator(R"({"max_num_hints": 20})");
    makeWorld();
    auto t = settings->InitializeRemoteConfig();
    service.reset(); // the service goes away before answering
    // Completed with no engine step in between: destroying the service ends its pending fetch as
    // cancelled, and the continuation has run by the time reset returns.
    EXPECT_TRUE(t.isCompleted());
    EXPECT_TRUE(plat::Log::contains("Fetch canceled."));
    mainQueue.drain();
    EXPECT_EQ(calls, (std::vector<std::string>{"daily reward check"}));
}

TEST_F(RemoteSettingsTest, OutlivedContinuationsDoNothing) {
    makeWorld();
    auto t = settings->InitializeRemoteConfig();
    settings.reset();
    // The returned task has to finish even with the settings gone, or a caller waiting on it would
    // never go on. The continuation then neither logs nor posts, hence the empty queue below.
    ASSERT_TRUE(engine->stepUntil([&] { return t.isDone(); }, 600));
    EXPECT_FALSE(plat::Log::contains("Fetch encountered an error."));
    EXPECT_EQ(mainQueue.pending(), 0u);
}

// The game quits (the settings object goes, on the main thread) while the
// fetch's completion runs on the worker: the destruction waits for that
// completion to end, and nothing it posted to the main thread runs a hook.
TEST(RemoteSettingsShutdown, AQuitAtTheMomentOfCompletionWaitsForIt) {
    HeldService service;
    plat::MainQueue q;
    auto rs = std::make_unique<RemoteSettings>(service, q);
    int checks = 0;
    rs->hooks.shouldShowDailyRewardIfTimeHasPassed = [&] { ++checks; };
    plat::Task<void> done = rs->InitializeRemoteConfig();
    std::thread worker([&] { service.source.setResult(); });
    service.waitUntilEntered(); // the completion is under way on the worker
    std::atomic<bool> destroyed = false;
    std::thread quit([&] {
        rs.reset();
        destroyed = true;
    });
    // Without waiting, the destruction ends at once, under the completion.
    for (int i = 0; i < 20000 && !destroyed; ++i) std::this_thread::yield();
    // Bad timing cannot make this fail: if the destructor waits, destroyed stays false until
    // release(), however the threads are scheduled. The 20000 yields give a destructor that does
    // not wait the time to finish and be caught.
    EXPECT_FALSE(destroyed) << "destroyed while its completion was running";
    // Has to come before both joins: the worker sits in info() and the quit thread waits for the
    // worker, so joining first would deadlock.
    service.release();
    worker.join();
    quit.join();
    EXPECT_TRUE(destroyed);
    EXPECT_TRUE(done.isDone());
    // Whatever the completion posted runs here, after the settings are gone; it has to notice that
    // and leave the hook uncalled.
    q.drain();
    EXPECT_EQ(checks, 0);
}

// The other orders: the service goes first, or the settings go before the
// completion starts; each completion either runs whole or not at all.
TEST_F(RemoteSettingsTest, ShutdownInAnyOrderAroundARealWorker) {
    writeOperator(R"({"max_num_hints": 20})");
    // With a delay of 0 the completion competes with the resets, and who wins can differ from
    // round to round. Odd rounds drop the service first and even rounds the settings, which gives
    // each order twenty tries.
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        plat::ThreadTimers worker;
        auto svc = std::make_unique<plat::local::LocalRemoteConfig>(cloud, worker, [] { return int64_t{1} << 60; },
                                                                   plat::local::LocalRemoteConfig::Options{.completionDelayMs = 0});
        plat::MainQueue q;
        auto rs = std::make_unique<RemoteSettings>(*svc, q);
        int checks = 0;
        rs->hooks.shouldShowDailyRewardIfTimeHasPassed = [&] { ++checks; };
        auto t = rs->InitializeRemoteConfig();
        if (round % 2) {
            svc.reset();
            rs.reset();
        } else {
            rs.reset();
            svc.reset();
        }
        q.drain();
        EXPECT_EQ(checks, 0);
    }
}

TEST(RemoteSettingsOutcomes, PendingAndInvalidFailuresAreLoggedAsTheyShould) {
    struct Case { const char* name; plat::LastFetchStatus status; plat::FetchFailureReason reason; std::string line; };
    for (auto& c : std::vector<Case>{
             {"pending", plat::LastFetchStatus::Pending, plat::FetchFailureReason::Invalid, "Latest Fetch call still pending."},
             {"invalid", plat::LastFetchStatus::Failure, plat::FetchFailureReason::Invalid, ""},
             {"error", plat::LastFetchStatus::Failure, plat::FetchFailureReason::Error, "Fetch failed for unknown reason"},
         }) {
        SCOPED_TRACE(c.name);
        ScriptedService service;
        service.scripted.lastFetchStatus = c.status;
        service.scripted.lastFetchFailureReason = c.reason;
        plat::MainQueue q;
        RemoteSettings rs(service, q);
        int checks = 0;
        rs.hooks.shouldShowDailyRewardIfTimeHasPassed = [&] { ++checks; };
        rs.hooks.updateDefaults = [] { ADD_FAILURE() << "refresh without a successful fetch"; };
        plat::Log::startCapture();
        // Calls the completion directly with a failed task, so no interval line appears. The
        // failed task accounts for the first log line, while the last is picked from the service's
        // info(): a pending status is named as such, and a failure with reason Invalid adds no
        // line.
        rs.FetchComplete(plat::Task<void>::fromError({1, "x"}));
        auto lines = plat::Log::stopCapture();
        std::vector<std::string> expected = {"Fetch encountered an error.", "ThrottledEndTime: 0001-01-01 00:00:00"};
        if (!c.line.empty()) expected.push_back(c.line);
        EXPECT_EQ(lines, expected);
        q.drain();
        EXPECT_EQ(checks, 1);
    }
}
