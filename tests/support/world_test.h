#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "map/calendar_script.h"
#include "platform/headless/headless_engine.h"
#include "prefs/secure_player_prefs.h"
#include "table/game_script.h"

// A folder of the running test's own (prefix, process, suite and case in its
// name), empty: tests of one program run side by side in their own processes.
inline std::filesystem::path freshTestDir(const std::string& prefix) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    for (char& ch : name)
        if (ch == '/') ch = '_';
    auto dir = std::filesystem::temp_directory_path() / (prefix + std::to_string(::getpid()) + "_" + name);
    std::filesystem::remove_all(dir);
    return dir;
}

// Every card face up on its foundation, ace to king: the table sees a win
// on its next frame.
inline void fillFoundations(GameScript& gs) {
    for (Pile* p : gs.allPiles()) p->Clear();
    for (int s = 0; s < 4; ++s)
        for (int r = 0; r < 13; ++r) {
            Card* c = gs.cardList[static_cast<size_t>(s * 13 + r)];
            c->setVisible(true);
            gs.suitPile[static_cast<size_t>(s)]->addCard(c);
        }
    gs.fireUpdate();
}

// A fresh world per test in its own folder: a headless engine on a
// 1080 x 1920 screen, the protected store, the level map and the table, the
// table updated every frame.
class WorldTest : public ::testing::Test {
protected:
    explicit WorldTest(std::string prefix) : prefix_(std::move(prefix)) {}
    void SetUp() override { dir_ = freshTestDir(prefix_); }
    void TearDown() override {
        closeWorld();
        std::filesystem::remove_all(dir_);
    }
    // clockMs moves the engine's clock on from its start; without the
    // protected store the table's settings are read from nowhere.
    void openWorld(bool protectedStore = true, int64_t clockMs = 0) {
        engine = std::make_unique<plat::HeadlessEngine>(dir_.string());
        engine->setScreenSize(1080, 1920);
        engine->virtualClock().startTicks += clockMs * 10000;
        SecurePlayerPrefs::Release();
        if (protectedStore) SecurePlayerPrefs::Init(engine->settings());
        cs = std::make_unique<calendarScript>();
        gs = std::make_unique<GameScript>(*engine);
        gs->cs = cs.get();
        engine->addUpdate([this] { gs->Update(); });
    }
    // What a fixture adds on top goes first.
    virtual void closeWorld() {
        gs.reset();
        cs.reset();
        SecurePlayerPrefs::Release();
        engine.reset();
    }
    // Piles and the first deal (seed 0), as start-up does without a map.
    void dealFirst() {
        gs->createPiles();
        gs->loadWinningGamesFrom("0,0,10\n1,0,10\n");
        gs->initGame();
        cs->shown = false;
    }

    std::filesystem::path dir_;
    std::unique_ptr<plat::HeadlessEngine> engine;
    std::unique_ptr<calendarScript> cs;
    std::unique_ptr<GameScript> gs;

private:
    std::string prefix_;
};
