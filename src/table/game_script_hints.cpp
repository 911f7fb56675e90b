// The hint: which cards can move, shown as pulses three seconds apart.
#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>

#include "platform/log.h"
#include "table/frame_marker.h"
#include "table/game_script.h"

namespace {
constexpr float kHintInterval = 3;
const plat::Vec3 kHintPunch{15.5f, -10.5f, 0};
constexpr float kHintPunchTime = 0.75f;

// Where a card can go, from the piles' tops: canPlaceCardInSuitPile and
// canPlaceCardInTablePile against every foundation and every column at once.
// Bit r of a mask: a card of rank r fits.
class PlaceTargets {
public:
    PlaceTargets(const std::array<std::unique_ptr<pileSuit>, 4>& suits, const std::array<std::unique_ptr<pileTable>, 7>& columns) {
        for (const auto& s : suits) {
            if (s->cards.empty()) emptySuit_ = true;
            else suitRanks_[suitIndex(s->cards.front()->suit)] |= bit(s->cards.back()->rankValue() + 1);
        }
        for (const auto& t : columns) {
            if (t->cards.empty()) {
                emptyColumn_ = true;
                continue;
            }
            const Card* top = t->cards.back();
            // The card of the other colour one rank lower.
            if (top->frontVisible) columnRanks_[top->isRed() ? 0 : 1] |= bit(top->rankValue() - 1);
        }
    }
    bool fitsSuit(const Card& c) const {
        return (emptySuit_ && c.rank == Card::Rank::One) || (suitRanks_[suitIndex(c.suit)] & bit(c.rankValue())) != 0;
    }
    bool fitsTable(const Card& c) const {
        return (emptyColumn_ && c.rank == Card::Rank::King) || (columnRanks_[c.isRed() ? 1 : 0] & bit(c.rankValue())) != 0;
    }

private:
    // Ranks run from 1 to 13, so a neighbour's rank is within 0 to 14.
    static uint32_t bit(int rank) { return 1u << rank; }
    static size_t suitIndex(Card::Suit s) { return static_cast<size_t>(s) & 7; }
    uint32_t suitRanks_[8] = {};
    uint32_t columnRanks_[2] = {}; // [0] black cards wanted, [1] red
    bool emptySuit_ = false, emptyColumn_ = false;
};
} // namespace

void GameScript::resetHint() {
    hintTimer = 10000;
    hintCount = 0;
    // The list's storage is kept for the next search (self-play searches
    // after every move and every undo).
    if (hintList) {
        hintListStorage_ = std::move(*hintList);
        hintList.reset();
    }
    hintCard = nullptr;
    smartHintTarget_ = nullptr;
    ++smartHintAsk_; // a smart hint still on its way is for the old position
    if (hintSourceMarker) hintSourceMarker->hide();
    if (hintTargetMarker) hintTargetMarker->hide();
}

Pile* GameScript::tapTarget(const Card* card) const {
    if (!card || !card->pile || !card->frontVisible) return nullptr;
    Pile* own = card->pile;
    // Only a pile's top card goes up, as the tap offers it.
    if (card == own->lastCard())
        for (auto& s : suitPile)
            if (s.get() != own && card->canPlaceCardInSuitPile(*s)) return s.get();
    for (auto& t : tablePile)
        if (t.get() != own && card->canPlaceCardInTablePile(*t)) return t.get();
    return nullptr;
}

Pile* GameScript::hintTarget() const {
    if (!hintCard || hintCard->pile == deckPile.get()) return nullptr;
    return smartHintTarget_ ? smartHintTarget_ : tapTarget(hintCard);
}

void GameScript::pulseStockPlace() {
    Pile* stock = deckPile.get();
    engine.tweens.punch(stock->gameobject, plat::Channel::Scale, kHintPunch, kHintPunchTime, 10, 1)->onComplete([stock] { stock->resetScale(); });
}

// The first candidate outlined with the pile a tap sends it to (the stock
// alone when it is the card to play), shown fully and then faded out.
void GameScript::markHint() {
    if (!hintCard || !hintCard->pile) return;
    if (!hintSourceMarker) {
        hintSourceMarker = std::make_unique<FrameMarker>(engine, "HintSource", plat::Color{1, 0.85f, 0.2f, 1});
        hintTargetMarker = std::make_unique<FrameMarker>(engine, "HintTarget", plat::Color{0.35f, 1, 0.45f, 1});
    }
    Pile* from = hintCard->pile;
    hintSourceMarker->around(*from, from == deckPile.get() ? nullptr : hintCard);
    hintSourceMarker->fadeOut(hintMarkSeconds * 0.6f, hintMarkSeconds * 0.4f);
    Pile* to = hintTarget();
    if (to) {
        hintTargetMarker->around(*to, to->lastCard());
        hintTargetMarker->fadeOut(hintMarkSeconds * 0.6f, hintMarkSeconds * 0.4f);
    } else {
        hintTargetMarker->hide();
    }
}

