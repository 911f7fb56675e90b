#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "prefs/secure_player_prefs.h"
#include "map/calendar_script.h"
#include "platform/headless/headless_engine.h"
#include "table/game_script.h"

// A fresh world per test: headless engine, level map and table.
class ShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        for (char& ch : name)
            if (ch == '/') ch = '_';
        dir_ = std::filesystem::temp_directory_path() / ("sol_shell_" + std::to_string(::getpid()) + "_" + name);
        std::filesystem::remove_all(dir_);
        engine = std::make_unique<plat::HeadlessEngine>(dir_.string());
        engine->setScreenSize(1080, 1920);
        SecurePlayerPrefs::Release();
        SecurePlayerPrefs::Init(engine->settings());
        cs = std::make_unique<calendarScript>();
        gs = std::make_unique<GameScript>(*engine);
        gs->cs = cs.get();
        engine->addUpdate([this] { gs->Update(); });
    }
    void TearDown() override {
        gs.reset();
        cs.reset();
        SecurePlayerPrefs::Release();
        engine.reset();
        std::filesystem::remove_all(dir_);
    }
    // Piles and the first deal (seed 0), as start-up does without a map.
    void start() {
        gs->createPiles();
        gs->loadWinningGamesFrom("0,0,10\n1,0,10\n");
        gs->initGame();
        cs->shown = false;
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

    std::filesystem::path dir_;
    std::unique_ptr<plat::HeadlessEngine> engine;
    std::unique_ptr<calendarScript> cs;
    std::unique_ptr<GameScript> gs;
};
