/*
 * Checks that a gem balance follows one player between two devices in a single process. Each
 * device has its own engine, data folder, authentication and database client, while both clients
 * work on one cloud folder and one test clock. The protected store is shared by the whole process,
 * so activate must bind it to a device before that device's wallet is used. runUntil does this for
 * each device in turn, runs a frame and drains the queue through which the wallet's work reaches
 * the main thread.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "device_run.h"
#include "economy/economy.h"
#include "map/calendar_script.h"
#include "platform/action_queue.h"
#include "platform/headless/headless_engine.h"
#include "platform/local/local_auth.h"
#include "platform/local/local_database.h"
#include "prefs/secure_key_config.h"
#include "prefs/secure_player_prefs.h"
#include "table/game_script.h"

namespace fs = std::filesystem;

// Two devices of one player: separate data folders, one cloud folder, the
// embedded authentication and realtime database.
class CloudDevicesTest : public ::testing::Test {
protected:
    struct Device : DeviceRun {
        std::string dataDir;
        std::unique_ptr<plat::HeadlessEngine> engine;
        std::unique_ptr<plat::local::LocalAuth> auth;
        std::unique_ptr<plat::local::LocalDatabase> db;
    };

    void SetUp() override {
        root = fs::temp_directory_path() / ("sol_econ_cloud_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        cloud = (root / "cloud").string();
        // Shared, because the services' callbacks hold copies and may be called as long as those
        // services live.
        clockMs = std::make_shared<std::atomic<int64_t>>(1'767'000'000'000);
    }
    void TearDown() override {
        // Both runs close before any service goes. Then the database goes before the
        // authentication it points to, and the engine whose timers both use goes last.
        for (Device* d : {&a, &b}) closeRun(*d);
        for (Device* d : {&a, &b}) {
            d->db.reset();
            d->auth.reset();
            d->engine.reset();
        }
        SecurePlayerPrefs::Release();
        fs::remove_all(root);
    }
    void closeRun(Device& d) { d.closeRun(); }
    void openRun(Device& d, const std::string& name) {
        closeRun(d);
        // Engine and services are made on the first opening only; a later one starts a new run
        // over the same ones.
        if (!d.engine) {
            d.dataDir = (root / name).string();
            fs::create_directories(d.dataDir);
            d.engine = std::make_unique<plat::HeadlessEngine>(d.dataDir);
            plat::local::LocalAuth::Options ao;
            ao.opsLimit = 1;
            ao.memLimit = 8192;
            ao.nowMs = [c = clockMs] { return c->load(); };
            d.auth = std::make_unique<plat::local::LocalAuth>(*d.engine, d.dataDir, cloud, d.engine->timers(), ao);
            plat::local::LocalDatabase::Options dbo;
            // Each reading moves the clock on by 1 ms, so no two database times are equal: the
            // first is the start value plus 1. The authentication above only reads it.
            dbo.nowMs = [c = clockMs] { return c->fetch_add(1) + 1; };
            d.db = std::make_unique<plat::local::LocalDatabase>(*d.engine, cloud, d.engine->timers(), d.auth.get(), dbo);
            d.engine->services.auth = d.auth.get();
            d.engine->services.database = d.db.get();
        }
        d.openRun(*d.engine);
    }
    void activate(Device& d) { activateDevice(*d.engine); }
    // Frames on both devices, each with its own store bound, until cond.
    bool runUntil(const std::function<bool()>& cond, int frames = 900) {
        for (int i = 0; i < frames; ++i) {
            for (Device* d : {&a, &b}) {
                // A device that has not been opened yet is skipped, so the first can run alone.
                if (!d->economy) continue;
                activate(*d);
                d->engine->step();
                d->queue.drain();
            }
            if (cond()) return true;
        }
        return false;
    }
    // The condition is never met, so the full number of frames runs.
    void runFor(int frames) { runUntil([] { return false; }, frames); }
    std::string signIn(Device& d, bool create) {
        auto t = create ? d.auth->createUserWithEmailAndPassword("pat@example.com", "secret-pass")
                        : d.auth->signInWithEmailAndPassword("pat@example.com", "secret-pass");
        EXPECT_TRUE(runUntil([&] { return t.isDone(); }));
        EXPECT_TRUE(t.isCompleted()) << t.error().message;
        std::string uid = t.result().userId;
        // The wait above may have left the other device's store bound.
        activate(d);
        d.wallet().MonitorDatabase(uid);
        return uid;
    }
    int balance(Device& d) {
        activate(d);
        return d.wallet().NumGemsAvailable();
    }

    fs::path root;
    std::string cloud;
    std::shared_ptr<std::atomic<int64_t>> clockMs;
    Device a, b;
};

TEST_F(CloudDevicesTest, GemsSpentOnOneDeviceReachTheOther) {
    openRun(a, "a");
    std::string uid = signIn(a, true);
    runFor(60);
    activate(a);
    a.wallet().SetLocalGemToSpecificAmount(40);
    // Adding 0 leaves the balance at 40 but sends it to the server.
    a.wallet().AddGemsSyncToServer(0);
    runFor(60);

    openRun(b, "b");
    // Before signing in, the second device has only its own starting 24. Afterwards it takes over
    // the cloud's 40 instead of adding the two.
    EXPECT_EQ(balance(b), 24);
    EXPECT_EQ(signIn(b, false), uid);
    ASSERT_TRUE(runUntil([&] { return balance(b) == 40; })) << balance(b);

    activate(b);
    ASSERT_TRUE(b.wallet().BuyItemIfAffordable(InventoryManager::PurchaseItem::SilverSkip));
    // The skip costs 9, so 40 becomes 31 on both devices.
    EXPECT_TRUE(runUntil([&] { return balance(a) == 31; })) << balance(a);
    EXPECT_EQ(balance(b), 31);

    activate(a);
    a.wallet().AddGemsSyncToServer(5);
    EXPECT_TRUE(runUntil([&] { return balance(b) == 36; })) << balance(b);
    // More frames after the match, to show that 31 + 5 stays 36 and no late event adds the gems
    // again.
    runFor(60);
    EXPECT_EQ(balance(a), 36);
    EXPECT_EQ(balance(b), 36);
}
