/*
 * Translates between the table's piles and the solver's position, and feeds solver steps and saved
 * games into the replay code. Reading goes from the piles to a position, with every refusal giving
 * a reason, and laying out goes the other way through the card list. A step is first turned into a
 * saved-game item, applied by a throwaway SaveRestore, and then recorded in the running game's own
 * record through the static tapped fields. Those fields are shared with the ordinary move code, so
 * they are cleared before and after use.
 */
#include "table/solver_link.h"

#include <algorithm>
#include <array>
#include <exception>
#include <memory>

#include "platform/random.h"
#include "table/drag_card.h"
#include "table/game_script.h"
#include "table/pile.h"
#include "table/save_restore.h"

namespace solverlink {

namespace {

solver::Card idOf(const Card* c) { return solver::cardOf(static_cast<int>(c->suit), c->rankValue()); }

// The foundation pile of a suit: the one it was started on, else the
// first empty one (where a tapped ace goes).
Pile* foundationFor(GameScript& gs, int suit) {
    // Started foundations are searched before empty ones. With suit 2 begun on pile 3 and pile 0
    // empty, a single pass taking either would wrongly pick pile 0.
    for (auto& f : gs.suitPile)
        if (f->count() > 0 && static_cast<int>(f->firstCard()->suit) == suit) return f.get();
    for (auto& f : gs.suitPile)
        if (f->count() == 0) return f.get();
    return nullptr;
}

} // namespace

Pile* targetOf(GameScript& gs, const solver::Step& s) {
    // The card number is checked before suitOf uses it, and a draw or recycle leaves here because
    // it has no target pile.
    if (s.kind != solver::Step::Play || s.card >= solver::kCards) return nullptr;
    if (s.toPlace == solver::Step::Foundation) return foundationFor(gs, solver::suitOf(s.card));
    if (s.toPlace == solver::Step::Tableau && s.to < solver::kColumns) return gs.tablePile[s.to].get();
    return nullptr;
}

solver::Position dealOf(int32_t seed, int drawCount) {
    // The deck in the order the cards are made, shuffled as pileDeck::shuffle
    // does, dealt from its top as distributeCards does.
    std::array<solver::Card, solver::kCards> deck;
    for (int i = 0; i < solver::kCards; ++i) deck[static_cast<size_t>(i)] = static_cast<solver::Card>(i);
    plat::Random rng;
    rng.seed(seed);
    for (int k = 0; k < 200; ++k) {
        // Both numbers are drawn every round, i before j, even when they turn out equal. Skipping
        // or reordering a draw would shift all later ones and give another deal for the same seed.
        auto i = static_cast<size_t>(rng.range(0, solver::kCards));
        auto j = static_cast<size_t>(rng.range(0, solver::kCards));
        std::swap(deck[i], deck[j]);
    }
    solver::Position p;
    // Any count other than 1 is treated as draw three.
    p.drawCount = static_cast<uint8_t>(drawCount == 1 ? 1 : 3);
    size_t top = solver::kCards;
    for (size_t c = 0; c < solver::kColumns; ++c) {
        // Column c takes c + 1 cards in one go, bottom card first, and all but the last lie face
        // down. Column 2 gets three cards, with length 3 and down 2.
        for (size_t k = 0; k <= c; ++k) p.column[c][k] = deck[--top];
        p.length[c] = static_cast<uint8_t>(c + 1);
        p.down[c] = static_cast<uint8_t>(c);
    }
    // The stock's top card is drawn first.
    while (top > 0) p.talon[p.talonSize++] = deck[--top];
    return p;
}

std::optional<solver::Position> positionOf(const GameScript& gs, std::string* why) {
    auto fail = [why](const std::string& w) -> std::optional<solver::Position> {
        if (why) *why = w;
        return std::nullopt;
    };
    // Held cards have left their piles for dragPile, so a position read now would lack them.
    if (DragCard::dragPile && DragCard::dragPile->count() > 0) return fail("cards are held");
    solver::Position p;
    p.drawCount = static_cast<uint8_t>(gs.cardsToDraw == 1 ? 1 : 3);
    for (size_t i = 0; i < gs.tablePile.size(); ++i) {
        const auto& cards = gs.tablePile[i]->cards;
        // Must come before the inner loop, which writes into the column's fixed space without a
        // further bound check.
        if (cards.size() > solver::kMaxColumn) return fail(gs.tablePile[i]->getPileName() + " is too long");
        uint8_t down = 0;
        for (size_t k = 0; k < cards.size(); ++k) {
            p.column[i][k] = idOf(cards[k]);
            if (!cards[k]->frontVisible) {
                // down counts the face-down cards so far, so it equals k only while no face-up
                // card has been passed. For down, up, down the third card has k 2 but down 1, and
                // is refused.
                if (down != k) return fail(gs.tablePile[i]->getPileName() + " has a face-down card over a face-up one");
                ++down;
            }
        }
        p.length[i] = static_cast<uint8_t>(cards.size());
        p.down[i] = down;
    }
    const auto& waste = gs.wastePile->cards;
    const auto& stock = gs.deckPile->cards;
    // Keeps the talon writes below within their space.
    if (waste.size() + stock.size() > solver::kMaxTalon) return fail("stock and waste hold too many cards");
    uint8_t n = 0;
    // The talon is one list: the waste from bottom to top, then the stock from top to bottom. With
    // 3 waste cards, talon[2] is the waste's top and talon[3] the next card to draw.
    for (const Card* c : waste) p.talon[n++] = idOf(c);
    // The stock's top card is drawn first.
    for (auto it = stock.rbegin(); it != stock.rend(); ++it) p.talon[n++] = idOf(*it);
    p.talonSize = n;
    p.waste = static_cast<uint8_t>(waste.size());
    for (const auto& f : gs.suitPile) {
        if (f->count() == 0) continue;
        int suit = static_cast<int>(f->firstCard()->suit);
        // Card r must be rank r + 1 of the first card's suit, so the pile's height alone describes
        // it in the position.
        for (size_t r = 0; r < f->cards.size(); ++r)
            if (idOf(f->cards[r]) != solver::cardOf(suit, static_cast<int>(r) + 1)) return fail(f->getPileName() + " is not built up by suit");
        // Empty piles were skipped, so a non-zero height here means an earlier pile already
        // claimed this suit.
        if (p.foundation[static_cast<size_t>(suit)]) return fail("two foundations of one suit");
        p.foundation[static_cast<size_t>(suit)] = static_cast<uint8_t>(f->count());
    }
    std::string bad;
    if (!p.valid(&bad)) return fail(bad);
    return p;
}

void setTable(GameScript& gs, const solver::Position& p) {
    // Every pile is emptied before any card is placed, since a card may go to a different pile
    // from the one it lay on.
    for (Pile* pile : gs.allPiles()) pile->Clear();
    auto put = [&gs](Pile& pile, solver::Card c, bool up) {
        // The card list is indexed by the solver's card number, so its order must match that
        // numbering.
        Card* card = gs.cardList[c];
        card->setVisible(up);
        pile.addCard(card);
    };
    for (size_t i = 0; i < solver::kColumns; ++i)
        for (int k = 0; k < p.length[i]; ++k) put(*gs.tablePile[i], p.column[i][static_cast<size_t>(k)], k >= p.down[i]);
    for (int k = 0; k < p.waste; ++k) put(*gs.wastePile, p.talon[static_cast<size_t>(k)], true);
    // Laid from the end backwards so that talon[waste] goes on last and becomes the stock's top.
    // With 24 cards and 3 in the waste, indices run from 23 down to 3.
    for (int k = p.talonSize - 1; k >= p.waste; --k) put(*gs.deckPile, p.talon[static_cast<size_t>(k)], false);
    // Foundations go to the pile numbered as their suit, even if positionOf read them from another
    // one, so a round trip can change their places.
    for (int s = 0; s < 4; ++s)
        for (int r = 1; r <= p.foundation[static_cast<size_t>(s)]; ++r) put(*gs.suitPile[static_cast<size_t>(s)], solver::cardOf(s, r), true);
}

bool playStep(GameScript& gs, const solver::Step& s) {
    SaveRestoreItem item;
    item.score = gs.score;
    // Any move starts the clock, as a press does.
    item.time = std::max(0.0f, gs.actualTime);
    Card* card = nullptr;
    Pile* to = nullptr;
    if (s.kind == solver::Step::Draw) {
        if (gs.deckPile->count() == 0) return false;
        item.nCardsTurned = static_cast<uint8_t>(gs.cardsToDraw);
    } else if (s.kind == solver::Step::Recycle) {
        if (!gs.canRecycle()) return false;
        item.nCardsTurned = 255;
    } else {
        if (s.card >= solver::kCards) return false;
        card = gs.cardList[s.card];
        to = targetOf(gs, s);
        // A card already on the target must be refused here, because the final check only asks
        // which pile holds it and would report success without a move.
        if (!to || to == card->pile || !card->frontVisible) return false;
        // Packed the way apply unpacks it: suit 2, rank 12 gives 0x40 + 0x20 + 0x0C = 0x6C.
        item.card = static_cast<uint16_t>(0x40 | solver::suitOf(s.card) << 4 | solver::rankOf(s.card));
        item.pile = gs.pileCode(to);
    }
    // Taken before the step is applied, for the comparison at the end.
    size_t before = gs.wastePile->cards.size() + gs.deckPile->cards.size();
    Card* wasteTop = gs.wastePile->lastCard();
    SaveRestore::clearTapped();
    // A default-built record writes no file, and the draw flags apply sets on it vanish with it
    // instead of marking the real game's record.
    SaveRestore replay;
    replay.apply(item);
    // A draw records itself; a recycle and a card move are recorded as the
    // pointer's release records them.
    if (s.kind != solver::Step::Draw) {
        // add() keeps the low byte, so -1 is stored as 255, the recycle code. For a card move
        // tappedPile is not set here: if it is still null after apply, add() drops the record.
        if (s.kind == solver::Step::Recycle) SaveRestore::tappedNCardsTurned = -1;
        else SaveRestore::tappedCard = card;
        // Read after the step, so the item holds the resulting score.
        SaveRestore::tappedScore = gs.score;
        SaveRestore::tappedTime = gs.actualTime;
        if (gs.saveRestore) gs.saveRestore->add();
        SaveRestore::clearTapped();
    }
    // apply returns refused cards to their source, so the card's pile tells whether the move was
    // taken. A draw or recycle must keep the joint card count and change the waste's top card.
    if (card) return card->pile == to;
    return gs.wastePile->cards.size() + gs.deckPile->cards.size() == before && gs.wastePile->lastCard() != wasteTop;
}

bool replaySavedGame(GameScript& gs, std::span<const uint8_t> bytes, std::string* why) {
    try {
        // The bytes are decoded before the assignment, so a decoding error leaves the current
        // record in place.
        gs.saveRestore = std::make_shared<SaveRestore>(SaveRestore::fromRecord(nrbf::readSaveRestore(bytes)));
    } catch (const std::exception& e) {
        if (why) *why = e.what();
        return false;
    }
    // Outside the try block: only decoding errors become a false result.
    gs.saveRestore->apply();
    return true;
}

} // namespace solverlink
