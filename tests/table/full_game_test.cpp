#include <algorithm>

#include "line_player.h"

using ksolve::Move;

namespace {

std::string text(int id, bool up) {
    static const std::string ranks = "A23456789TJQK", suits = "dhsc";
    std::string s{ranks[static_cast<size_t>(ksolve::rankOf(id) - 1)], suits[static_cast<size_t>(ksolve::suitOf(id))]};
    return up ? s : "(" + s + ")";
}

// The model's table in the form the game's piles are written below.
std::string describe(const ksolve::State& s) {
    std::string out;
    for (size_t i = 0; i < 7; ++i) {
        for (size_t k = 0; k < s.tab[i].size(); ++k) out += text(s.tab[i][k], static_cast<int>(k) >= s.down[i]) + " ";
        out += "| ";
    }
    out += "waste ";
    for (int c : s.waste) out += text(c, true) + " ";
    out += "| stock ";
    for (int c : s.stock) out += text(c, false) + " ";
    out += "| found";
    for (int f : s.found) out += " " + std::to_string(f);
    return out;
}

int id(const Card* c) { return static_cast<int>(c->suit) * 13 + c->rankValue() - 1; }

std::string describe(GameScript& gs) {
    std::string out;
    for (auto& t : gs.tablePile) {
        for (Card* c : t->cards) out += c->notation() + " ";
        out += "| ";
    }
    out += "waste ";
    for (Card* c : gs.wastePile->cards) out += c->notation() + " ";
    out += "| stock ";
    for (Card* c : gs.deckPile->cards) out += c->notation() + " ";
    out += "| found";
    // Foundations are known by the suit of their first card.
    std::array<int, 4> bySuit{};
    for (auto& f : gs.suitPile)
        if (f->count() > 0) bySuit[static_cast<size_t>(f->firstCard()->suit)] = f->count();
    for (int f : bySuit) out += " " + std::to_string(f);
    return out;
}

struct Expected {
    int score = 0, moves = 0;
    int toFoundation = 0, wasteToTableau = 0, tableauToTableau = 0, turnedOver = 0, recycles = 0, draws = 0, undos = 0, clamped = 0;
};

// Score and moves of a line by the scoring table alone: +10 to a foundation,
// +5 waste to tableau, +5 per card turned over, -100 per recycle in draw one,
// 0 tableau to tableau; every change clamped at 0. Every move, draw, recycle
// and undo counts one; an undo takes back the points of the move it reverses.
Expected tally(const std::vector<Move>& line, int drawCount) {
    Expected e;
    int lastPoints = 0;
    auto change = [&](int d) {
        if (e.score + d < 0) ++e.clamped;
        e.score = std::max(0, e.score + d);
    };
    for (const Move& m : line) {
        int points = 0;
        switch (m.kind) {
        case Move::Draw: ++e.draws; break;
        case Move::Recycle:
            ++e.recycles;
            if (drawCount == 1) change(-100);
            break;
        case Move::WasteToFoundation: points = 10; ++e.toFoundation; break;
        case Move::TableauToFoundation: points = 10; ++e.toFoundation; break;
        case Move::WasteToTableau: points = 5; ++e.wasteToTableau; break;
        case Move::TableauToTableau: ++e.tableauToTableau; break;
        case Move::Undo:
            ++e.undos;
            change(-lastPoints);
            break;
        }
        if (m.reveals) {
            points += 5;
            ++e.turnedOver;
        }
        if (m.kind != Move::Undo && m.kind != Move::Recycle && m.kind != Move::Draw) change(points);
        lastPoints = points;
        ++e.moves;
    }
    return e;
}

} // namespace

using FullGameTest = LinePlayerTest;

// Seed 0 in draw one, played to the win by pointer gestures only: a line from
// the solver, one move of it undone and made again, the completion question
// answered by hand.
TEST_F(FullGameTest, KnownSeedPlayedToAWin) {
    play(0);
    ASSERT_EQ(gs->cardsToDraw, 1);
    ksolve::State model;
    for (Card* c : gs->deckPile->cards) model.stock.push_back(id(c));
    for (size_t i = 0; i < 7; ++i) {
        for (Card* c : T(i).cards) model.tab[i].push_back(id(c));
        model.down[i] = static_cast<int>(i);
    }
    ASSERT_EQ(describe(model), describe(*gs));

    std::vector<Move> line;
    ksolve::Solver solver(1, 100000);
    ASSERT_TRUE(solver.solve(model, line));

    // Undo the first move that turned a card over and make it again.
    auto undone = std::find_if(line.begin(), line.end(), [](const Move& m) { return m.kind == Move::TableauToFoundation && m.reveals; });
    ASSERT_NE(undone, line.end());
    Move again = *undone;
    line.insert(undone + 1, {Move{Move::Undo}, again});

    int asked = 0;
    ksolve::State before = model;
    for (size_t n = 0; n < line.size(); ++n) {
        Move& m = line[n];
        SCOPED_TRACE("move " + std::to_string(n));
        playMove(m);
        if (m.kind == Move::Undo) {
            model = before;
        } else {
            before = model;
            model.apply(m, 1);
        }
        if (gs->autoCompleteDialog->active) {
            ++asked;
            gs->autoCompleteDialog->find("ManualButton")->button->click();
        }
        ASSERT_EQ(describe(*gs), describe(model));
        ASSERT_TRUE(heldNothing());
        ASSERT_TRUE(gs->tableIsConsistent());
    }
    settle();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(gs->isGameWon);
    for (auto& f : gs->suitPile) EXPECT_EQ(f->count(), 13);

    Expected e = tally(line, 1);
    // The line, as counted from its moves: 52 cards to the foundations (one of
    // them twice, around the undo), 21 cards turned over (one twice), 13 waste
    // cards to the tableau, one recycle in draw one, no clamp on the way.
    EXPECT_EQ(e.toFoundation, 53);
    EXPECT_EQ(e.turnedOver, 22);
    EXPECT_EQ(e.wasteToTableau, 13);
    EXPECT_EQ(e.recycles, 1);
    EXPECT_EQ(e.undos, 1);
    EXPECT_EQ(e.clamped, 0);
    // 53 x 10 + 22 x 5 + 13 x 5 - 100 - (10 + 5) = 590
    EXPECT_EQ(e.score, 590);
    // 38 draws + 1 recycle + 53 + 13 + 26 tableau to tableau + 1 undo = 132
    EXPECT_EQ(e.draws, 38);
    EXPECT_EQ(e.tableauToTableau, 26);
    EXPECT_EQ(e.moves, 132);
    EXPECT_EQ(gs->score, e.score);
    EXPECT_EQ(gs->moves, e.moves);
    // Every action is one saved move.
    EXPECT_EQ(gs->saveRestore->items.size(), line.size());
}
