// The hint: which cards can move, shown as pulses three seconds apart.
#include <algorithm>

#include "platform/log.h"
#include "table/game_script.h"

namespace {
constexpr float kHintInterval = 3;
const plat::Vec3 kHintPunch{15.5f, -10.5f, 0};
constexpr float kHintPunchTime = 0.75f;
} // namespace

void GameScript::resetHint() {
    hintTimer = 10000;
    hintCount = 0;
    hintList.reset();
    hintCard = nullptr;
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
        return;
    }
    // Shown out (or nothing to show): the list stays until the next move.
    if (hintList) return;

    hintCount = maxHintCount;
    hintList.emplace();
    hintList->reserve(16); // at most the waste top and two per column
    Card* waste = wastePile->lastCard();
    if (!checkCardForSuitHint(waste)) checkCardForTableHint(waste);
    for (size_t i = tablePile.size(); i-- > 0;) {
        pileTable& t = *tablePile[i];
        Card* lowest = t.firstVisibleCard();
        // A king that already has a column to itself has nowhere better to go.
        if (lowest && (lowest->rank != Card::Rank::King || lowest != t.firstCard())) checkCardForTableHint(lowest);
    }
    for (size_t i = tablePile.size(); i-- > 0;) checkCardForSuitHint(tablePile[i]->lastCard());

    if (!hintList->empty()) {
        hintCard = hintList->front();
        return;
    }
    hintCard = deckPile->lastCard();
    if (hintCard) {
        hintList->push_back(hintCard);
    } else if (!autoplay) {
        // Nothing to play and nothing to draw: the empty stock place pulses once.
        Pile* stock = deckPile.get();
        engine.tweens.punch(stock->gameobject, plat::Channel::Scale, kHintPunch, kHintPunchTime, 10, 1)->onComplete([stock] { stock->resetScale(); });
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
    bool unlocked = (hasUnlockedHints && hasUnlockedHints()) || (hasUnlimitedHintsUndos && hasUnlimitedHintsUndos());
    if (unlocked) {
        hintTimer = 0;
        hintCount = maxHintCount;
        analytics->logEvent("use_hint_unlimited");
        return;
    }
    // Spent before the search: a hint that finds nothing still costs one.
    if (!useHint || useHint()) {
        hintTimer = 0;
        hintCount = maxHintCount;
    } else {
        plat::Log::write("show buy more hints dialog");
    }
    if (updateTextForHintUndoButton) updateTextForHintUndoButton();
}

bool GameScript::kingNeedsColumn() const {
    Card* top = deckPile->lastCard();
    if (top && top->rank == Card::Rank::King) return true;
    for (auto& t : tablePile)
        for (size_t k = 1; k < t->cards.size(); ++k)
            if (t->cards[k]->frontVisible && t->cards[k]->rank == Card::Rank::King) return true;
    return false;
}
