#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "map/calendar_script.h"
#include "platform/headless/headless_engine.h"
#include "prefs/secure_player_prefs.h"
#include "table/game_script.h"

// A fresh world with the table: headless engine, level map and table, the
// first deal on the table.
class TableWorld : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        for (char& ch : name)
            if (ch == '/') ch = '_';
        dir_ = std::filesystem::temp_directory_path() / ("sol_chal_t_" + std::to_string(::getpid()) + "_" + name);
        std::filesystem::remove_all(dir_);
        engine = std::make_unique<plat::HeadlessEngine>(dir_.string());
        engine->setScreenSize(1080, 1920);
        SecurePlayerPrefs::Release();
        SecurePlayerPrefs::Init(engine->settings());
        cs = std::make_unique<calendarScript>();
        gs = std::make_unique<GameScript>(*engine);
        gs->cs = cs.get();
        gs->analytics = &analytics;
        engine->addUpdate([this] { gs->Update(); });
        gs->createPiles();
        gs->loadWinningGamesFrom("0,0,10\n1,0,10\n");
        gs->initGame();
        cs->shown = false;
    }
    void TearDown() override {
        gs.reset();
        cs.reset();
        SecurePlayerPrefs::Release();
        engine.reset();
        std::filesystem::remove_all(dir_);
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

    std::filesystem::path dir_;
    plat::RecordingAnalytics analytics;
    std::unique_ptr<plat::HeadlessEngine> engine;
    std::unique_ptr<calendarScript> cs;
    std::unique_ptr<GameScript> gs;
};
