// The solver on fixed deals, one core: whole solves (won, proven lost) and
// the steps every searched position costs: move generation, the move and
// its keys; the hash afresh and the relaxed game's check.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "platform/headless/headless_engine.h"
#include "solver/relaxed.h"
#include "solver/solver.h"
#include "table/game_script.h"
#include "table/solver_link.h"

namespace {

// The deals of a few seeds, dealt once by the table.
std::vector<solver::Position> deals(const std::vector<int>& seeds, int draw) {
    auto dir = std::filesystem::temp_directory_path() / ("sol_solver_bench_" + std::to_string(::getpid()));
    std::vector<solver::Position> out;
    {
        plat::HeadlessEngine engine(dir.string());
        GameScript gs(engine);
        engine.settings().setInt("isDraw3", draw == 3 ? 1 : 0);
        gs.createPiles();
        gs.generateCards();
        for (int s : seeds) {
            gs.resetGame(s, false);
            out.push_back(*solverlink::positionOf(gs));
        }
    }
    std::filesystem::remove_all(dir);
    return out;
}

// Draw three: seeds won after a short search, seeds won after a long one,
// seeds proven lost (12 by the relaxed game, before any search).
const std::vector<int> kQuickWins{3, 6, 9, 13, 15, 16, 23, 30};
const std::vector<int> kLongWins{0, 4, 17, 19, 24, 49};
const std::vector<int> kLost{1, 12, 38};

void solveAll(benchmark::State& state, const std::vector<int>& seeds, int draw, solver::Verdict expected) {
    auto positions = deals(seeds, draw);
    solver::Solver s;
    uint64_t nodes = 0;
    int64_t solved = 0;
    for (auto _ : state) {
        for (const auto& p : positions) {
            solver::Result r = s.solve(p);
            if (r.verdict != expected) state.SkipWithError("unexpected verdict");
            nodes += r.nodes;
            ++solved;
        }
    }
    state.counters["deals/s"] = benchmark::Counter(static_cast<double>(solved), benchmark::Counter::kIsRate);
    state.counters["nodes/s"] = benchmark::Counter(static_cast<double>(nodes), benchmark::Counter::kIsRate);
}

void BM_SolveQuickWinsDraw3(benchmark::State& state) { solveAll(state, kQuickWins, 3, solver::Verdict::Winnable); }
void BM_SolveLongWinsDraw3(benchmark::State& state) { solveAll(state, kLongWins, 3, solver::Verdict::Winnable); }
void BM_SolveLostDraw3(benchmark::State& state) { solveAll(state, kLost, 3, solver::Verdict::NotWinnable); }
void BM_SolveDraw1(benchmark::State& state) { solveAll(state, {0, 1, 3, 5, 17, 18, 19}, 1, solver::Verdict::Winnable); }

void BM_MoveGeneration(benchmark::State& state) {
    auto positions = deals(kLongWins, 3);
    solver::Move moves[solver::Position::kMaxMoves];
    int n = 0;
    for (auto _ : state)
        for (const auto& p : positions) {
            n += p.moves(moves);
            benchmark::DoNotOptimize(moves);
        }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(positions.size()));
}

void BM_Hash(benchmark::State& state) {
    auto positions = deals(kLongWins, 3);
    for (auto _ : state)
        for (const auto& p : positions) benchmark::DoNotOptimize(p.hash());
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(positions.size()));
}

// What each searched position costs besides its moves: one move applied to
// a copy of its parent, keys kept, and the hash read off them.
void BM_ApplyAndKey(benchmark::State& state) {
    auto positions = deals(kLongWins, 3);
    for (auto& p : positions) p.keyUp();
    solver::Move moves[solver::Position::kMaxMoves];
    int64_t applied = 0;
    for (auto _ : state)
        for (const auto& p : positions) {
            int n = p.moves(moves);
            for (int i = 0; i < n; ++i) {
                solver::Position q = p;
                q.apply(moves[i]);
                benchmark::DoNotOptimize(q.keyedHash());
            }
            applied += n;
        }
    state.SetItemsProcessed(applied);
}

void BM_RelaxedGame(benchmark::State& state) {
    auto positions = deals(kLost, 3);
    for (auto _ : state)
        for (const auto& p : positions) benchmark::DoNotOptimize(p.hopeless());
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(positions.size()));
}

// The stronger relaxed game as the search calls it: on the deals and on
// every position of their winning lines (the positions a search meets).
void BM_RelaxedLost(benchmark::State& state) {
    auto positions = deals(kLost, 3);
    solver::Solver s;
    for (const auto& start : deals(kQuickWins, 3)) {
        solver::Position p = start;
        positions.push_back(p);
        for (const solver::Step& step : s.solve(start).line)
            if (p.applyStep(step) && step.kind == solver::Step::Play) positions.push_back(p);
    }
    int64_t lost = 0;
    for (auto _ : state)
        for (const auto& p : positions) lost += solver::relaxedLost(p);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(positions.size()));
    state.counters["lost share"] = static_cast<double>(lost) / static_cast<double>(state.iterations() * positions.size());
}

} // namespace

BENCHMARK(BM_SolveQuickWinsDraw3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SolveLongWinsDraw3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SolveLostDraw3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SolveDraw1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MoveGeneration);
BENCHMARK(BM_Hash);
BENCHMARK(BM_ApplyAndKey);
BENCHMARK(BM_RelaxedGame);
BENCHMARK(BM_RelaxedLost);
