/*
 * Checks what a frame of the table does: counting the score and clock displays, running posted
 * actions, sampling pointer and keys, pausing, and leading from full foundations to the win
 * dialog. The tests write fields of gs by hand, advance the engine by frames, and read back the
 * displays, the game state, the recorded events and the stored settings. Many expectations hold
 * for an exact frame, so adding or removing a step can change what a test proves. The time text at
 * the end is tested without the fixture.
 */
#include "table_fixture.h"

#include "prefs/secure_player_prefs.h"
#include "table/drag_card.h"

using FrameLoopTest = TableTest;

// The display moves towards the score by at most three a frame, up or down, and stops exactly on
// it: the last step up to 10 is 1, and so is the last step down to 0.
TEST_F(FrameLoopTest, ScoreDisplayCountsThreePerFrame) {
    start();
    gs->resetGame(1, true);
    // Lets the display settle on the new deal's zero before the counting is watched.
    engine->step();
    EXPECT_EQ(gs->hud.scoreText->text->text, "0");
    gs->score = 10;
    std::vector<std::string> shown;
    for (int i = 0; i < 5; ++i) {
        engine->step();
        shown.push_back(gs->hud.scoreText->text->text);
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"3", "6", "9", "10", "10"}));
    gs->score = 0;
    shown.clear();
    for (int i = 0; i < 4; ++i) {
        engine->step();
        shown.push_back(gs->hud.scoreText->text->text);
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"7", "4", "1", "0"}));
    // During automatic completion the display jumps.
    gs->isInAutocomplete = true;
    // Counting by threes would show 3 after the next frame, not 50.
    gs->score = 50;
    engine->step();
    EXPECT_EQ(gs->hud.scoreText->text->text, "50");
}

// Ten seconds of small float steps need not cross each second on an exact frame, so the number of
// changes has a margin of one either way around ten. The text at the end must still be right.
TEST_F(FrameLoopTest, ClockTextChangesAtMostTwiceASecondInWholeSeconds) {
    start();
    gs->resetGame(1, true);
    gs->actualTime = 0;
    std::vector<std::string> changes;
    std::string last = gs->hud.timeText->text->text;
    for (int i = 0; i < 600; ++i) { // 10 s at 60 fps
        engine->step(1.0f / 60);
        const std::string& now = gs->hud.timeText->text->text;
        if (now != last) {
            changes.push_back(now);
            last = now;
        }
    }
    ASSERT_GE(changes.size(), 9u);
    EXPECT_LE(changes.size(), 11u);
    for (size_t i = 0; i < changes.size(); ++i) EXPECT_EQ(changes[i].find('.'), std::string::npos);
    EXPECT_EQ(changes.back(), "0:10");
}

TEST_F(FrameLoopTest, ClockWaitsForTheFirstTouch) {
    start();
    gs->resetGame(1, true);
    engine->steps(120);
    EXPECT_EQ(gs->actualTime, -1);
}

// A blocking dialog holds posted actions back without losing them. The 0.1 s delay runs out during
// the 30 blocked frames, so the delayed action is due in the first free frame as well, but it runs
// after the plain ones: 1, 3, 2.
TEST_F(FrameLoopTest, PostedActionsRunInOrderOnTheNextUnblockedFrame) {
    start();
    gs->resetGame(1, true);
    std::vector<int> ran;
    gs->setDialogShown(GameScript::Options, true);
    gs->RunOnMain([&] { ran.push_back(1); });
    gs->RunOnMainAfter(0.1f, [&] { ran.push_back(2); });
    gs->RunOnMain([&] { ran.push_back(3); });
    engine->steps(30);
    EXPECT_TRUE(ran.empty());
    gs->setDialogShown(GameScript::Options, false);
    engine->step();
    EXPECT_EQ(ran, (std::vector<int>{1, 3, 2}));
}

