#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <random>
#include <memory>

#include "device_run.h"
#include "economy/economy.h"
#include "map/calendar_script.h"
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
        clockMs = std::make_shared<std::atomic<int64_t>>(1'767'000'000'000);
    }
    void TearDown() override {
        for (Device* d : {&a, &b, &c}) closeRun(*d);
        for (Device* d : {&a, &b, &c}) {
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
            for (Device* d : {&a, &b, &c}) {
                if (!d->economy) continue;
                activate(*d);
                d->engine->step();
                d->engine->mainQueue.drain();
            }
            if (cond()) return true;
        }
        return false;
    }
    void runFor(int frames) { runUntil([] { return false; }, frames); }
    std::string signIn(Device& d, bool create) {
        auto t = create ? d.auth->createUserWithEmailAndPassword("pat@example.com", "secret-pass")
                        : d.auth->signInWithEmailAndPassword("pat@example.com", "secret-pass");
        EXPECT_TRUE(runUntil([&] { return t.isDone(); }));
        EXPECT_TRUE(t.isCompleted()) << t.error().message;
        std::string uid = t.result().userId;
        activate(d);
        d.wallet().MonitorDatabase(uid);
        return uid;
    }
    int balance(Device& d) {
        activate(d);
        return d.wallet().NumGemsAvailable();
    }
    // The balance the cloud's record holds, read by a device.
    std::optional<int> cloudBalance(Device& d) {
        auto t = d.db->getValue("player_gems_timestamp_key2/" + uid);
        if (!runUntil([&] { return t.isDone(); }) || !t.isCompleted()) return std::nullopt;
        return InventoryManager::balanceOfRecord(t.result());
    }
    // The record's older form, which peers of that form read.
    std::string olderFormValue(Device& d) {
        auto t = d.db->getValue("player_gems_timestamp_key2/" + uid + "/value");
        if (!runUntil([&] { return t.isDone(); }) || !t.isCompleted()) return "";
        return t.result().value();
    }
    // Devices a and b signed in as one player, both at `start` gems.
    void twoDevicesAt(int start) {
        openRun(a, "a");
        uid = signIn(a, true);
        runFor(30);
        activate(a);
        a.wallet().AddGemsSyncToServer(start - a.wallet().NumGemsAvailable());
        runFor(30);
        openRun(b, "b");
        ASSERT_EQ(signIn(b, false), uid);
        ASSERT_TRUE(runUntil([&] { return balance(b) == start && balance(a) == start; })) << balance(a) << " " << balance(b);
    }
    // Every device that runs and the cloud agree on `expected`.
    void expectEverywhere(int expected) {
        EXPECT_TRUE(runUntil([&] {
            for (Device* d : {&a, &b, &c})
                if (d->economy && balance(*d) != expected) return false;
            return true;
        })) << "a " << balance(a) << " b " << balance(b);
        runFor(30);
        for (Device* d : {&a, &b, &c}) {
            if (!d->economy) continue;
            EXPECT_EQ(balance(*d), expected);
        }
        EXPECT_EQ(cloudBalance(a), expected);
        EXPECT_EQ(olderFormValue(a), std::to_string(expected));
    }
    std::string uid;

    fs::path root;
    std::string cloud;
    std::shared_ptr<std::atomic<int64_t>> clockMs;
    Device a, b, c;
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

// From 40 gems, A earns 75 while B spends 4 a few frames later: both changes
// stay (111 on both devices and in the cloud), the devices stay in step
// afterwards, and B started again does not put its old balance back.
class ConcurrentGems : public CloudDevicesTest, public ::testing::WithParamInterface<int> {};

