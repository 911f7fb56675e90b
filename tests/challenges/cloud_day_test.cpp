/*
 * Runs two game processes inside one test, joined by a shared cloud folder and one service clock,
 * to check that the challenge day follows the database and not the device. Each is built as
 * engine, database connection and manager, and frames of both are stepped in turn until the
 * awaited state appears. The clocks are then moved past midnight to see both reach the next day.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>

#include "challenges/daily_weekly_challenge_manager.h"
#include "fake_database.h"
#include "platform/headless/headless_engine.h"
#include "platform/local/local_database.h"
#include "prefs/secure_player_prefs.h"

namespace fs = std::filesystem;

// Two game processes on one cloud folder: each its own engine, settings and
// database connection; one service clock.
class CloudDayTest : public ::testing::Test {
protected:
    // Declared in order of dependence, so that destruction, which runs backwards, takes the
    // manager first and the engine last. TearDown follows the same order.
    struct Process {
        std::unique_ptr<plat::HeadlessEngine> engine;
        std::unique_ptr<plat::local::LocalDatabase> db;
        std::unique_ptr<DailyWeeklyChallengeManager> mgr;
    };
    void SetUp() override {
        // The process id and test name keep tests that run at the same time out of each other's
        // folders.
        root = fs::temp_directory_path() / ("sol_chal_cloud_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        // Each connection's clock function holds its own share of this value, so it lives as long
        // as they do. Starting at 22:00 leaves two hours to midnight.
        serverMs = std::make_shared<std::atomic<int64_t>>(FakeDatabase::msOf(2027, 3, 17, 22, 0, 0));
    }
    void TearDown() override {
        for (auto* p : {&a, &b}) {
            p->mgr.reset();
            p->db.reset();
            p->engine.reset();
        }
        SecurePlayerPrefs::Release();
        fs::remove_all(root);
    }
    void start(Process& p, const std::string& name, int64_t deviceShiftTicks) {
        p.engine = std::make_unique<plat::HeadlessEngine>((root / name).string());
        // Shifted before the manager exists, so it never sees the unshifted device time.
        p.engine->virtualClock().startTicks += deviceShiftTicks;
        plat::local::LocalDatabase::Options o;
        o.nowMs = [c = serverMs] { return c->load(); };
        o.pollIntervalMs = 50;
        p.db = std::make_unique<plat::local::LocalDatabase>(*p.engine, (root / "cloud").string(), p.engine->timers(), nullptr, o);
        p.engine->services.database = p.db.get();
        p.mgr = std::make_unique<DailyWeeklyChallengeManager>(*p.engine, nullptr, nullptr);
    }
    // Runs both processes' frames until the condition holds.
    bool runUntil(const std::function<bool()>& cond) {
        // Gives up after 600 rounds instead of hanging. The condition is evaluated once more on
        // return, so success in the last round still counts.
        for (int i = 0; i < 600 && !cond(); ++i) {
            a.engine->step();
            b.engine->step();
        }
        return cond();
    }
    fs::path root;
    std::shared_ptr<std::atomic<int64_t>> serverMs;
    Process a, b;
};

TEST_F(CloudDayTest, TwoProcessesAgreeOnTheDayOfTheDatabaseClock) {
    start(a, "a", 0);
    start(b, "b", plat::kTicksPerDay); // this device's clock is a day ahead
    ASSERT_TRUE(runUntil([&] { return !a.mgr->dailyChallengeName.empty() && !b.mgr->dailyChallengeName.empty(); }));
    EXPECT_EQ(a.mgr->dailyChallengeName, "2027/03/17_v2.1-");
    EXPECT_EQ(b.mgr->dailyChallengeName, a.mgr->dailyChallengeName);
    EXPECT_EQ(a.mgr->GetTimeRemainingAsString(), b.mgr->GetTimeRemainingAsString());
    EXPECT_EQ(a.mgr->SeedFromFetchedServerDate(3), b.mgr->SeedFromFetchedServerDate(3));
    // Each keeps its own record.
    EXPECT_NE(a.mgr->dailyChallengeReference.path(), b.mgr->dailyChallengeReference.path());

    // Past the server's midnight both ask again and move to the next day.
    *serverMs = FakeDatabase::msOf(2027, 3, 18, 0, 0, 10);
    // 22:00:00 plus 2 * 3600 + 10 seconds is 00:00:10, the moment just set on the server. Until
    // the new day arrives the countdown stays at zero and does not go negative.
    a.engine->virtualClock().realtime += 2 * 3600 + 10;
    b.engine->virtualClock().realtime += 2 * 3600 + 10;
    EXPECT_EQ(a.mgr->GetTimeRemainingAsString(), "00:00:00");
    EXPECT_EQ(b.mgr->GetTimeRemainingAsString(), "00:00:00");
    ASSERT_TRUE(runUntil([&] { return a.mgr->dailyChallengeName != "2027/03/17_v2.1-" && b.mgr->dailyChallengeName != "2027/03/17_v2.1-"; }));
    EXPECT_EQ(a.mgr->dailyChallengeName, "2027/03/18_v2.1-");
    EXPECT_EQ(b.mgr->dailyChallengeName, "2027/03/18_v2.1-");
}