TEST_F(FrameLoopTest, EachBlockingDialogStopsTheFrameLoop) {
    start();
    gs->resetGame(1, true);
    gs->actualTime = 0;
    // Goes through the enum up to its count, so a dialog added before BlockingDialogCount is
    // tested without a change here.
    for (int d = 0; d < GameScript::BlockingDialogCount; ++d) {
        gs->setDialogShown(static_cast<GameScript::BlockingDialog>(d), true);
        float before = gs->actualTime;
        // Gives the display a number to count towards, so that a frame which got past the dialog
        // would show in the text.
        gs->score = 30;
        std::string shown = gs->hud.scoreText->text->text;
        engine->steps(10);
        EXPECT_EQ(gs->actualTime, before) << d;
        EXPECT_EQ(gs->hud.scoreText->text->text, shown) << d;
        EXPECT_FALSE(gs->debugImage->active) << d;
        gs->setDialogShown(static_cast<GameScript::BlockingDialog>(d), false);
        engine->step();
        EXPECT_GT(gs->actualTime, before) << d;
        EXPECT_TRUE(gs->debugImage->active) << d;
    }
}

// mouseFire holds the buttons that are down in its low bits and the presses new in this frame
// sixteen times higher: 1 and 16 for button 0, 2 and 32 for button 1. A press bit lasts one frame,
// so a held button 0 reads 17 and then 1.
TEST_F(FrameLoopTest, PointerEdgesAreSampled) {
    start();
    cs->shown = false; // the map would take the drag as a scroll
    engine->pointerTo({100, 200});
    engine->pointerDown(0);
    engine->step();
    EXPECT_EQ(gs->mouseFire, 1 | 16);
    EXPECT_EQ(gs->orgMousePos, (plat::Vec2{100, 200}));
    engine->pointerTo({110, 230});
    engine->step();
    EXPECT_EQ(gs->mouseFire, 1);
    engine->pointerDown(1);
    engine->step();
    EXPECT_EQ(gs->mouseFire, 1 | 2 | 32);
    EXPECT_EQ(gs->orgMousePos, (plat::Vec2{100, 200})); // only button 0's press sets the origin
    engine->pointerUp(0);
    engine->pointerUp(1);
    engine->step();
    // A release has no bit of its own; the buttons just drop out.
    EXPECT_EQ(gs->mouseFire, 0);
}

TEST_F(FrameLoopTest, PauseKeysAndStates) {
    start();
    gs->resetGame(1, true);
    engine->keyPress('P');
    engine->steps(2);
    EXPECT_EQ(gs->gameState, GameScript::GameState::pausing);
    // Pausing also stops the engine's time, and resuming must set the scale back to 1.
    EXPECT_EQ(engine->clock().timeScale, 0);
    engine->keyPress('P');
    engine->steps(2);
    EXPECT_EQ(gs->gameState, GameScript::GameState::playing);
    EXPECT_EQ(engine->clock().timeScale, 1);
    // pauseGame must leave an overlaid table alone, or the overlaid state would be lost.
    gs->gameState = GameScript::GameState::overlaid;
    gs->pauseGame();
    EXPECT_EQ(gs->gameState, GameScript::GameState::overlaid);
}

// A run with or without the developer's debug keys.
class DebugKeysTest : public TableTest, public ::testing::WithParamInterface<bool> {};
// Runs every DebugKeysTest case twice, with the parameter false and true, and names the runs in
// words instead of by index.
INSTANTIATE_TEST_SUITE_P(Runs, DebugKeysTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "DebugKeys" : "APlayersRun"; });

