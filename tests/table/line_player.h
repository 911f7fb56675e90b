#pragma once
#include "klondike_solver.h"
#include "moves_fixture.h"

// Plays one move of a solver's line on the table the way a player would:
// taps for the stock and for cards that go up, drags for tableau moves, the
// undo control for an undo.
class LinePlayerTest : public MovesTest {
protected:
    void playMove(const ksolve::Move& m) {
        using ksolve::Move;
        switch (m.kind) {
        case Move::Draw:
        case Move::Recycle: tapStock(); break;
        case Move::WasteToFoundation: tap(gs->wastePile->lastCard()); break;
        case Move::TableauToFoundation: tap(T(static_cast<size_t>(m.from)).lastCard()); break;
        case Move::WasteToTableau: drag(gs->wastePile->lastCard(), dropOn(T(static_cast<size_t>(m.to)))); break;
        case Move::TableauToTableau:
            drag(T(static_cast<size_t>(m.from)).cards[static_cast<size_t>(m.start)], dropOn(T(static_cast<size_t>(m.to))));
            break;
        case Move::Undo:
            gs->undo();
            settle();
            break;
        }
    }
};
