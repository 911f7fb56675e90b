#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "map/calendar_script.h"
#include "platform/headless/headless_engine.h"
#include "table/game_script.h"

// A fresh world per test: engine, level map and table controller.
class TableTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = std::filesystem::temp_directory_path() /
               ("sol_table_" + std::to_string(::getpid()) + "_" + info->test_suite_name() + "_" + info->name());
        std::filesystem::remove_all(dir_);
        makeWorld();
    }
    // Engine, level map and controller over the test's data folder; the
    // folder itself is left as it is, so a new world sees the old files.
    void makeWorld() {
        gs.reset();
        cs.reset();
        engine.reset();
        engine = std::make_unique<plat::HeadlessEngine>(dir_.string());
        engine->setScreenSize(1080, 1920);
        cs = std::make_unique<calendarScript>();
        gs = std::make_unique<GameScript>(*engine);
        gs->cs = cs.get();
        gs->analytics = &events;
        engine->addUpdate([this] { gs->Update(); });
    }
    void TearDown() override {
        gs.reset();
        cs.reset();
        engine.reset();
        std::filesystem::remove_all(dir_);
    }
    // Piles, seed list and first game, as start-up does.
    void start(const std::string& seedList = "0,0,10\n1,0,10\n2,0,10\n") {
        gs->createPiles();
        gs->loadWinningGamesFrom(seedList);
        gs->initGame();
    }

    std::filesystem::path dir_;
    std::unique_ptr<plat::HeadlessEngine> engine;
    std::unique_ptr<calendarScript> cs;
    std::unique_ptr<GameScript> gs;
    plat::RecordingAnalytics events;
};