// Q wins at once and the win counts in the statistics: only a developer's
// run (the debug keys option) answers it.
TEST_P(DebugKeysTest, TheInstantWinKeyNeedsTheDebugKeys) {
    const bool debug = GetParam();
    start();
    gs->debugKeys = debug;
    gs->resetGame(1, true);
    // Adds both draw modes, so the check does not depend on which one the deal used.
    int32_t won = gs->gameStatsDraw1.gamesWon + gs->gameStatsDraw3.gamesWon;
    engine->keyPress('Q');
    engine->steps(3);
    // Comparing with debug covers both runs in one line: with the keys the game leaves the playing
    // state, without them it stays there.
    EXPECT_EQ(gs->gameState != GameScript::GameState::playing, debug);
    EXPECT_EQ(gs->gameStatsDraw1.gamesWon + gs->gameStatsDraw3.gamesWon, won + (debug ? 1 : 0));
}

// Paused, no key but the pause key changes the game; after a game a new
// deal by key is a developer's.
TEST_P(DebugKeysTest, NoKeyDealsOrLeavesFromThePauseAndTheGameOverDealIsADevelopers) {
    const bool debug = GetParam();
    start();
    gs->debugKeys = debug;
    gs->resetGame(7, true);
    // A game under way: a new deal would start its clock and moves afresh.
    gs->moves = 5;
    gs->actualTime = 42;
    int32_t seed = gs->seed;
    gs->pauseGame();
    ASSERT_EQ(gs->gameState, GameScript::GameState::pausing);
    for (int key : {static_cast<int>(plat::KeySpace), static_cast<int>('O')}) {
        engine->keyPress(key);
        engine->steps(3);
        EXPECT_EQ(gs->gameState, GameScript::GameState::pausing);
        EXPECT_EQ(gs->moves, 5);
        // A new deal would show up here as another seed or, above, as moves back at 0.
        EXPECT_EQ(gs->seed, seed);
    }
    engine->keyPress('P');
    engine->steps(2);
    EXPECT_EQ(gs->gameState, GameScript::GameState::playing);
    EXPECT_EQ(gs->moves, 5);

    // Puts the game where a finished one stands: over, with the won state to follow.
    gs->nextGameState = GameScript::GameState::gamewon;
    gs->gameState = GameScript::GameState::gameover;
    engine->keyPress(plat::KeySpace);
    engine->steps(3);
    EXPECT_EQ(gs->gameState == GameScript::GameState::playing, debug);
    // With the debug keys, the space key deals and clears the 5 moves; without them the count
    // stays.
    EXPECT_EQ(gs->moves == 0, debug);
}

TEST_F(FrameLoopTest, FullFoundationsWinAndStartTheCelebrationLater) {
    start();
    // A level's own deal: its win is the level's.
    gs->playDailyChallenge(0, "VELMARK 1 : 1");
    ASSERT_TRUE(gs->levelOnTable());
    gs->actualTime = 100;
    gs->moves = 90;
    gs->score = 400;
    // Put every card on its foundation.
    for (Pile* p : gs->allPiles()) p->Clear();
    for (Card* c : gs->cardList) {
        c->setVisible(true);
        gs->suitPile[static_cast<size_t>(c->suit)]->addCard(c);
    }
    bool celebrated = false;
    gs->hooks.onClearCardsFromTable = [&] { celebrated = true; };
    int stats = 0;
    gs->hooks.onAccumulateStats = [&](bool won, int time, int moves, int score, bool, int, bool) {
        // Checks the first report only; the second win further down comes with other numbers.
        if (stats++ > 0) return;
        EXPECT_TRUE(won);
        EXPECT_EQ(time, 100);
        EXPECT_EQ(moves, 90);
        EXPECT_EQ(score, 400);
    };
    engine->step();
    EXPECT_TRUE(gs->isGameWon);
    EXPECT_EQ(gs->gameState, GameScript::GameState::gameover);
    // gameover is a stage in between: nextGameState holds the state to enter once the wait is
    // over.
    EXPECT_EQ(gs->nextGameState, GameScript::GameState::gamewon);
    EXPECT_EQ(stats, 1);
    EXPECT_EQ(cs->winReports, 1);
    EXPECT_EQ(cs->lastWinMoves, 90);
    EXPECT_EQ(events.count("won_level_d1"), 1);
    EXPECT_EQ(events.count("first_win_in_velmark_1"), 2); // attribution and social
    EXPECT_EQ(engine->settings().getInt("velmark_1"), 5);
    engine->steps(40); // 0.67 s
    EXPECT_FALSE(celebrated);
    // Ten more frames bring the wait to about 0.83 s, so the celebration has to start between the
    // two checks.
    engine->steps(10);
    EXPECT_TRUE(celebrated);
    // A second win in the same velmark sends no milestone again.
    gs->playDailyChallenge(1, "VELMARK 1 : 2");
    for (Pile* p : gs->allPiles()) p->Clear();
    for (Card* c : gs->cardList) gs->suitPile[static_cast<size_t>(c->suit)]->addCard(c);
    engine->step();
    EXPECT_EQ(events.count("first_win_in_velmark_1"), 2);
}

