#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "map/calendar_script.h"
#include "platform/datetime.h"
#include "platform/headless/headless_engine.h"
#include "platform/local/scene_time_picker.h"
#include "platform/log.h"
#include "platform/reminders.h"
#include "prefs/secure_player_prefs.h"
#include "shell/shell.h"
#include "table/game_script.h"
#include "world_test.h"

// Reminders as the shell hands them over.
struct RecordedReminders : plat::Reminders {
    struct Call { std::string text; int64_t ticks; };
    std::vector<Call> scheduled;
    int cancels = 0;
    void scheduleDaily(const std::string& text, int64_t firstTicks) override { scheduled.push_back({text, firstTicks}); }
    void cancel() override { ++cancels; }
};

// A whole program start on the headless engine whose settings and saved
// game live in a folder that survives a restart, so a test can quit and
// start again at a later moment.
class ShellWorld : public ::testing::Test {
protected:
    using GS = GameScript::GameState;
    void SetUp() override {
        dir_ = freshTestDir("sol_shellw_");
        std::filesystem::create_directories(dir_);
        plat::Log::startCapture();
    }
    void TearDown() override {
        stop();
        plat::Log::stopCapture();
        std::filesystem::remove_all(dir_);
    }
    // Builds the world as the program does; `at` is the local moment of the start.
    void boot(int64_t at = plat::ticksFromCivil({2026, 3, 2, 10, 0, 0, 0}), int w = 1080, int h = 1920) {
        engine = std::make_unique<plat::HeadlessEngine>(dir_.string(), (dir_ / "settings.db").string());
        engine->virtualClock().startTicks = at;
        engine->setScreenSize(w, h);
        SecurePlayerPrefs::Release();
        SecurePlayerPrefs::Init(engine->settings());
        cs = std::make_unique<calendarScript>();
        gs = std::make_unique<GameScript>(*engine);
        gs->cs = cs.get();
        gs->analytics = &events;
        engine->addUpdate([this] { gs->Update(); });
        picker = std::make_unique<plat::local::SceneTimePicker>(*engine);
        engine->services.timePicker = picker.get();
        engine->services.reminders = &reminders;
        shell = std::make_unique<Shell>(*gs);
        if (beforeStart) beforeStart();
        shell->Start();
    }
    void stop() {
        shell.reset();
        picker.reset();
        gs.reset();
        cs.reset();
        SecurePlayerPrefs::Release();
        engine.reset();
    }
    // Quit and start again `later` after the first start.
    void restart(int64_t at) {
        stop();
        events.events.clear();
        boot(at);
    }
    void seconds(float s) { engine->steps(static_cast<int>(s * 60 + 0.5f)); }
    // The first screen is the map; the consent and the tutorial are answered.
    void acceptAndFinishTutorial() {
        seconds(0.5f);
        shell->privacyPolicyView.acceptToggle->toggle->set(true);
        shell->privacyPolicyView.ContinueButton();
        if (shell->introTutorialView.view->active) shell->introTutorialView.DoneWithTutorial();
        seconds(0.5f);
    }
    // A level started from the map, as the start prompt does it.
    void playLevel(int velmark, int level) {
        cs->currentVelmarkIndex = velmark;
        cs->currentLevelIndex = level;
        cs->shown = false;
        gs->playDailyChallenge(velmark * 10 + level,
                               "VELMARK " + std::to_string(velmark + 1) + " : " + std::to_string(level + 1));
        shell->SetTimeOfStartOfGameToShowReturnPrompt();
        seconds(2);
    }
    // A returning player on level 1, its rules tutorial seen.
    void startOnFirstLevel() {
        boot();
        acceptAndFinishTutorial();
        settings().setInt(gs->tutorialKey, 5);
        playLevel(0, 0);
    }
    plat::Settings& settings() { return engine->settings(); }
    int64_t start() const { return plat::ticksFromCivil({2026, 3, 2, 10, 0, 0, 0}); }
    static int64_t minutes(int m) { return static_cast<int64_t>(m) * 60 * plat::kTicksPerSecond; }

    std::filesystem::path dir_;
    std::unique_ptr<plat::HeadlessEngine> engine;
    std::unique_ptr<calendarScript> cs;
    std::unique_ptr<GameScript> gs;
    std::unique_ptr<plat::local::SceneTimePicker> picker;
    std::unique_ptr<Shell> shell;
    plat::RecordingAnalytics events;
    RecordedReminders reminders;
    std::function<void()> beforeStart;
};
