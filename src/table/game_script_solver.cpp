#include <memory>

#include "solver/solver.h"
#include "table/game_script.h"
#include "table/solver_link.h"

void GameScript::askWinnable(std::function<void(const std::string& answer)> done) {
    auto position = solverlink::positionOf(*this);
    if (!position) {
        RunOnMain([done] { done("Can't tell"); });
        return;
    }
    // The solve runs off the main thread on a copy of the position; only the
    // answer's text comes back.
    engine.timers().runAfter(0, [p = *position, done = std::move(done)] {
        solver::Budget budget;
        budget.ms = winnableBudgetMs;
        solver::Result r = solver::Solver(23).solve(p, budget);
        std::string answer = r.verdict == solver::Verdict::Winnable      ? "Yes \u2014 " + std::to_string(r.line.size()) + " moves"
                             : r.verdict == solver::Verdict::NotWinnable ? "No"
                                                                         : "Can't tell";
        RunOnMain([done, answer] { done(answer); });
    });
}
