// Cost of the table's own work per frame and per deal.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "map/calendar_script.h"
#include "platform/headless/headless_engine.h"
#include "table/game_script.h"

namespace {
struct World {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("sol_bench_" + std::to_string(::getpid()));
    plat::HeadlessEngine engine{dir.string()};
    calendarScript cs;
    GameScript gs{engine};
    World() {
        gs.cs = &cs;
        gs.createPiles();
        gs.loadWinningGamesFrom("0,0,1\n");
        gs.initGame();
        cs.shown = false;
        gs.resetGame(7, true);
        engine.addUpdate([this] { gs.Update(); });
        engine.steps(120); // let the deal animation finish
    }
    ~World() { std::filesystem::remove_all(dir); }
};
} // namespace

static void BM_IdleTableFrame(benchmark::State& state) {
    World w;
    for (auto _ : state) {
        w.engine.step(1.0f / 60);
        benchmark::DoNotOptimize(w.gs.score);
    }
}
BENCHMARK(BM_IdleTableFrame);

// A frame that lays every pile out again (after a move).
static void BM_LayoutFrame(benchmark::State& state) {
    World w;
    for (auto _ : state) {
        w.gs.fireUpdate();
        w.engine.step(1.0f / 60);
    }
}
BENCHMARK(BM_LayoutFrame);

static void BM_ResetGame(benchmark::State& state) {
    World w;
    int seed = 0;
    for (auto _ : state) {
        w.gs.resetGame(seed++, true);
        benchmark::DoNotOptimize(w.gs.deckPile->count());
    }
}
BENCHMARK(BM_ResetGame);
