#pragma once
#include "world_test.h"

// A fresh world per test: headless engine, level map and table.
class ShellTest : public WorldTest {
protected:
    ShellTest() : WorldTest("sol_shell_") {}
    void SetUp() override {
        WorldTest::SetUp();
        openWorld();
    }
    // Piles and the first deal (seed 0), as start-up does without a map.
    void start() {
        dealFirst();
        engine->steps(120); // the deal glides in
    }
    // The table waiting for its celebration, as the win branch leaves it.
    void wonTable() {
        fillFoundations(*gs);
        gs->nextGameState = GameScript::GameState::gamewon;
        gs->gameState = GameScript::GameState::gameover;
    }
};