TEST_P(ConcurrentGems, ChangesMadeAtOnceOnTwoDevicesAddUp) {
    const int framesApart = GetParam();
    twoDevicesAt(40);
    activate(a);
    a.wallet().AddGemsSyncToServer(75);
    runFor(framesApart);
    activate(b);
    ASSERT_TRUE(b.wallet().BuyItemIfAffordable(InventoryManager::PurchaseItem::ChallengeSkip));
    expectEverywhere(111);
    activate(a);
    a.wallet().RemoveGems(1);
    expectEverywhere(110);
    activate(b);
    b.wallet().AddGemsSyncToServer(3);
    expectEverywhere(113);
    // The other device started again (its store still holds its balance).
    openRun(b, "b");
    signIn(b, false);
    expectEverywhere(113);
}

INSTANTIATE_TEST_SUITE_P(FramesApart, ConcurrentGems, ::testing::Values(0, 1, 2, 30));

// A minute of game time on three devices of one player, each earning and
// spending every few seconds: every spend is covered by the balance, and at
// the end every device and the cloud hold the start plus every earn minus
// every spend.
TEST_F(CloudDevicesTest, ThreeDevicesEarningAndSpendingForAMinuteAgree) {
    twoDevicesAt(60);
    openRun(c, "c");
    ASSERT_EQ(signIn(c, false), uid);
    ASSERT_TRUE(runUntil([&] { return balance(c) == 60; }));
    std::mt19937 rng(24);
    Device* devices[] = {&a, &b, &c};
    int next[3] = {30, 70, 110}; // frames to each device's next act
    int truth = 60, earned = 0, spent = 0, spends = 0, refused = 0;
    const InventoryManager::PurchaseItem items[] = {InventoryManager::PurchaseItem::ChallengeSkip, InventoryManager::PurchaseItem::FillLives,
                                                    InventoryManager::PurchaseItem::SilverSkip, InventoryManager::PurchaseItem::GoldSkip};
    for (int frame = 0; frame < 60 * 60; ++frame) {
        for (int i = 0; i < 3; ++i) {
            if (frame < next[i]) continue;
            next[i] = frame + 60 + static_cast<int>(rng() % 180); // every one to four seconds
            Device& d = *devices[i];
            activate(d);
            if (rng() % 2 == 0) {
                int amount = 1 + static_cast<int>(rng() % 10);
                d.wallet().AddGemsSyncToServer(amount);
                earned += amount;
                truth += amount;
            } else {
                auto item = items[rng() % 4];
                int price = InventoryManager::priceOf(item);
                int before = d.wallet().NumGemsAvailable();
                if (d.wallet().BuyItemIfAffordable(item)) {
                    // Accepted only against gems the player holds.
                    EXPECT_GE(before, price) << "frame " << frame;
                    EXPECT_GE(truth, price) << "frame " << frame;
                    truth -= price;
                    spent += price;
                    ++spends;
                } else {
                    EXPECT_LT(before, price);
                    ++refused;
                }
            }
        }
        runFor(1);
    }
    EXPECT_GT(spends, 10);
    EXPECT_EQ(truth, 60 + earned - spent);
    expectEverywhere(truth);
}

// A record of the older form (a time stamp and a value, as earlier builds
// and cloud servers hold it) is taken in and migrated: its value becomes the
// base of the sum, and changes on two devices add up from there.
TEST_F(CloudDevicesTest, ARecordOfTheOlderFormIsMigrated) {
    openRun(a, "a");
    auto t = a.auth->createUserWithEmailAndPassword("pat@example.com", "secret-pass");
    ASSERT_TRUE(runUntil([&] { return t.isDone(); }));
    uid = t.result().userId;
    std::string node = "player_gems_timestamp_key2/" + uid;
    auto stamp = a.db->setServerTimestamp(node + "/timestamp");
    auto value = a.db->setValue(node + "/value", "120");
    ASSERT_TRUE(runUntil([&] { return stamp.isDone() && value.isDone(); }));
    activate(a);
    a.wallet().MonitorDatabase(uid);
    expectEverywhere(120);
    openRun(b, "b");
    ASSERT_EQ(signIn(b, false), uid);
    expectEverywhere(120);
    activate(a);
    a.wallet().AddGemsSyncToServer(5);
    activate(b);
    b.wallet().RemoveGems(9);
    expectEverywhere(116);
}
