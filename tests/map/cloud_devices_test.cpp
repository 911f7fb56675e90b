// Two devices of one player on the embedded cloud: each device is its own
// data folder with its own progress file; the cloud folder is shared.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "map/calendar_data.h"
#include "map/calendar_script.h"
#include "platform/headless/headless_engine.h"
#include "platform/local/local_auth.h"
#include "platform/local/local_database.h"
#include "prefs/secure_player_prefs.h"
#include "table/game_script.h"

namespace fs = std::filesystem;

namespace {

class Device {
public:
    Device(const fs::path& data, const fs::path& cloud) {
        engine = std::make_unique<plat::HeadlessEngine>(data.string());
        engine->setScreenSize(1080, 1920);
        SecurePlayerPrefs::Init(engine->settings());
        plat::local::LocalAuth::Options o;
        o.opsLimit = 1; // the hash's least cost: a test, not a password store
        o.memLimit = 8192;
        auth = std::make_unique<plat::local::LocalAuth>(*engine, data.string(), cloud.string(), engine->timers(), o);
        db = std::make_unique<plat::local::LocalDatabase>(*engine, cloud.string(), engine->timers(), auth.get());
        engine->services.auth = auth.get();
        engine->services.database = db.get();
        cs = std::make_unique<calendarScript>();
        gs = std::make_unique<GameScript>(*engine);
        gs->cs = cs.get();
        engine->addUpdate([this] { gs->Update(); });
        // Sign-in and sign-out reach the map as the program wires them.
        auth->subscribeStateChanged([this] {
            auto u = auth->currentUser();
            cs->UpdateSignedInState(u.has_value(), u);
            if (u) cs->SetDatabaseReferencesForCalendar();
        });
        cs->initializeData();
        gs->createPiles();
        gs->loadWinningGamesFrom("1,0,10\n2,0,10\n3,0,10\n");
        gs->initGame();
        cs->Start();
    }
    ~Device() {
        gs.reset();
        cs.reset();
        db.reset();
        auth.reset();
        SecurePlayerPrefs::Release();
        engine.reset();
    }
    template <class T> bool finish(const plat::Task<T>& t) { return engine->stepUntil([&] { return t.isDone(); }, 600); }
    void settle() { engine->steps(20); }
    void win(int level, int moves) {
        cs->currentVelmarkIndex = 0;
        cs->ReStart();
        cs->currentLevelIndex = level;
        cs->onDidWinChallenge(moves, false);
        settle();
    }
    std::unique_ptr<plat::HeadlessEngine> engine;
    std::unique_ptr<plat::local::LocalAuth> auth;
    std::unique_ptr<plat::local::LocalDatabase> db;
    std::unique_ptr<calendarScript> cs;
    std::unique_ptr<GameScript> gs;
};

class TwoDevices : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("sol_map_devices_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override {
        device.reset();
        fs::remove_all(root);
    }
    Device& on(const std::string& name) {
        device.reset();
        device = std::make_unique<Device>(root / name, root / "cloud");
        return *device;
    }
    fs::path root;
    std::unique_ptr<Device> device;
};

} // namespace

TEST_F(TwoDevices, CrownsTravelBothWaysAndNoneIsLost) {
    // Device A: a new account, a gold crown on level 1.
    Device* a = &on("a");
    auto up = a->auth->createUserWithEmailAndPassword("player@example.com", "correct horse");
    ASSERT_TRUE(a->finish(up));
    ASSERT_TRUE(up.isCompleted()) << up.error().message;
    a->settle();
    a->win(0, 120);
    EXPECT_EQ(a->cs->goldWord(0), 1u);

    // Device B played offline first: a silver crown on level 2.
    Device* b = &on("b");
    b->win(1, 400);
    ASSERT_EQ(b->cs->silverWord(0), 0b10u);
    ASSERT_EQ(b->cs->goldWord(0), 0u);
    auto in = b->auth->signInWithEmailAndPassword("player@example.com", "correct horse");
    ASSERT_TRUE(b->finish(in));
    ASSERT_TRUE(in.isCompleted()) << in.error().message;
    b->settle();
    // A's crown is on B's map and in B's file; B's own stays.
    EXPECT_EQ(b->cs->goldWord(0), 1u);
    EXPECT_EQ(b->cs->silverWord(0), 0b10u);
    auto bFile = calendarFile::Load(b->engine->files);
    EXPECT_EQ(bFile.flags[0], 1u);
    EXPECT_EQ(bFile.flags[1], 0b10u);
    // B wins level 3 with gold.
    b->win(2, 100);

    // A again, still signed in from its last run: it synchronises at start.
    a = &on("a");
    a->settle();
    EXPECT_EQ(a->cs->goldWord(0), 0b101u);
    EXPECT_EQ(a->cs->silverWord(0), 0b10u);
    EXPECT_EQ(calendarFile::Load(a->engine->files).flags[0], 0b101u);

    // A cloud text with garbage pieces adds nothing and takes nothing.
    auto uid = a->auth->currentUser()->userId;
    std::string junk = "gold?,,-3,99999999999999999999999";
    for (int i = 4; i < 100; ++i) junk += ",0";
    auto put = a->db->setValue("player_progress/" + uid, junk);
    ASSERT_TRUE(a->finish(put));
    ASSERT_TRUE(put.isCompleted());
    a->cs->Save();
    a->settle();
    EXPECT_EQ(a->cs->goldWord(0), 0b101u);
    EXPECT_EQ(a->cs->silverWord(0), 0b10u);
    auto back = a->db->getValue("player_progress/" + uid);
    ASSERT_TRUE(a->finish(back));
    EXPECT_EQ(back.result().value().rfind("5,2,0,0,", 0), 0u) << back.result().value();

    // Signing out keeps the crowns on this device.
    a->auth->signOut();
    a->settle();
    EXPECT_EQ(a->cs->goldWord(0), 0b101u);
    EXPECT_FALSE(a->cs->syncingData->active);
}

TEST_F(TwoDevices, AnotherPlayersProgressStaysTheirs) {
    Device* a = &on("a");
    auto up = a->auth->createUserWithEmailAndPassword("first@example.com", "correct horse");
    ASSERT_TRUE(a->finish(up));
    a->settle();
    a->win(0, 100);
    a->auth->signOut();
    a->settle();

    Device* b = &on("b");
    auto up2 = b->auth->createUserWithEmailAndPassword("second@example.com", "battery staple");
    ASSERT_TRUE(b->finish(up2));
    b->settle();
    EXPECT_EQ(b->cs->goldWord(0), 0u);
    // Its record starts from its own device's progress, not the first player's.
    auto mine = b->db->getValue("player_progress/" + b->auth->currentUser()->userId);
    ASSERT_TRUE(b->finish(mine));
    EXPECT_EQ(mine.result().value().rfind("0,0,", 0), 0u);
}
