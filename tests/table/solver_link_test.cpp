// The table and the solver: the piles as a position and back, a saved game
// as a position, and winning lines played on the table.
#include <fstream>
#include <string>
#include <vector>

#include "klondike_solver.h"
#include "moves_fixture.h"
#include "platform/files.h"
#include "platform/random.h"
#include "solver/solver.h"
#include "table/solver_link.h"

namespace {

std::string describe(const solver::Position& p) {
    std::string out;
    for (int i = 0; i < solver::kColumns; ++i) {
        for (int k = 0; k < p.length[i]; ++k) {
            std::string c = solver::cardText(p.column[i][k]);
            out += (k < p.down[i] ? "(" + c + ")" : c) + " ";
        }
        out += "| ";
    }
    out += "waste";
    for (int k = 0; k < p.waste; ++k) out += " " + solver::cardText(p.talon[k]);
    out += " | stock";
    for (int k = p.waste; k < p.talonSize; ++k) out += " " + solver::cardText(p.talon[k]);
    out += " | found";
    for (int f : p.foundation) out += " " + std::to_string(f);
    return out + " | draw " + std::to_string(p.drawCount);
}

solver::Card idOf(const Card* c) { return solver::cardOf(static_cast<int>(c->suit), c->rankValue()); }

class SolverLinkTest : public MovesTest {
protected:
    void deal(int seed, int draw) {
        engine->settings().setInt("isDraw3", draw == 3 ? 1 : 0);
        if (!gs->deckPile) {
            play(seed);
        } else {
            gs->resetGame(seed, true);
            settle(2);
        }
    }
    solver::Position now() {
        std::string why;
        auto p = solverlink::positionOf(*gs, &why);
        EXPECT_TRUE(p) << why;
        return p ? *p : solver::Position{};
    }
    solver::Result solve(const solver::Position& p, uint64_t nodes) {
        solver::Budget b;
        b.nodes = nodes;
        return solver::Solver().solve(p, b);
    }
    // One step as a player makes it: taps for the stock and for cards that
    // go up, drags for the rest.
    void playByPointer(const solver::Step& s) {
        using solver::Step;
        if (s.kind != Step::Play) return tapStock();
        Card* c = gs->cardList[s.card];
        if (s.toPlace == Step::Foundation) return tap(c);
        drag(c, dropOn(T(s.to)));
    }
};

// The deal a seed gives, computed without the table (as the winnable-deal
// draw does off the main thread), is the one the table lays, in both draw
// modes; computing it leaves the program's generator alone.
TEST_F(SolverLinkTest, ASeedsDealIsKnownWithoutDealingIt) {
    for (int draw : {1, 3})
        for (int seed : {0, 7, 1234, 199999, -5}) {
            deal(seed, draw);
            plat::Random before = plat::Random::global();
            solver::Position p = solverlink::dealOf(seed, draw);
            EXPECT_EQ(plat::Random::global().next(), before.next());
            EXPECT_EQ(describe(p), describe(now())) << "seed " << seed << ", draw " << draw;
            EXPECT_TRUE(p.valid());
        }
}

TEST_F(SolverLinkTest, ADealIsThePositionAndBack) {
    deal(7, 3);
    solver::Position p = now();
    EXPECT_EQ(p.drawCount, 3);
    for (size_t i = 0; i < 7; ++i) {
        ASSERT_EQ(p.length[i], i + 1);
        EXPECT_EQ(p.down[i], i);
        for (size_t k = 0; k <= i; ++k) EXPECT_EQ(p.column[i][k], idOf(T(i).cards[k]));
    }
    ASSERT_EQ(p.talonSize, 24);
    EXPECT_EQ(p.waste, 0);
    // The stock's top card is the next one drawn.
    EXPECT_EQ(p.talon[0], idOf(gs->deckPile->lastCard()));
    EXPECT_EQ(p.talon[23], idOf(gs->deckPile->firstCard()));

    // Back onto a cleared table: the same piles, face for face.
    std::vector<std::string> piles;
    for (Pile* pile : gs->allPiles()) piles.push_back(names(*pile));
    clearTable();
    solverlink::setTable(*gs, p);
    lay();
    std::vector<std::string> again;
    for (Pile* pile : gs->allPiles()) again.push_back(names(*pile));
    EXPECT_EQ(again, piles);
    EXPECT_EQ(describe(now()), describe(p));
}

TEST_F(SolverLinkTest, MidGameTableSavedGameAndModelAgree) {
    deal(3, 3);
    solver::Position model = now();
    solver::Result r = solve(model, 200000);
    ASSERT_EQ(r.verdict, solver::Verdict::Winnable);
    ASSERT_GT(r.line.size(), 40u);
    // Half the line, step by step: the table's piles stay the model's.
    for (size_t i = 0; i < r.line.size() / 2; ++i) {
        SCOPED_TRACE("step " + std::to_string(i + 1) + " " + solver::stepText(r.line[i]));
        ASSERT_TRUE(solverlink::playStep(*gs, r.line[i]));
        ASSERT_TRUE(model.applyStep(r.line[i]));
        ASSERT_EQ(describe(now()), describe(model));
    }
    settle();
    // A foundation built in another pile than its suit's reads the same.
    ASSERT_EQ(describe(now()), describe(model));

    // The saved game of this table, replayed on a new one, is the same position.
    auto bytes = plat::Files::readBytes(SaveRestore::filePath());
    ASSERT_TRUE(bytes);
    makeWorld();
    gs->createPiles();
    gs->generateCards();
    std::string why;
    ASSERT_TRUE(solverlink::replaySavedGame(*gs, *bytes, &why)) << why;
    EXPECT_EQ(describe(now()), describe(model));

    // The rest of the line wins from there.
    for (size_t i = r.line.size() / 2; i < r.line.size(); ++i) ASSERT_TRUE(solverlink::playStep(*gs, r.line[i])) << i;
    engine->step();
    EXPECT_TRUE(gs->isGameWon);
}

// Every winning line the solver reports wins on the table; a deal it proves
// lost is not won by the test's own small solver either.
// The relaxed game proves a deal lost before any search: never one that
// self-play has won (the level map's seed list), while it does prove some
// of the first seeds lost, each also lost to the search without it.
TEST_F(SolverLinkTest, TheRelaxedGameNeverLosesAWonDeal) {
    std::ifstream in(std::string(SOL_TEST_DIR) + "/../resources/draw3wins");
    int won = 0;
    for (std::string line; won < 400 && std::getline(in, line); ++won) {
        int32_t seed = std::stoi(line.substr(0, line.find(',')));
        EXPECT_FALSE(solverlink::dealOf(seed, 3).hopeless()) << "seed " << seed;
    }
    ASSERT_EQ(won, 400);
    int proven = 0;
    for (int seed = 0; seed < 60; ++seed) {
        solver::Position p = solverlink::dealOf(seed, 3);
        if (!p.hopeless()) continue;
        ++proven;
        ksolve::State s;
        for (int i = 0; i < solver::kColumns; ++i) {
            s.tab[i].assign(p.column[i].begin(), p.column[i].begin() + p.length[i]);
            s.down[i] = p.down[i];
        }
        s.stock.assign(p.talon.rbegin() + (solver::kMaxTalon - p.talonSize), p.talon.rend()); // the next card drawn at the back
        std::vector<ksolve::Move> line;
        EXPECT_FALSE(ksolve::Solver(3, 50000).solve(s, line)) << "seed " << seed;
    }
    EXPECT_GT(proven, 0);
}

TEST_F(SolverLinkTest, WinningLinesWinOnTheTable) {
    int won = 0, lost = 0;
    for (int draw : {3, 1}) {
        for (int seed = 0; seed < 50; ++seed) {
            SCOPED_TRACE("draw " + std::to_string(draw) + " seed " + std::to_string(seed));
            deal(seed, draw);
            // Hundreds of saved-game writes would only slow this down; the
            // saved game has its own case above.
            gs->saveRestore.reset();
            solver::Position p = now();
            solver::Result r = solve(p, 100000);
            if (r.verdict == solver::Verdict::NotWinnable) {
                ++lost;
                ksolve::State s;
                for (auto it = gs->deckPile->cards.rbegin(); it != gs->deckPile->cards.rend(); ++it) s.stock.insert(s.stock.begin(), idOf(*it));
                for (size_t i = 0; i < 7; ++i) {
                    for (Card* c : T(i).cards) s.tab[i].push_back(idOf(c));
                    s.down[i] = static_cast<int>(i);
                }
                std::vector<ksolve::Move> line;
                EXPECT_FALSE(ksolve::Solver(draw, 50000).solve(s, line));
            }
            if (r.verdict != solver::Verdict::Winnable) continue;
            ++won;
            for (size_t i = 0; i < r.line.size(); ++i)
                ASSERT_TRUE(solverlink::playStep(*gs, r.line[i])) << "step " << i + 1 << " " << solver::stepText(r.line[i]);
            engine->step();
            EXPECT_TRUE(gs->isGameWon);
            EXPECT_EQ(static_cast<size_t>(gs->moves), r.line.size());
            // The win's own steps end before the next deal.
            settle(50);
        }
    }
    // Most deals are won with all cards known, and some are proven lost.
    EXPECT_GT(won, 60);
    EXPECT_GT(lost, 0);
}

TEST_F(SolverLinkTest, LinePlayedWithThePointerWins) {
    deal(5, 3);
    solver::Position model = now();
    solver::Result r = solve(model, 200000);
    ASSERT_EQ(r.verdict, solver::Verdict::Winnable);
    for (size_t i = 0; i < r.line.size(); ++i) {
        SCOPED_TRACE("step " + std::to_string(i + 1) + " " + solver::stepText(r.line[i]));
        playByPointer(r.line[i]);
        if (gs->autoCompleteDialog->active) gs->autoCompleteDialog->find("ManualButton")->button->click();
        ASSERT_TRUE(model.applyStep(r.line[i]));
        ASSERT_TRUE(heldNothing());
        ASSERT_EQ(describe(now()), describe(model));
    }
    settle();
    EXPECT_TRUE(gs->isGameWon);
}

TEST_F(SolverLinkTest, WhatIsNoPositionIsRefused) {
    deal(1, 1);
    std::string why;
    // Cards held under the finger.
    Card* top = T(6).lastCard();
    engine->pointerTo(engine->screenOf(grab(top)));
    engine->pointerDown();
    settle(2);
    ASSERT_FALSE(heldNothing());
    EXPECT_FALSE(solverlink::positionOf(*gs, &why));
    EXPECT_EQ(why, "cards are held");
    engine->pointerUp();
    settle();
    // Bytes that are no saved game leave the table as it was.
    std::string before = names(T(6));
    std::vector<uint8_t> junk{1, 2, 3, 4};
    EXPECT_FALSE(solverlink::replaySavedGame(*gs, junk, &why));
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(names(T(6)), before);
    // A step the table does not allow is refused.
    solver::Step s;
    s.kind = solver::Step::Play;
    s.fromPlace = solver::Step::Tableau;
    s.from = 0;
    s.card = idOf(T(0).lastCard());
    s.toPlace = solver::Step::Tableau;
    s.to = 0;
    s.count = 1;
    EXPECT_FALSE(solverlink::playStep(*gs, s));
}

} // namespace
