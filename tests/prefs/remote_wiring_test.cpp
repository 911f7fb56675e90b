/*
 * Checks that fetched settings reach a running game table through the engine's frame loop. A test
 * may write an operator file, then attach() builds the service and settings and hands them to the
 * GameScript, which starts the fetch. Stepping the engine lets the fetch finish and then runs the
 * refresh hooks, unless a dialog holds them back.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "prefs/remote_settings.h"
#include "prefs/secure_player_prefs.h"
#include "map/calendar_script.h"
#include "platform/files.h"
#include "platform/headless/headless_engine.h"
#include "platform/local/local_remote_config.h"
#include "table/game_script.h"

namespace fs = std::filesystem;

// The table's start: the fetch completes on the service's worker and its
// refresh runs in the frame loop, in order, once no blocking dialog is up.
class RemoteWiringTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("sol_rw_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        engine = std::make_unique<plat::HeadlessEngine>((root / "data").string());
        gs = std::make_unique<GameScript>(*engine);
        gs->cs = &cs;
        engine->addUpdate([this] { gs->Update(); });
    }
    // The settings go before the service they refer to. The engine goes after the objects built on
    // its queue, timers and clock, and the directory is removed last.
    void TearDown() override {
        settings.reset();
        service.reset();
        gs.reset();
        engine.reset();
        SecurePlayerPrefs::Release();
        fs::remove_all(root);
    }
    void attach() {
        service = std::make_unique<plat::local::LocalRemoteConfig>(
            (root / "cloud").string(), engine->timers(), [e = engine.get()] { return e->clock().utcNowTicks(); });
        settings = std::make_unique<RemoteSettings>(*service, engine->mainQueue);
        settings->hooks.updateTextForHintUndoButton = [this] { refreshedWithHints.push_back(settings->maxNumHints()); };
        settings->hooks.shouldShowDailyRewardIfTimeHasPassed = [this] { ++dailyChecks; };
        // A plain pointer: the fixture keeps ownership, so the settings have to stay alive while
        // the game is being updated.
        gs->remoteSettings = settings.get();
        gs->createPiles();
        gs->loadWinningGamesFrom("6,0,1\n");
        gs->initGame();
    }

    fs::path root;
    calendarScript cs;
    std::unique_ptr<plat::HeadlessEngine> engine;
    std::unique_ptr<GameScript> gs;
    std::unique_ptr<plat::local::LocalRemoteConfig> service;
    std::unique_ptr<RemoteSettings> settings;
    std::vector<int> refreshedWithHints;
    int dailyChecks = 0;
};

TEST_F(RemoteWiringTest, OperatorValuesReachTheReadersInTheFrameLoop) {
    fs::create_directories(root / "cloud");
    ASSERT_TRUE(plat::Files::writeAtomic((root / "cloud" / "remote_config.json").string(), std::string(R"({"max_num_hints": 7})")));
    attach();
    auto task = gs->InitializeRemoteConfig();
    EXPECT_FALSE(task.isDone());
    // An options dialog holds the refresh back, not the fetch.
    gs->setDialogShown(GameScript::Options, true);
    // The fetch finishes within these 60 steps, so the empty list below is due to the dialog and
    // not to a late answer.
    engine->steps(60);
    EXPECT_TRUE(task.isCompleted());
    EXPECT_TRUE(refreshedWithHints.empty());
    gs->setDialogShown(GameScript::Options, false);
    // One frame after the dialog closes is enough, and the hint count recorded by the hook is
    // already the operator's 7, not the default 15.
    engine->step();
    EXPECT_EQ(refreshedWithHints, (std::vector<int>{7}));
    EXPECT_EQ(dailyChecks, 1);
    EXPECT_EQ(gs->remoteSettings->maxNumHints(), 7);
}

TEST_F(RemoteWiringTest, NoOperatorFileKeepsTheDefaults) {
    attach();
    auto task = gs->InitializeRemoteConfig();
    engine->steps(60);
    EXPECT_TRUE(task.isDone());
    EXPECT_TRUE(refreshedWithHints.empty()); // nothing fetched, nothing to refresh
    // The daily check runs once although the fetch brought nothing.
    EXPECT_EQ(dailyChecks, 1);
    EXPECT_EQ(gs->remoteSettings->maxNumHints(), 15);
    EXPECT_EQ(gs->remoteSettings->lifeRefillTimerAmount(), 30);
}

TEST(RemoteWiringNone, WithoutServicesTheFetchFaults) {
    auto dir = fs::temp_directory_path() / ("sol_rw_none_" + std::to_string(::getpid()));
    {
        plat::HeadlessEngine engine(dir.string());
        GameScript gs(engine);
        // remoteSettings was not assigned, so the caller gets a faulted task to inspect instead of
        // a null access. The enclosing block destroys the game and engine before the directory is
        // removed.
        EXPECT_TRUE(gs.InitializeRemoteConfig().isFaulted());
    }
    SecurePlayerPrefs::Release();
    fs::remove_all(dir);
}
