#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "economy/economy.h"
#include "map/calendar_script.h"
#include "platform/datetime.h"
#include "platform/headless/headless_engine.h"
#include "platform/log.h"
#include "prefs/secure_player_prefs.h"
#include "table/game_script.h"

// A fresh world per test: engine on a fixed local clock, map, table and the
// economy over it, with the map's completed velmarks under the test's control.
class EconomyTest : public ::testing::Test {
protected:
    static constexpr int64_t kMinute = 60 * plat::kTicksPerSecond;
    static constexpr int64_t kHour = 60 * kMinute;
    // 2026-03-02 09:00 local.
    static int64_t startTicks() { return plat::ticksFromCivil({2026, 3, 2, 9, 0, 0, 0}); }

    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = std::filesystem::temp_directory_path() /
               ("sol_econ_" + std::to_string(::getpid()) + "_" + info->test_suite_name() + "_" + info->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        makeWorld();
    }
    void TearDown() override {
        dropWorld();
        engine.reset();
        SecurePlayerPrefs::Release();
        std::filesystem::remove_all(dir_);
    }
    // A new run over the same settings store (a restart of the program).
    void makeWorld() {
        dropWorld();
        if (!engine) {
            engine = std::make_unique<plat::HeadlessEngine>(dir_.string());
            engine->setScreenSize(1080, 1920);
            engine->virtualClock().startTicks = startTicks();
        }
        cs = std::make_unique<calendarScript>();
        gs = std::make_unique<GameScript>(*engine);
        gs->cs = cs.get();
        gs->analytics = &events;
        beforeEconomy();
        economy = std::make_unique<Economy>(*gs);
        if (mapAttached) economy->dailyRewards->hooks.didCompleteVelmark = [this](int index) { return index < completed; };
        economy->Start();
    }
    virtual void beforeEconomy() {}
    void dropWorld() {
        if (tableUpdate) engine->removeCallback(tableUpdate);
        tableUpdate = 0;
        economy.reset();
        gs.reset();
        cs.reset();
    }
    // The table running a level game of the given seed, map hidden.
    void play(int seed = 1) {
        tableUpdate = engine->addUpdate([this] { gs->Update(); });
        gs->createPiles();
        gs->loadWinningGamesFrom("0,0,10\n1,0,10\n2,0,10\n");
        gs->initGame();
        cs->shown = false;
        gs->resetGame(seed, true);
        engine->steps(120);
    }
    // Taps the stock: one undoable move.
    void drawFromStock() {
        engine->tapWorld(gs->deckPile->position());
        engine->steps(30);
    }
    // The map reports velmarks 1..n (numbers) as completed.
    void completeVelmarks(int n) { completed = n; }
    // Moves the local clock (forward or back) without running frames.
    void shiftClock(int64_t ticks) { engine->virtualClock().startTicks += ticks; }
    int64_t now() const { return engine->clock().nowTicks(); }
    plat::Settings& settings() { return engine->settings(); }
    int countOf(const std::string& name) const { return events.count(name); }
    bool sent(const std::string& name, const std::string& param, const std::string& value) const {
        for (auto& e : events.events)
            if (e.name == name && e.param == param && e.value == value) return true;
        return false;
    }

    std::filesystem::path dir_;
    std::unique_ptr<plat::HeadlessEngine> engine;
    std::unique_ptr<calendarScript> cs;
    std::unique_ptr<GameScript> gs;
    std::unique_ptr<Economy> economy;
    plat::RecordingAnalytics events;
    int completed = 0;
    bool mapAttached = true;
    int tableUpdate = 0;
};
