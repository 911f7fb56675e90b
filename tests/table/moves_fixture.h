#pragma once
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "table/drag_card.h"
#include "table/undo_move.h"
#include "table_fixture.h"

// A table to play on with the pointer: a dealt game with its animations
// settled, the map hidden, and helpers that lay out exact positions.
class MovesTest : public TableTest {
protected:
    void play(int seed = 1) {
        start();
        cs->shown = false;
        gs->resetGame(seed, true);
        settle(120);
    }

    // "Ah", "Td", "Kc"; the suit letters are d h s c.
    Card* card(const std::string& n) {
        static const std::string ranks = "A23456789TJQK", suits = "dhsc";
        size_t r = ranks.find(n[0]), s = suits.find(n[1]);
        EXPECT_TRUE(r != std::string::npos && s != std::string::npos) << n;
        return gs->cardList[s * 13 + r];
    }

    // Every card into the stock, face down, in creation order.
    void clearTable() {
        settle(60); // the last move's glides, punches and timers end first
        for (Pile* p : gs->allPiles()) p->Clear();
        for (Card* c : gs->cardList) {
            c->setVisible(false);
            gs->deckPile->addCard(c);
        }
    }

    // Puts the listed cards on top of a pile, in order: "(9d)" lies face down.
    void put(Pile* p, const std::string& list) {
        std::istringstream in(list);
        std::string w;
        while (in >> w) {
            bool down = w.front() == '(';
            Card* c = card(down ? w.substr(1, 2) : w);
            if (c->pile) c->pile->removeCard(c);
            c->setVisible(!down);
            p->addCard(c);
        }
    }
    // Foundation j holds the suit from the ace up to `top` (0 = empty).
    void fill(size_t j, char suit, int top) {
        static const std::string ranks = "A23456789TJQK";
        for (int r = 0; r < top; ++r) put(gs->suitPile[j].get(), std::string{ranks[static_cast<size_t>(r)], suit});
    }
    // The arranged table laid out at once, as if it had been played to.
    void lay() {
        gs->updateCards(true);
        ASSERT_TRUE(gs->tableIsConsistent());
        engine->step();
    }

    // A case's table: every card back in the stock, the case's cards put
    // out and laid, no move counted yet.
    void layCase(const std::function<void()>& arrange) {
        clearTable();
        arrange();
        lay();
        gs->moves = 0;
    }

    void settle(int frames = 30) { engine->steps(frames); }

    pileTable& T(size_t i) { return *gs->tablePile[i]; }
    pileSuit& F(size_t j) { return *gs->suitPile[j]; }

    // Where a card can be pressed: its visible strip when others cover it.
    plat::Vec3 grab(Card* c) {
        plat::Vec3 p = c->position();
        if (gs->isTablePile(c->pile) && c != c->pile->lastCard()) p.y += c->frontVisible ? 27 : 32;
        return p;
    }
    // Where a drop lands on a pile: its top card, or its own place.
    plat::Vec3 dropOn(Pile& p) { return p.lastCard() ? p.lastCard()->position() : p.position(); }

    void tap(Card* c) {
        engine->tapWorld(grab(c));
        settle();
    }
    void tapAt(plat::Vec3 w) {
        engine->tapWorld(w);
        settle();
    }
    void drag(Card* c, plat::Vec3 to) {
        engine->dragWorld(grab(c), to);
        settle();
    }
    void tapStock() { tapAt(gs->deckPile->position()); }

    std::string names(const Pile& p) {
        std::string out;
        for (Card* c : p.cards) out += (out.empty() ? "" : " ") + c->notation();
        return out;
    }
    bool heldNothing() { return DragCard::dragPile->count() == 0 && DragCard::dragPile->sourcePile == nullptr; }
    UndoMove& lastRecord() { return *UndoMove::undoList.back(); }
};