// The two flags make the next frame report a win without a card being moved, with 100 as its move
// count. It takes two frames: the first reports, clears the reward flag and enters gamewon, and
// skip_game is checked after the second.
TEST_F(FrameLoopTest, SkipWinGoesStraightToTheWonState) {
    start();
    gs->resetGame(1, true);
    gs->rewardWithCrownUnlock = true;
    gs->shouldUseGoldSkip = true;
    engine->step();
    EXPECT_EQ(cs->lastWinMoves, 100);
    EXPECT_EQ(events.count("golden_skip"), 1);
    EXPECT_FALSE(gs->rewardWithCrownUnlock);
    EXPECT_EQ(gs->gameState, GameScript::GameState::gamewon);
    engine->step();
    EXPECT_FALSE(gs->shouldSkipWinScreen);
    EXPECT_EQ(events.count("skip_game"), 1);
    // The first skip is marked in the protected store, enciphered.
    EXPECT_EQ(SecurePlayerPrefs::GetInt("MyFirstSkip"), 17);
    // Read past SecurePlayerPrefs, the stored value is not the plain number, so this key has to be
    // read through that class.
    EXPECT_NE(engine->settings().getString("MyFirstSkip"), "17");
}

TEST_F(FrameLoopTest, WonStateShowsTheWinDialogOnceAndMarksTheFirstWin) {
    start();
    gs->resetGame(1, true);
    // Selects the event name: three cards send win_game_d3 and must not send the d1 event.
    gs->cardsToDraw = 3;
    // Entering the won state directly leaves out the game-over stage and its wait.
    gs->gameState = GameScript::GameState::gamewon;
    engine->step();
    EXPECT_TRUE(gs->winDialog->active);
    EXPECT_EQ(SecurePlayerPrefs::GetInt("MyFirstWin"), 17);
    EXPECT_EQ(events.count("win_game_d3"), 1);
    EXPECT_EQ(events.count("win_game_d1"), 0);
    EXPECT_EQ(engine->audioLog().count("applause"), 1);
    engine->steps(3);
    EXPECT_EQ(events.count("win_game_d3"), 1); // shown once
}

// Below an hour the minutes have no leading zero; from an hour on the hours take two digits. Whole
// days go in front and the rest follows the same rules: 90061 = 86400 + 3600 + 60 + 1 gives "1d
// 01:01:01", while 86405 leaves 5 seconds and gives "1d 0:05". Negative input reads as zero, which
// matters because a clock that has not started holds -1.
TEST(TimeString, Cases) {
    struct Case { int seconds; const char* text; };
    const Case cases[] = {{5, "0:05"}, {754, "12:34"}, {3723, "01:02:03"}, {90061, "1d 01:01:01"},
                          {86405, "1d 0:05"}, {-5, "0:00"}, {0, "0:00"}, {59, "0:59"}, {60, "1:00"}, {3600, "01:00:00"}};
    for (auto& c : cases) EXPECT_EQ(GameScript::timeString(c.seconds), c.text) << c.seconds;
}
