#pragma once
#include <string>

#include "world_test.h"

// A fresh world per test: engine, level map and table controller.
class TableTest : public WorldTest {
protected:
    TableTest() : WorldTest("sol_table_") {}
    void SetUp() override {
        WorldTest::SetUp();
        makeWorld();
    }
    // Engine, level map and controller over the test's data folder; the
    // folder itself is left as it is, so a new world sees the old files.
    void makeWorld() {
        closeWorld();
        openWorld(false);
        gs->analytics = &events;
    }
    // Piles, seed list and first game, as start-up does.
    void start(const std::string& seedList = "0,0,10\n1,0,10\n2,0,10\n") {
        gs->createPiles();
        gs->loadWinningGamesFrom(seedList);
        gs->initGame();
    }

    plat::RecordingAnalytics events;
};