bool GameScript::checkCardForSuitHint(Card* card) {
    if (!card || !hintList || std::find(hintList->begin(), hintList->end(), card) != hintList->end()) return false;
    for (auto& s : suitPile)
        if (card->canPlaceCardInSuitPile(*s)) {
            hintList->push_back(card);
            return true;
        }
    return false;
}

bool GameScript::checkCardForTableHint(Card* card) {
    if (!card || !hintList || std::find(hintList->begin(), hintList->end(), card) != hintList->end()) return false;
    for (auto& t : tablePile)
        if (card->canPlaceCardInTablePile(*t)) {
            hintList->push_back(card);
            return true;
        }
    return false;
}

void GameScript::showHint() {
    if (hintCard && hintCount > 0) {
        hintTimer = kHintInterval;
        --hintCount;
        if (autoplay) return;
        for (Card* c : *hintList)
            engine.tweens.punch(c->gameobject, plat::Channel::Scale, kHintPunch, kHintPunchTime, 10, 1)->onComplete([c] { c->resetScale(); });
        markHint();
        return;
    }
    // Shown out (or nothing to show): the list stays until the next move.
    if (hintList) return;
    ++smartHintAsk_; // a smart hint answering later changes nothing now

    hintCount = maxHintCount;
    hintList.emplace(std::move(hintListStorage_));
    hintList->clear();
    hintList->reserve(16); // at most the waste top and two per column
    // The same checks as checkCardForSuitHint and checkCardForTableHint,
    // against every pile's top summed up once: self-play searches after
    // every move and every undo.
    const PlaceTargets targets(suitPile, tablePile);
    auto listed = [this](const Card* c) { return std::find(hintList->begin(), hintList->end(), c) != hintList->end(); };
    Card* waste = wastePile->lastCard();
    if (waste && (targets.fitsSuit(*waste) || targets.fitsTable(*waste))) hintList->push_back(waste);
    for (size_t i = tablePile.size(); i-- > 0;) {
        pileTable& t = *tablePile[i];
        Card* lowest = t.firstVisibleCard();
        // A king that already has a column to itself has nowhere better to go.
        if (lowest && (lowest->rank != Card::Rank::King || lowest != t.firstCard()) && targets.fitsTable(*lowest) && !listed(lowest))
            hintList->push_back(lowest);
    }
    for (size_t i = tablePile.size(); i-- > 0;) {
        Card* top = tablePile[i]->lastCard();
        if (top && targets.fitsSuit(*top) && !listed(top)) hintList->push_back(top);
    }

    if (!hintList->empty()) {
        hintCard = hintList->front();
        return;
    }
    hintCard = deckPile->lastCard();
    if (hintCard) {
        hintList->push_back(hintCard);
    } else if (!autoplay) {
        // Nothing to play and nothing to draw: the empty stock place pulses once.
        pulseStockPlace();
    }
}

void GameScript::giveHint() {
    if (gameState == GameState::overlaid) return;
    if (cs && cs->isShown()) {
        plat::Log::write("not going to use hint cal");
        return;
    }
    // Still pulsing: asking again spends nothing.
    if (hintCount != 0) return;
    bool unlocked = (hooks.hasUnlockedHints && hooks.hasUnlockedHints()) || (hooks.hasUnlimitedHintsUndos && hooks.hasUnlimitedHintsUndos());
    if (unlocked) {
        hintTimer = 0;
        hintCount = maxHintCount;
        askSmartHint();
        analytics->logEvent("use_hint_unlimited");
        return;
    }
    // Spent before the search: a hint that finds nothing still costs one.
    if (!hooks.useHint || hooks.useHint()) {
        hintTimer = 0;
        hintCount = maxHintCount;
        askSmartHint();
    } else {
        plat::Log::write("show buy more hints dialog");
    }
    if (hooks.updateTextForHintUndoButton) hooks.updateTextForHintUndoButton();
}

bool GameScript::kingNeedsColumn() const {
    Card* top = deckPile->lastCard();
    if (top && top->rank == Card::Rank::King) return true;
    for (auto& t : tablePile)
        for (size_t k = 1; k < t->cards.size(); ++k)
            if (t->cards[k]->frontVisible && t->cards[k]->rank == Card::Rank::King) return true;
    return false;
}
