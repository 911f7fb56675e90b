#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "economy/economy.h"
#include "economy/economy_ui.h"
#include "map/calendar_script.h"
#include "platform/headless/headless_engine.h"
#include "prefs/secure_player_prefs.h"
#include "table/game_script.h"

using GS = GameScript::GameState;

// The level map and the economy wired together as the program does it.
class MapLivesTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("sol_econ_map_" + std::to_string(::getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        engine = std::make_unique<plat::HeadlessEngine>(dir_.string());
        engine->setScreenSize(1080, 1920);
        cs = std::make_unique<calendarScript>();
        gs = std::make_unique<GameScript>(*engine);
        gs->cs = cs.get();
        gs->analytics = &events;
        engine->addUpdate([this] { gs->Update(); });
        economy = std::make_unique<Economy>(*gs);
        economy->attachMap(*cs);
        cs->initializeData();
        gs->createPiles();
        std::string list;
        for (int i = 0; i < 200; ++i) list += std::to_string(1000 + i) + ",0,10\n";
        gs->loadWinningGamesFrom(list);
        gs->initGame();
        economy->Start();
        cs->Start();
        engine->steps(30);
    }
    void TearDown() override {
        economy.reset();
        gs.reset();
        cs.reset();
        engine.reset();
        SecurePlayerPrefs::Release();
        std::filesystem::remove_all(dir_);
    }
    void noLivesLeft() {
        for (int i = 0; i < 3; ++i) economy->lives->useLife();
        ASSERT_EQ(economy->lives->numberOfLivesLeft, 0);
    }
    LivesFlowDialogs& dialogs() { return *economy->livesFlowDialogs; }

    std::filesystem::path dir_;
    std::unique_ptr<plat::HeadlessEngine> engine;
    std::unique_ptr<calendarScript> cs;
    std::unique_ptr<GameScript> gs;
    std::unique_ptr<Economy> economy;
    plat::RecordingAnalytics events;
};

TEST_F(MapLivesTest, ALevelChosenWithNoLivesOpensOutOfLivesAndARefillGoesIn) {
    ASSERT_TRUE(cs->isShown());
    noLivesLeft();
    cs->prepareGameOfSelectedIndex(0, 0, false);
    engine->steps(30);
    ASSERT_TRUE(dialogs().isShown());
    EXPECT_TRUE(econ::shown(dialogs().outOfLivesDialog.root));
    EXPECT_FALSE(cs->startPromptShown());
    EXPECT_EQ(gs->gameState, GS::overlaid);
    EXPECT_FALSE(econ::shown(dialogs().outOfLivesDialog.exitToMapButton));
    dialogs().outOfLivesDialog.purchaseButton->button->click();
    engine->steps(60);
    EXPECT_FALSE(dialogs().isShown());
    EXPECT_EQ(economy->lives->numberOfLivesLeft, 3);
    EXPECT_EQ(economy->inventory->NumGemsAvailable(), 15);
    EXPECT_FALSE(cs->isShown());
    EXPECT_EQ(gs->gameState, GS::playing);
}

TEST_F(MapLivesTest, AVideoGoesStraightIntoTheLevelWithoutALife) {
    dialogs().isAddLifeVideoReady = [] { return true; };
    noLivesLeft();
    cs->prepareGameOfSelectedIndex(0, 0, false);
    engine->steps(30);
    ASSERT_TRUE(econ::shown(dialogs().outOfLivesDialog.rewardFreeLifeButton));
    dialogs().WatchedRewardedVideoSuccess();
    engine->steps(60);
    EXPECT_FALSE(dialogs().isShown());
    EXPECT_FALSE(cs->isShown());
    EXPECT_EQ(economy->lives->numberOfLivesLeft, 0);
    EXPECT_EQ(gs->gameState, GS::playing);
}

TEST_F(MapLivesTest, TheHeartsOnTheMapOfferARefillOnlyAndCloseBackToTheMap) {
    economy->lives->useLife();
    // Closing gives the map back the state it had.
    GS before = gs->gameState;
    cs->ShowOutOfLivesMenuWithHearts();
    engine->steps(30);
    ASSERT_TRUE(dialogs().isShown());
    EXPECT_EQ(dialogs().outOfLivesDialog.headingLabel->text->text, "REFILL LIVES");
    EXPECT_FALSE(dialogs().outOfLivesDialog.shouldContinue);
    dialogs().outOfLivesDialog.Exit();
    engine->steps(30);
    EXPECT_FALSE(dialogs().isShown());
    EXPECT_TRUE(cs->isShown());
    EXPECT_EQ(gs->gameState, before);
}

TEST_F(MapLivesTest, LeavingALevelWithMovesReturnsToTheMapForALife) {
    cs->prepareGameOfSelectedIndex(0, 0, false);
    ASSERT_TRUE(cs->startPromptShown());
    cs->playGameFromStartGamePrompt();
    engine->steps(60);
    ASSERT_FALSE(cs->isShown());
    engine->tapWorld(gs->deckPile->position());
    engine->steps(30);
    ASSERT_TRUE(gs->saveRestore && gs->saveRestore->HasMadeMoves());
    gs->exitGameFromRetryMenuButtonSelected();
    engine->steps(30);
    ASSERT_TRUE(econ::shown(dialogs().useLifeDialog.root));
    dialogs().useLifeDialog.UseLife();
    engine->steps(60);
    EXPECT_TRUE(cs->isShown());
    EXPECT_EQ(economy->lives->numberOfLivesLeft, 2);
    EXPECT_FALSE(dialogs().isShown());
}
