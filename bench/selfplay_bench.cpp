// Self-play throughput on one core: whole games per second, as the seed list
// is made (draw three, seeds counted up from 0), and the share won.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "platform/headless/headless_engine.h"
#include "table/game_script.h"

namespace {
struct SelfPlayWorld {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("sol_selfplay_bench_" + std::to_string(::getpid()));
    plat::HeadlessEngine engine{dir.string()};
    GameScript gs{engine};
    explicit SelfPlayWorld(int draw) {
        engine.settings().setInt("isDraw3", draw == 3 ? 1 : 0);
        gs.createPiles();
        gs.generateCards();
        gs.saveRestore = std::make_shared<SaveRestore>();
        engine.addUpdate([this] { gs.Update(); });
        gs.autoplay = true;
    }
    ~SelfPlayWorld() { std::filesystem::remove_all(dir); }
};

// One iteration is one frame, and a self-play frame plays one whole game.
void selfPlay(benchmark::State& state, int draw) {
    SelfPlayWorld w(draw);
    int64_t games = 0;
    for (auto _ : state) {
        w.engine.step();
        ++games;
    }
    state.SetItemsProcessed(games);
    state.counters["seeds/s"] = benchmark::Counter(static_cast<double>(games), benchmark::Counter::kIsRate);
    state.counters["win%"] = games ? 100.0 * w.gs.autoplayWinCount / static_cast<double>(games) : 0;
}
} // namespace

static void BM_SelfPlayDraw3(benchmark::State& state) { selfPlay(state, 3); }
BENCHMARK(BM_SelfPlayDraw3)->Iterations(5000)->Unit(benchmark::kMillisecond);

static void BM_SelfPlayDraw1(benchmark::State& state) { selfPlay(state, 1); }
BENCHMARK(BM_SelfPlayDraw1)->Iterations(2000)->Unit(benchmark::kMillisecond);
