// The whole program's frame as the window runs it, less the drawing: the
// assembly the window builds (`Game`, with its hosted services) on the
// headless engine, idle on the table and idle on the map. As in the window,
// the services' requests run on workers of their own (here virtual timers
// fired while the game is set up, not in the measured frames).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "game/game.h"
#include "platform/datetime.h"
#include "platform/headless/headless_engine.h"
#include "prefs/secure_player_prefs.h"

namespace {

struct WiredGame {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("sol_wired_bench_" + std::to_string(::getpid()));
    std::unique_ptr<plat::HeadlessEngine> engine;
    std::unique_ptr<plat::FrameTimers> workers;
    std::unique_ptr<Game> game;

    // Started as a player's first run, past the consent and the tutorial.
    WiredGame() {
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir / "data");
        engine = std::make_unique<plat::HeadlessEngine>((dir / "data").string(), (dir / "data" / "settings.db").string());
        engine->virtualClock().startTicks = plat::ticksFromCivil({2026, 3, 2, 10, 0, 0, 0});
        engine->setScreenSize(1080, 1920);
        SecurePlayerPrefs::Release();
        SecurePlayerPrefs::Init(engine->settings());
        GameConfig config;
        config.dataDir = (dir / "data").string();
        workers = std::make_unique<plat::FrameTimers>(engine->clock());
        config.authWorker = config.databaseWorker = config.serviceWorker = workers.get();
        game = std::make_unique<Game>(*engine, config);
        game->start();
        seconds(0.5f);
        Shell& shell = *game->shell;
        shell.privacyPolicyView.acceptToggle->toggle->set(true);
        shell.privacyPolicyView.ContinueButton();
        if (shell.introTutorialView.view->active) shell.introTutorialView.DoneWithTutorial();
        engine->settings().setInt(game->gs->tutorialKey, 5);
        seconds(3);
    }
    ~WiredGame() {
        game.reset();
        workers.reset();
        SecurePlayerPrefs::Release();
        engine.reset();
        std::filesystem::remove_all(dir);
    }
    void seconds(float s) {
        for (int i = 0; i < static_cast<int>(s * 60 + 0.5f); ++i) {
            engine->step();
            workers->fireDue();
        }
    }

    // The first level on the table, the map hidden, as the start prompt leaves it.
    void playLevel() {
        calendarScript& cs = *game->cs;
        GameScript& gs = *game->gs;
        cs.currentVelmarkIndex = 0;
        cs.currentLevelIndex = 0;
        cs.hideCalendarControl();
        gs.calendarGameState = GameScript::GameState::playing;
        gs.playDailyChallenge(0, "VELMARK 1 : 1");
        seconds(3);
    }
};

// Kept out of line so that a profiler can count just the measured frames.
[[gnu::noinline]] void idleFrames(benchmark::State& state, WiredGame& w) {
    for (auto _ : state) {
        w.engine->step(1.0f / 60);
        benchmark::DoNotOptimize(w.game->gs->score);
    }
}

} // namespace

static void BM_WiredIdleTableFrame(benchmark::State& state) {
    WiredGame w;
    w.playLevel();
    if (w.game->cs->isShown() || w.game->gs->gameState != GameScript::GameState::playing) {
        std::string why = "the level did not reach the table (state " + std::to_string(static_cast<int>(w.game->gs->gameState)) +
                          (w.game->cs->isShown() ? ", the map shown)" : ")");
        state.SkipWithError(why.c_str());
        return;
    }
    idleFrames(state, w);
}
BENCHMARK(BM_WiredIdleTableFrame);

static void BM_WiredIdleMapFrame(benchmark::State& state) {
    WiredGame w;
    if (!w.game->cs->isShown()) {
        state.SkipWithError("the map is not shown");
        return;
    }
    idleFrames(state, w);
}
BENCHMARK(BM_WiredIdleMapFrame);
