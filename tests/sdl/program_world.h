#pragma once
// The program's own assembly (`Game`) on the headless engine, past the
// consent and the tutorial, for the suites that look at it through the
// window's own interface hit test.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "game/game.h"
#include "platform/datetime.h"
#include "platform/headless/headless_engine.h"
#include "platform/sdl/scene_renderer.h"
#include "prefs/secure_player_prefs.h"
#include "world_test.h"

class ProgramWorld : public ::testing::Test {
protected:
    using GS = GameScript::GameState;
    // Without the hosted services the suites see the layers alone; with them,
    // the embedded cloud on the virtual timers, as in the window.
    explicit ProgramWorld(std::string prefix, bool hostedServices = false) : hostedServices_(hostedServices), prefix_(std::move(prefix)) {}
    void SetUp() override {
        dir_ = freshTestDir(prefix_);
        std::filesystem::create_directories(dir_);
        boot(plat::ticksFromCivil({2026, 3, 2, 10, 0, 0, 0}));
        shell->privacyPolicyView.acceptToggle->toggle->set(true);
        shell->privacyPolicyView.ContinueButton();
        if (shell->introTutorialView.view->active) shell->introTutorialView.DoneWithTutorial();
        engine->settings().setInt(gs->tutorialKey, 5);
        seconds(0.5f);
    }
    // What a suite adds goes first.
    void TearDown() override {
        stop();
        std::filesystem::remove_all(dir_);
    }
    // The program on the test's folder, started at the local moment `at`.
    void boot(int64_t at) {
        engine = std::make_unique<plat::HeadlessEngine>(dir_.string(), (dir_ / "settings.db").string());
        engine->virtualClock().startTicks = at;
        engine->setScreenSize(1080, 1920);
        SecurePlayerPrefs::Release();
        SecurePlayerPrefs::Init(engine->settings());
        GameConfig config;
        config.dataDir = dir_.string();
        config.hostedServices = hostedServices_;
        // The embedded cloud of this test alone, gone with its folder.
        config.cloudDir = (dir_ / "cloud").string();
        config.analytics = &events;
        config.cloudNowMs = [this] { return cloudNowMs(); };
        configure(config);
        game = std::make_unique<Game>(*engine, config);
        cs = game->cs.get();
        gs = game->gs.get();
        economy = game->economy.get();
        challenges = game->challenges.get();
        shell = game->shell.get();
        beforeStart();
        game->start();
        seconds(0.5f);
    }
    void stop() {
        game.reset();
        SecurePlayerPrefs::Release();
        engine.reset();
    }
    // The program quits and starts again on the same folder, at `at`.
    void restart(int64_t at) {
        stop();
        events.events.clear();
        boot(at);
    }
    // The program ended where it stands (nothing saved on the way out) and
    // started again on the same folders, the clock running on.
    void restartProgram() {
        int64_t now = engine->clock().nowTicks();
        stop();
        boot(now);
    }
    // The developer's instant win (a suite that asks for the developer's
    // keys), its celebration cut short: the win panel is up.
    void winNow() {
        ASSERT_NO_FATAL_FAILURE(winOnTable());
        ASSERT_NO_FATAL_FAILURE(toWinPanel());
    }
    // A key pressed and released, as the window hands it to the engine.
    void pressKey(int key, float after = 0.5f) {
        engine->keyPress(key);
        seconds(after);
    }
    // What a suite asks of the assembly (the developer's keys, say).
    virtual void configure(GameConfig&) {}
    // The embedded cloud's clock: the device's, moved by cloudOffsetMs.
    int64_t cloudNowMs() const {
        return (engine->clock().nowTicks() - plat::ticksFromUnixSeconds(0)) / 10'000 + cloudOffsetMs.load();
    }
    // What a suite wires on top of the program before the layers start.
    virtual void beforeStart() {}

    void seconds(float s) { engine->steps(static_cast<int>(s * 60 + 0.5f)); }
    // What the window draws now, front last.
    std::vector<plat::UiItem> drawn() const {
        return plat::uiItems(engine->scene, plat::UiLayout::fit(engine->screenWidth(), engine->screenHeight()));
    }
    // A press and release on an interface object, through the window's own
    // hit test: false when something else lies over it.
    bool click(plat::SceneObject* o) {
        auto items = drawn();
        for (const plat::UiItem& i : items)
            if (i.object == o) {
                plat::Vec2 c{i.rect.x + i.rect.width / 2, i.rect.y + i.rect.height / 2};
                plat::UiHit hit = plat::uiHitTest(items, c);
                if (hit.target != o) {
                    ADD_FAILURE() << "the press on " << o->name << " meets " << (hit.target ? hit.target->name : std::string("nothing"));
                    return false;
                }
                o->button->click();
                return true;
            }
        return false;
    }
    // A level of the first velmark on the table, the map hidden, as the
    // start prompt leaves it.
    void playLevel(int level = 0) {
        cs->currentVelmarkIndex = 0;
        cs->currentLevelIndex = level;
        cs->hideCalendarControl();
        gs->calendarGameState = GS::playing;
        gs->playDailyChallenge(level, "VELMARK 1 : " + std::to_string(level + 1));
        seconds(2);
        ASSERT_EQ(gs->gameState, GS::playing);
    }
    // The developer's instant win (the suite turns its keys on): the table
    // reports it and celebrates.
    void winOnTable() {
        engine->keyPress('Q');
        ASSERT_TRUE(engine->stepUntil([this] { return gs->gameState == GS::gameover; }, 120));
    }
    // The celebration cut short by a tap: the win panel is up.
    void toWinPanel() {
        seconds(1.5f);
        engine->pointerDown();
        engine->step();
        engine->pointerUp();
        ASSERT_TRUE(engine->stepUntil([this] { return challenges->win.panel->active; }, 600));
        seconds(0.5f);
    }

    std::atomic<int64_t> cloudOffsetMs{0};
    std::filesystem::path dir_;
    std::unique_ptr<plat::HeadlessEngine> engine;
    plat::RecordingAnalytics events;
    std::unique_ptr<Game> game;
    // The game's own parts, for short.
    calendarScript* cs = nullptr;
    GameScript* gs = nullptr;
    Economy* economy = nullptr;
    Challenges* challenges = nullptr;
    Shell* shell = nullptr;

private:
    bool hostedServices_;
    std::string prefix_;
};
