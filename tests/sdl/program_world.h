#pragma once
// The program's layers put together on the headless engine as the window
// program does, past the consent and the tutorial, for the suites that look
// at them through the window's own interface hit test.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "challenges/challenges.h"
#include "economy/economy.h"
#include "map/calendar_script.h"
#include "platform/datetime.h"
#include "platform/headless/headless_engine.h"
#include "platform/sdl/scene_renderer.h"
#include "prefs/secure_player_prefs.h"
#include "shell/shell.h"
#include "shell_wiring.h"
#include "table/game_script.h"
#include "world_test.h"

class ProgramWorld : public ::testing::Test {
protected:
    using GS = GameScript::GameState;
    explicit ProgramWorld(std::string prefix) : prefix_(std::move(prefix)) {}
    void SetUp() override {
        dir_ = freshTestDir(prefix_);
        std::filesystem::create_directories(dir_);
        engine = std::make_unique<plat::HeadlessEngine>(dir_.string(), (dir_ / "settings.db").string());
        engine->virtualClock().startTicks = plat::ticksFromCivil({2026, 3, 2, 10, 0, 0, 0});
        engine->setScreenSize(1080, 1920);
        SecurePlayerPrefs::Release();
        SecurePlayerPrefs::Init(engine->settings());
        // In the program's order.
        cs = std::make_unique<calendarScript>();
        gs = std::make_unique<GameScript>(*engine);
        gs->cs = cs.get();
        gs->analytics = &events;
        onTable();
        engine->addUpdate([this] { gs->Update(); });
        economy = std::make_unique<Economy>(*gs);
        challenges = std::make_unique<Challenges>(*gs);
        economy->attachMap(*cs);
        cs->initializeData();
        shell = std::make_unique<Shell>(*gs);
        shell->isBlockingTrophies = [this] { return cs->startPromptShown() || cs->skipPromptShown(); };
        wireShell(*shell, *economy, *challenges);
        beforeStart();
        shell->Start();
        economy->Start();
        cs->Start();
        seconds(0.5f);
        shell->privacyPolicyView.acceptToggle->toggle->set(true);
        shell->privacyPolicyView.ContinueButton();
        if (shell->introTutorialView.view->active) shell->introTutorialView.DoneWithTutorial();
        engine->settings().setInt(gs->tutorialKey, 5);
        seconds(0.5f);
    }
    // What a suite adds goes first.
    void TearDown() override {
        shell.reset();
        challenges.reset();
        economy.reset();
        gs.reset();
        cs.reset();
        SecurePlayerPrefs::Release();
        engine.reset();
        std::filesystem::remove_all(dir_);
    }
    // What a suite adds to the table before anything updates it.
    virtual void onTable() {}
    // What a suite wires on top of the program before the layers start.
    virtual void beforeStart() {}

    void seconds(float s) { engine->steps(static_cast<int>(s * 60 + 0.5f)); }
    // What the window draws now, front last.
    std::vector<plat::UiItem> drawn() const {
        return plat::uiItems(engine->scene, plat::UiLayout::fit(engine->screenWidth(), engine->screenHeight()));
    }
    // A level on the table, the map hidden, as the start prompt leaves it.
    void playLevel() {
        cs->currentVelmarkIndex = 0;
        cs->currentLevelIndex = 0;
        cs->hideCalendarControl();
        gs->calendarGameState = GS::playing;
        gs->playDailyChallenge(0, "VELMARK 1 : 1");
        seconds(2);
        ASSERT_EQ(gs->gameState, GS::playing);
    }

    std::filesystem::path dir_;
    std::unique_ptr<plat::HeadlessEngine> engine;
    std::unique_ptr<calendarScript> cs;
    std::unique_ptr<GameScript> gs;
    std::unique_ptr<Economy> economy;
    std::unique_ptr<Challenges> challenges;
    std::unique_ptr<Shell> shell;
    plat::RecordingAnalytics events;

private:
    std::string prefix_;
};
