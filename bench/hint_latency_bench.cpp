// The smart hint's latency: the solve a granted hint waits for (the table's
// piles as a position, the solver within the hint's budget, the line's
// first action), on positions of recorded games: the first 200 seeds that
// self-play won (resources "draw3wins"), draw three, after 0, 10, 25 and 40
// actions of the candidate search's hint (as a player following the plain
// hint plays). Reports the median, the 95th percentile and the slowest
// position, and the share that came back with a winning action.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <vector>

#include "platform/headless/headless_engine.h"
#include "solver/solver.h"
#include "table/game_script.h"
#include "table/solver_link.h"

namespace {

constexpr size_t kGames = 200;

// The recorded games' positions after `actions` plain-hint actions each.
std::vector<solver::Position> positions(int actions) {
    auto dir = std::filesystem::temp_directory_path() / ("sol_hint_bench_" + std::to_string(::getpid()));
    std::vector<solver::Position> out;
    {
        plat::HeadlessEngine engine(dir.string());
        GameScript gs(engine);
        engine.settings().setInt("isDraw3", 1);
        gs.createPiles();
        gs.generateCards();
        gs.loadWinningGames();
        for (size_t g = 0; g < std::min(kGames, gs.winningGames.size()); ++g) {
            gs.resetGame(gs.winningGames[g], false);
            for (int a = 0; a < actions; ++a) {
                gs.resetHint();
                gs.showHint();
                if (gs.hintCard && gs.hintCard->pile != gs.deckPile.get()) gs.tapCard(gs.hintCard);
                else if (gs.deckPile->count() > 0) gs.drawCard(gs.cardsToDraw);
                else if (gs.canRecycle()) gs.recycleWaste(true);
            }
            gs.resetHint();
            if (auto p = solverlink::positionOf(gs)) out.push_back(*p);
        }
    }
    std::filesystem::remove_all(dir);
    return out;
}

double percentile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size())))];
}

void BM_SmartHintLatency(benchmark::State& state) {
    auto ps = positions(static_cast<int>(state.range(0)));
    if (ps.size() < kGames) {
        state.SkipWithError("fewer than 200 recorded games");
        return;
    }
    std::vector<double> ms;
    size_t found = 0;
    for (auto _ : state) {
        ms.clear();
        found = 0;
        for (const auto& p : ps) {
            auto t0 = std::chrono::steady_clock::now();
            auto step = GameScript::smartHintStep(p);
            ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
            if (step) ++found;
        }
    }
    state.counters["p50_ms"] = percentile(ms, 0.5);
    state.counters["p95_ms"] = percentile(ms, 0.95);
    state.counters["max_ms"] = percentile(ms, 1.0);
    state.counters["winning%"] = 100.0 * static_cast<double>(found) / static_cast<double>(ps.size());
}

} // namespace

BENCHMARK(BM_SmartHintLatency)->Arg(0)->Arg(10)->Arg(25)->Arg(40)->Iterations(1)->Unit(benchmark::kMillisecond);
