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
    // Every card face up on its foundation, ace to king.
    void fillFoundations() {
        for (Pile* p : gs->allPiles()) p->Clear();
        for (int s = 0; s < 4; ++s)
            for (int r = 0; r < 13; ++r) {
                Card* c = gs->cardList[static_cast<size_t>(s * 13 + r)];
                c->setVisible(true);
                gs->suitPile[static_cast<size_t>(s)]->addCard(c);
            }
        gs->fireUpdate();
    }
    // The table waiting for its celebration, as the win branch leaves it.
    void wonTable() {
        fillFoundations();
        gs->nextGameState = GameScript::GameState::gamewon;
        gs->gameState = GameScript::GameState::gameover;
    }
};
