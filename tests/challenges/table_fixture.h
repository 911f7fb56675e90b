#pragma once
#include "world_test.h"

// A fresh world with the table: headless engine, level map and table, the
// first deal on the table.
class TableWorld : public WorldTest {
protected:
    TableWorld() : WorldTest("sol_chal_t_") {}
    void SetUp() override {
        WorldTest::SetUp();
        openWorld();
        gs->analytics = &analytics;
        dealFirst();
    }
    // The table after a won game and its celebration: state `gamewon`.
    void wonGame(int moves, int score, float seconds, bool challenge) {
        gs->isWeeklyChallenge = challenge;
        gs->moves = moves;
        gs->winDialogScore = static_cast<float>(score);
        gs->actualTime = seconds;
        gs->isGameWon = true;
        gs->gameState = GameScript::GameState::gamewon;
    }

    plat::RecordingAnalytics analytics;
};
