/*
 * Plays out game endings and page visits on a fresh table and checks what they leave behind. A win
 * or an abandoned game must show up in the controller's counters, in SecurePlayerPrefs and in a
 * GameStats loaded later. The statistics and rules pages must hand control back to the state they
 * were opened from.
 */
#include "table_fixture.h"

#include "prefs/secure_player_prefs.h"

using StatsWiringTest = TableTest;

TEST_F(StatsWiringTest, WinsAndAbandonedGamesReachTheProtectedStore) {
    start();
    cs->shown = false;
    gs->resetGame(1, true);
    gs->actualTime = 125.6f;
    gs->moves = 80;
    gs->score = 300;
    fillFoundations(*gs);
    engine->step();
    EXPECT_EQ(gs->gameStatsDraw1.gamesWon, 1);
    // The fraction is dropped, not rounded: 125.6 is kept as 125.
    EXPECT_EQ(gs->gameStatsDraw1.myShortestTime, 125);
    EXPECT_EQ(gs->gameStatsDraw1.myHighStandardScore, 300);
    // Stored enciphered: the clear value is not in the settings store.
    EXPECT_EQ(SecurePlayerPrefs::GetInt("Draw1gamesWon"), 1);
    EXPECT_NE(engine->settings().getString("Draw1gamesWon"), "1");

    engine->settings().setInt("isDraw3", 1);
    // This reset follows a win, so it must add no Draw 3 loss; the count of exactly 1 below comes
    // from the next reset.
    gs->resetGame(2, true);
    gs->actualTime = 10;
    gs->resetGame(3, true); // abandoned with the clock running
    EXPECT_EQ(gs->gameStatsDraw3.gamesLost, 1);
    EXPECT_EQ(SecurePlayerPrefs::GetInt("Draw3gamesLost"), 1);

    // A new controller over the same store reads them back at start.
    GameStats fresh;
    fresh.loadGameStats();
    EXPECT_EQ(fresh.gameStatsDraw1.gamesWon, 1);
    EXPECT_EQ(fresh.gameStatsDraw3.gamesLost, 1);
}

TEST_F(StatsWiringTest, PagesOpenAndCloseThroughTheirDoneButtons) {
    start();
    gs->gameState = GameScript::GameState::pausing;
    gs->showStats();
    EXPECT_EQ(gs->gameState, GameScript::GameState::stats);
    engine->addGui([this] { gs->OnGUI(); });
    engine->step();
    auto& gui = engine->recordingGui();
    EXPECT_TRUE(gui.hasText("Game Style: Draw 1"));
    EXPECT_TRUE(gui.hasText("Game Style: Draw 3"));
    gui.press("Done");
    engine->step();
    EXPECT_EQ(gs->gameState, GameScript::GameState::pausing);

    gs->gameState = GameScript::GameState::playing;
    gs->showRules();
    EXPECT_EQ(gs->gameState, GameScript::GameState::rules);
    engine->step();
    EXPECT_TRUE(gui.hasText("Solitaire Rules:"));
    gui.press("Done");
    engine->step();
    EXPECT_EQ(gs->gameState, GameScript::GameState::playing);
    // One more step draws a frame without the page; the frame that took the click may still hold
    // its text.
    engine->step();
    EXPECT_FALSE(gui.hasText("Solitaire Rules:"));
}
