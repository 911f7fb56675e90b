/*
 * Checks a remote config service that takes its values from an operator's JSON file in a cloud
 * folder. A fetch reads that file after a delay on the engine's timers, activate() puts the
 * fetched values into use, and getValue() falls back from remote values to defaults to an empty
 * static value. Fetched and activated values are kept in a state file, so a second service on the
 * same folder acts as the next run of the program. Time is virtual and moves only when a test
 * steps the engine. The last test covers how a single value's text reads as a number or a boolean.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/datetime.h"
#include "platform/files.h"
#include "platform/headless/headless_engine.h"
#include "platform/json.h"
#include "platform/local/local_remote_config.h"
#include "platform/log.h"

namespace fs = std::filesystem;
using plat::FetchFailureReason;
using plat::LastFetchStatus;
using plat::local::LocalRemoteConfig;

namespace {

// Owns the folders and the engine. Services are locals of the test bodies and so are destroyed
// before TearDown and before the engine, whose timers and clock they use; keep that order when
// adding a service as a member.
class LocalRemoteConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("sol_rc_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        // Only the data folder is made here. The cloud folder stays absent until a test writes to
        // it, which gives the offline tests their starting point.
        fs::create_directories(root / "data");
        engine = std::make_unique<plat::HeadlessEngine>((root / "data").string());
        cloud = (root / "cloud").string();
    }
    void TearDown() override {
        // Ends a log capture that a test left running, as the unreadable state test does, so that
        // it does not reach into the next test.
        plat::Log::stopCapture();
        fs::remove_all(root);
    }

    // Builds a service on the shared cloud folder with the engine's timers and virtual clock.
    // Calling it again after the first service is gone plays a second run: stored state is picked
    // up, and the same defaults are set again.
    std::unique_ptr<LocalRemoteConfig> makeService(LocalRemoteConfig::Options o = {}) {
        auto s = std::make_unique<LocalRemoteConfig>(cloud, engine->timers(),
                                                     [e = engine.get()] { return e->clock().utcNowTicks(); }, o);
        s->setDefaults({{"max_num_hints", int32_t{15}}, {"should_show_review_rating", true},
                        {"privacy_policy", std::string("https://example.com/privacy")}});
        return s;
    }
    void writeOperator(const std::string& text) {
        fs::create_directories(cloud);
        ASSERT_TRUE(plat::Files::writeAtomic(cloud + "/remote_config.json", text));
    }
    // Steps virtual time until the task is done (at most 10 s).
    template <class T> void finish(const plat::Task<T>& t) {
        // On a timeout the ASSERT leaves this helper only. The test is marked as failed but goes
        // on with a task that is not done.
        ASSERT_TRUE(engine->stepUntil([&] { return t.isDone(); }, 600));
    }

    fs::path root;
    std::string cloud;
    std::unique_ptr<plat::HeadlessEngine> engine;
};

} // namespace

TEST_F(LocalRemoteConfigTest, CompletesOnTheWorkerAfterTheDelay) {
    writeOperator(R"({"max_num_hints": 20})");
    auto s = makeService({.completionDelayMs = 300});
    auto t = s->fetch(0);
    engine->steps(17, 1.0f / 60); // 0.283 s
    EXPECT_FALSE(t.isDone());
    // Eighteen steps would land right on 0.3 s, where float rounding decides; nineteen make 0.317
    // s and are clearly past it.
    engine->steps(2, 1.0f / 60);
    EXPECT_TRUE(t.isCompleted());
}

TEST_F(LocalRemoteConfigTest, NoOperatorFileFaultsAndDefaultsHold) {
    auto s = makeService();
    auto t = s->fetch(7290);
    finish(t);
    EXPECT_TRUE(t.isFaulted());
    EXPECT_EQ(t.error().code, plat::RemoteConfigErrorUnavailable);
    EXPECT_EQ(s->info().lastFetchStatus, LastFetchStatus::Failure);
    EXPECT_EQ(s->info().lastFetchFailureReason, FetchFailureReason::Error);
    // The failed fetch left nothing to activate, so the call returns false and the default of 15
    // stays in force.
    EXPECT_FALSE(s->activate().result());
    EXPECT_EQ(s->getValue("max_num_hints").longValue(), 15);
    EXPECT_EQ(s->getValue("max_num_hints").source(), plat::ValueSource::Default);
    // This key has neither a remote value nor a default. Reading it is still allowed and gives an
    // empty text marked Static.
    EXPECT_EQ(s->getValue("stops").stringValue(), "");
    EXPECT_EQ(s->getValue("stops").source(), plat::ValueSource::Static);
}

TEST_F(LocalRemoteConfigTest, FetchedValuesTakeEffectAtActivation) {
    writeOperator(R"({"max_num_hints": 20, "life_refill_timer_amount_v2": 12.5, "should_show_review_rating": false,
                      "privacy_policy": "https://example.org/p"})");
    auto s = makeService();
    auto t = s->fetch(7290);
    finish(t);
    ASSERT_TRUE(t.isCompleted());
    EXPECT_EQ(s->info().lastFetchStatus, LastFetchStatus::Success);
    // Exact equality works because virtual time stands still between steps, and none has run since
    // the fetch finished.
    EXPECT_EQ(s->info().fetchTime, engine->clock().utcNowTicks());
    // A finished fetch changes nothing for readers yet: the default is still returned until
    // activate() below.
    EXPECT_EQ(s->getValue("max_num_hints").longValue(), 15);
    EXPECT_TRUE(s->activate().result());
    EXPECT_FALSE(s->activate().result()); // nothing new the second time
    EXPECT_EQ(s->getValue("max_num_hints").longValue(), 20);
    EXPECT_EQ(s->getValue("max_num_hints").source(), plat::ValueSource::Remote);
    // The JSON number is held as text, and a key without a default becomes readable once it is
    // activated.
    EXPECT_EQ(s->getValue("life_refill_timer_amount_v2").stringValue(), "12.5");
    EXPECT_EQ(s->getValue("should_show_review_rating").booleanValue(), false);
    EXPECT_EQ(s->getValue("privacy_policy").stringValue(), "https://example.org/p");
}

TEST_F(LocalRemoteConfigTest, CacheServesFetchesYoungerThanTheExpiration) {
    writeOperator(R"({"max_num_hints": 20})");
    auto s = makeService();
    finish(s->fetch(7290));
    s->activate();
    int64_t firstFetch = s->info().fetchTime;
    writeOperator(R"({"max_num_hints": 30})");
    // The cached values are now about 60 s old. That is younger than the 7290 s allowed next, so
    // the fetch completes without reading the operator's new file, but older than the 30 s allowed
    // further down, so that one reads it.
    engine->steps(60, 1.0f); // one minute later
    auto cached = s->fetch(7290);
    finish(cached);
    EXPECT_TRUE(cached.isCompleted());
    // An unchanged fetch time shows that the cache answered; a real fetch would have moved it.
    EXPECT_EQ(s->info().fetchTime, firstFetch);
    EXPECT_FALSE(s->activate().result());
    EXPECT_EQ(s->getValue("max_num_hints").longValue(), 20);

    auto fresh = s->fetch(30); // the cached values are older than 30 s
    finish(fresh);
    EXPECT_TRUE(s->activate().result());
    EXPECT_EQ(s->getValue("max_num_hints").longValue(), 30);
}

TEST_F(LocalRemoteConfigTest, TooManyFetchesAreThrottledUntilTheWindowMoves) {
    writeOperator(R"({"max_num_hints": 20})");
    // Three fetches are allowed in any 600 s. The loop spends them about ten seconds apart, each
    // with expiration 0 so that the cache does not answer in their place.
    auto s = makeService({.completionDelayMs = 100, .maxFetchesPerWindow = 3, .throttleWindowSeconds = 600});
    int64_t firstMoment = 0;
    for (int i = 0; i < 3; ++i) {
        auto t = s->fetch(0);
        finish(t);
        EXPECT_TRUE(t.isCompleted());
        if (i == 0) firstMoment = s->info().fetchTime;
        engine->steps(10, 1.0f);
    }
    auto throttled = s->fetch(0);
    finish(throttled);
    EXPECT_TRUE(throttled.isFaulted());
    EXPECT_EQ(throttled.error().code, plat::RemoteConfigErrorThrottled);
    auto info = s->info();
    EXPECT_EQ(info.lastFetchStatus, LastFetchStatus::Failure);
    EXPECT_EQ(info.lastFetchFailureReason, FetchFailureReason::Throttled);
    // The block ends when the oldest counted fetch leaves the window, so the end is reckoned from
    // the first fetch and not from the refused one.
    EXPECT_EQ(info.throttledEndTime, firstMoment + 600 * plat::kTicksPerSecond);

    // This brings the clock to about 630 s after the first fetch and 610 s after the third, so all
    // three have left the window.
    engine->steps(600, 1.0f);
    auto again = s->fetch(0);
    finish(again);
    EXPECT_TRUE(again.isCompleted());
    EXPECT_EQ(s->info().throttledEndTime, 0);
}

// Starts without the operator's file never reached the service: they do
// not use up the window, so the first start online gets the values.
TEST_F(LocalRemoteConfigTest, OfflineFetchesAreNotThrottled) {
    auto s = makeService({.completionDelayMs = 100, .maxFetchesPerWindow = 3, .throttleWindowSeconds = 3600});
    // Five tries against a limit of three, all well inside the hour: if failed tries were counted,
    // the fourth would report Throttled instead of Unavailable.
    for (int i = 0; i < 5; ++i) {
        auto t = s->fetch(0);
        finish(t);
        EXPECT_EQ(t.error().code, plat::RemoteConfigErrorUnavailable) << "offline start " << i + 1;
        engine->steps(10, 1.0f);
    }
    writeOperator(R"({"max_num_hints": 20})");
    auto online = s->fetch(0);
    finish(online);
    EXPECT_TRUE(online.isCompleted());
    EXPECT_TRUE(s->activate().result());
    EXPECT_EQ(s->getValue("max_num_hints").longValue(), 20);
}

TEST_F(LocalRemoteConfigTest, MalformedOperatorFileFailsWithALoggedReason) {
    // The reason is a part of the expected log line, not the whole of it. In the syntax case the
    // second line starts with a space, so the stray 3 after "x" stands in column 6.
    struct Case { const char* name; std::string text; std::string reason; };
    for (auto& c : std::vector<Case>{
             {"syntax", "{\"max_num_hints\": 20,\n \"x\" 3}", "line 2, column 6: syntax error while parsing object separator"},
             {"not an object", "[1, 2]", "expected an object of values"},
             {"number beyond a double", R"({"max_num_hints": 1e999})", "number overflow parsing '1e999'"},
             {"nested value", R"({"max_num_hints": {"v": 1}})", "value of \"max_num_hints\" is not a number"},
             {"truncated", R"({"max_num_hints": 2)", "unexpected end of input; expected '}'"},
             {"nested too deep", std::string(100, '[') + std::string(100, ']'), "nested deeper than 64 levels"},
         }) {
        SCOPED_TRACE(c.name);
        writeOperator(c.text);
        auto s = makeService({.maxFetchesPerWindow = 100}); // one fetch per case
        // Capture starts after the service is built, so that the count of one line below covers
        // the fetch alone.
        plat::Log::startCapture();
        auto t = s->fetch(0);
        finish(t);
        auto lines = plat::Log::stopCapture();
        EXPECT_TRUE(t.isFaulted());
        EXPECT_EQ(t.error().code, plat::RemoteConfigErrorMalformed);
        ASSERT_EQ(lines.size(), 1u);
        // rfind with start position 0 matches only at the beginning, so this tests for a prefix.
        EXPECT_EQ(lines[0].rfind("Remote config: operator file malformed: ", 0), 0u) << lines[0];
        EXPECT_NE(lines[0].find(c.reason), std::string::npos) << lines[0];
        // A malformed file is refused whole. Even where max_num_hints itself was readable, as in
        // the truncated case, the default of 15 remains.
        EXPECT_FALSE(s->activate().result());
        EXPECT_EQ(s->getValue("max_num_hints").longValue(), 15);
    }
}

TEST_F(LocalRemoteConfigTest, ActivatedValuesHoldAcrossRuns) {
    writeOperator(R"({"max_num_hints": 20})");
    {
        auto s = makeService();
        finish(s->fetch(7290));
        s->activate();
    }
    fs::remove(cloud + "/remote_config.json"); // offline in the second run
    auto state = plat::Files::readText(cloud + "/remote_config_state.json");
    ASSERT_TRUE(state);
    EXPECT_TRUE(plat::parseJson(*state).value);
    // With the operator's file removed, the state file must be the only entry, so a forgotten
    // temporary file would show up here.
    for (auto& e : fs::directory_iterator(cloud)) // no temporary left behind
        EXPECT_EQ(e.path().filename(), "remote_config_state.json");

    auto s = makeService();
    // The value comes from the stored state, before any fetch in this run, and setting the
    // defaults again does not cover it.
    EXPECT_EQ(s->getValue("max_num_hints").longValue(), 20);
    EXPECT_EQ(s->info().lastFetchStatus, LastFetchStatus::Success);
    auto t = s->fetch(0);
    finish(t);
    EXPECT_TRUE(t.isFaulted());
    // A failed fetch does not take away values that were activated earlier.
    EXPECT_EQ(s->getValue("max_num_hints").longValue(), 20);
}

TEST_F(LocalRemoteConfigTest, FetchedButNotActivatedValuesWaitForActivationInTheNextRun) {
    writeOperator(R"({"max_num_hints": 21})");
    {
        auto s = makeService();
        finish(s->fetch(7290));
    }
    auto s = makeService();
    // The stored 21 is known to this run but still not in use, since only activate() switches
    // values.
    EXPECT_EQ(s->getValue("max_num_hints").longValue(), 15);
    EXPECT_TRUE(s->activate().result());
    EXPECT_EQ(s->getValue("max_num_hints").longValue(), 21);
}

TEST_F(LocalRemoteConfigTest, UnreadableStateFileStartsAfresh) {
    fs::create_directories(cloud);
    ASSERT_TRUE(plat::Files::writeAtomic(cloud + "/remote_config_state.json", "{not json"));
    // The message is logged while the service is being built, so the capture must start first.
    plat::Log::startCapture();
    auto s = makeService();
    EXPECT_TRUE(plat::Log::contains("remote_config_state.json unreadable"));
    EXPECT_EQ(s->getValue("max_num_hints").longValue(), 15);
    // Pending means that no fetch has finished yet: nothing of the broken file is carried into the
    // new state.
    EXPECT_EQ(s->info().lastFetchStatus, LastFetchStatus::Pending);
    // Set aside, not overwritten by the next state.
    EXPECT_EQ(plat::Files::readText(cloud + "/remote_config_state.json.corrupt"), "{not json");
}

TEST_F(LocalRemoteConfigTest, DestroyingTheServiceCancelsPendingFetches) {
    writeOperator(R"({"max_num_hints": 20})");
    auto s = makeService();
    auto t = s->fetch(0);
    bool sawCancel = false;
    // The continuation runs inside s.reset(), so sawCancel is already set on the next line,
    // without an engine step. Code waiting on a fetch is thus told when the service goes away.
    t.continueWith([&](const plat::Task<void>& done) { sawCancel = done.isCancelled(); });
    s.reset();
    EXPECT_TRUE(t.isCancelled());
    EXPECT_TRUE(sawCancel);
    engine->steps(60); // the timer still fires; nothing happens
    EXPECT_TRUE(t.isCancelled());
}

// A reading that does not fit the whole text gives no value instead of a rounded one: "12.5" is no
// integer, and "1.9.10" is no number at all. The twenty-digit case is beyond the int64_t limit of
// about 9.2e18, so it reads only as a double. Only 1, 0, true and false count as booleans, the
// words in either case.
TEST(ConfigValue, TypedReadings) {
    using plat::ConfigValue;
    using plat::ValueSource;
    struct Case { std::string text; std::optional<int64_t> l; std::optional<double> d; std::optional<bool> b; };
    for (auto& c : std::vector<Case>{
             {"15", 15, 15.0, std::nullopt},
             {"-3", -3, -3.0, std::nullopt},
             {"12.5", std::nullopt, 12.5, std::nullopt},
             {"1", 1, 1.0, true},
             {"0", 0, 0.0, false},
             {"true", std::nullopt, std::nullopt, true},
             {"FALSE", std::nullopt, std::nullopt, false},
             {"", std::nullopt, std::nullopt, std::nullopt},
             {"1.9.10", std::nullopt, std::nullopt, std::nullopt},
             {"99999999999999999999", std::nullopt, 1e20, std::nullopt},
         }) {
        SCOPED_TRACE(c.text);
        ConfigValue v(c.text, ValueSource::Remote);
        EXPECT_EQ(v.longValue(), c.l);
        EXPECT_EQ(v.doubleValue(), c.d);
        EXPECT_EQ(v.booleanValue(), c.b);
        EXPECT_EQ(v.stringValue(), c.text);
    }
    // Defaults of each type are turned into the text form that remote values have, so the typed
    // readings work on both alike.
    EXPECT_EQ(plat::configDefaultText(int32_t{-4}), "-4");
    EXPECT_EQ(plat::configDefaultText(true), "true");
    EXPECT_EQ(plat::configDefaultText(2.5), "2.5");
    EXPECT_EQ(plat::configDefaultText(std::string("1.9.10")), "1.9.10");
}
