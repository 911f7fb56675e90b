#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "device_run.h"
#include "economy/economy.h"
#include "fake_database.h"
#include "map/calendar_script.h"
#include "platform/headless/headless_engine.h"
#include "prefs/secure_key_config.h"
#include "prefs/secure_player_prefs.h"
#include "table/game_script.h"

namespace {
const std::string kRecord = "player_gems_timestamp_key2/u1";
}

// Devices of one player over one in-memory database. Each has its own
// settings store and main-thread queue; the protected store is bound to the
// device whose work runs.
class GemSyncTest : public ::testing::Test {
protected:
    struct Device : DeviceRun {
        std::unique_ptr<plat::HeadlessEngine> engine;
        std::unique_ptr<FakeDatabase> db;
    };

    void TearDown() override {
        for (auto* d : {&a, &b}) closeRun(*d);
        SecurePlayerPrefs::Release();
    }
    void closeRun(Device& d) { d.closeRun(); }
    // A start of the program on the device (the settings stay).
    void openRun(Device& d) {
        closeRun(d);
        if (!d.engine) {
            d.engine = std::make_unique<plat::HeadlessEngine>(std::filesystem::temp_directory_path().string());
            d.db = std::make_unique<FakeDatabase>(cloud);
            d.engine->services.database = d.db.get();
        }
        d.openRun(*d.engine);
    }
    void activate(Device& d) { activateDevice(*d.engine); }
    void signIn(Device& d) {
        activate(d);
        d.wallet().MonitorDatabase("u1");
        sync();
    }
    // Requests, events and main-thread work until every device is quiet.
    void sync() {
        for (int round = 0; round < 50; ++round) {
            bool busy = false;
            for (Device* d : {&a, &b}) {
                if (!d->economy) continue;
                activate(*d);
                busy |= d->db->busy() || d->engine->mainQueue.pending() > 0;
                d->db->runWorker();
                d->db->deliver();
                d->engine->mainQueue.drain();
            }
            if (!busy) return;
        }
        FAIL() << "the devices never settled";
    }
    int balance(Device& d) {
        activate(d);
        return d.wallet().NumGemsAvailable();
    }
    std::string record() { return cloud.leaves[kRecord + "/value"]; }

    // Every stamp a millisecond after the last, as from a running clock.
    FakeCloud cloud = [] {
        FakeCloud c;
        c.msPerStamp = 1;
        return c;
    }();
    Device a, b;
};

TEST_F(GemSyncTest, SpendingOnOneDeviceReachesTheOther) {
    openRun(a);
    signIn(a);
    // A record without a value receives the local balance.
    EXPECT_EQ(record(), "24");
    EXPECT_TRUE(cloud.leaves.count(kRecord + "/timestamp"));
    EXPECT_EQ(a.engine->settings().getString("last_sync_date_local2"), cloud.leaves[kRecord + "/timestamp"]);

    activate(a);
    ASSERT_TRUE(a.wallet().BuyItemIfAffordable(InventoryManager::PurchaseItem::FillLives));
    sync();
    EXPECT_EQ(record(), "15");
    EXPECT_EQ(balance(a), 15);

    // A new device with its own 24 takes the record, as the older one.
    openRun(b);
    EXPECT_EQ(balance(b), 24);
    signIn(b);
    EXPECT_EQ(balance(b), 15);
    EXPECT_EQ(record(), "15");

    activate(b);
    b.wallet().RemoveGems(4);
    sync();
    EXPECT_EQ(record(), "11");
    EXPECT_EQ(balance(a), 11);

    activate(a);
    a.wallet().AddGemsSyncToServer(10);
    sync();
    EXPECT_EQ(balance(b), 21);
    EXPECT_EQ(balance(a), 21);
}

TEST_F(GemSyncTest, ABalanceChangedOfflineIsPushedAtTheNextSnapshot) {
    openRun(a);
    signIn(a);
    openRun(b);
    signIn(b);
    activate(b);
    b.wallet().RemoveGems(4);
    sync();
    ASSERT_EQ(balance(a), 20);

    // Offline: the writes fail, the balance changes here only.
    a.db->online = false;
    activate(a);
    a.wallet().AddGemsSyncToServer(5);
    sync();
    EXPECT_EQ(balance(a), 25);
    EXPECT_EQ(record(), "20");

    // Back online at the next start: the record's stamp is the one this
    // device remembers, so its balance is the one to keep.
    a.db->online = true;
    openRun(a);
    signIn(a);
    EXPECT_EQ(record(), "25");
    EXPECT_EQ(balance(a), 25);
    EXPECT_EQ(balance(b), 25);
}

TEST_F(GemSyncTest, ANewerRecordIsAdoptedAtSignIn) {
    cloud.leaves[kRecord + "/timestamp"] = "1767000000500";
    cloud.leaves[kRecord + "/value"] = "120";
    openRun(a);
    signIn(a);
    EXPECT_EQ(balance(a), 120);
    EXPECT_EQ(record(), "120");
}

TEST_F(GemSyncTest, AnUnreadableRecordValueIsRepairedWithTheLocalBalance) {
    openRun(a);
    signIn(a);
    activate(a);
    a.wallet().AddGemsSyncToServer(6);
    sync();
    ASSERT_EQ(record(), "30");
    cloud.write(kRecord + "/value", "thirty");
    sync();
    EXPECT_EQ(record(), "30");
    EXPECT_EQ(balance(a), 30);
}

TEST_F(GemSyncTest, WithoutAUserNothingIsWritten) {
    openRun(a);
    activate(a);
    a.wallet().AddGemsSyncToServer(3);
    sync();
    EXPECT_TRUE(cloud.leaves.empty());
    EXPECT_EQ(a.db->reads, 0);
    EXPECT_EQ(balance(a), 27);
}
