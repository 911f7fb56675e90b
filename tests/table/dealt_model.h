#pragma once
// The test solver's model of a freshly dealt table: the stock as dealt, the
// columns with their face-down cards below.
#include "klondike_solver.h"
#include "table/game_script.h"

inline int solverCardId(const Card* c) { return static_cast<int>(c->suit) * 13 + c->rankValue() - 1; }

inline ksolve::State dealtModel(const GameScript& gs) {
    ksolve::State model;
    for (Card* c : gs.deckPile->cards) model.stock.push_back(solverCardId(c));
    for (size_t i = 0; i < 7; ++i) {
        for (Card* c : gs.tablePile[i]->cards) model.tab[i].push_back(solverCardId(c));
        model.down[i] = static_cast<int>(i);
    }
    return model;
}
