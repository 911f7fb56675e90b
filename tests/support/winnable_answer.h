#pragma once
// A position solved apart from the game, with the budget of the game menu's
// "Is this deal still winnable?".
#include "solver/solver.h"
#include "table/game_script.h"

inline solver::Result solveAsTheMenuDoes(const solver::Position& p) {
    solver::Budget budget;
    budget.ms = GameScript::winnableBudgetMs;
    return solver::Solver().solve(p, budget);
}
