/*
 * Keeps the ordered card lists of a card table and turns them into card positions. Adding or
 * removing cards asks the game script for an update; the drawDeck methods then place cards outward
 * from the pile's own position. A dragged run travels in a pileDrag, which starts the glide to the
 * destination before handing the cards over. Layout also raises flags on the game script about
 * face-down cards and cards off the foundations; it only raises them, so they must be lowered
 * before a layout pass.
 */
#include "table/pile.h"

#include <algorithm>

#include "platform/log.h"
#include "platform/random.h"
#include "table/drag_card.h"
#include "table/game_script.h"

using plat::Vec3;

Pile::Pile(GameScript* gs, const std::string& name, Vec3 position) : gs_(gs) {
    gameobject = gs->instantiate("Prefabs/Pile", name);
    gameobject->position = position;
    setTexture(name == "PileDraw" ? "Textures/card_placeholder_restart" : "Textures/card_placeholder");
}

void Pile::setTexture(const std::string& t) {
    texture = t;
    if (gameobject->sprite) gameobject->sprite->texture = t;
}

// The table lays its cards out again on the next frame.
void Pile::changed() {
    if (gs_) gs_->fireUpdate();
}

// The card's previous pile is not touched, so the caller must take the card out of it first or
// both lists will hold it.
void Pile::addCard(Card* card) {
    cards.push_back(card);
    card->pile = this;
    changed();
}

void Pile::addCards(const std::vector<Card*>& addList) {
    for (Card* c : addList) addCard(c);
}

Card* Pile::getCard() {
    if (cards.empty()) return nullptr;
    Card* c = cards.back();
    cards.pop_back();
    changed();
    return c;
}

// Takes index 0, the opposite end from getCard, so every remaining card shifts down one index.
Card* Pile::getTopCard() {
    if (cards.empty()) return nullptr;
    Card* c = cards.front();
    cards.erase(cards.begin());
    changed();
    return c;
}

Card* Pile::peekTopCard() const { return cards.empty() ? nullptr : cards.front(); }

void Pile::removeCard(Card* card) {
    auto it = std::find(cards.begin(), cards.end(), card);
    if (it != cards.end()) {
        cards.erase(it);
        changed();
    }
}

void Pile::removeCards() {
    if (cards.empty()) return;
    cards.clear();
    changed();
}

// From A, B, C, D, removing at C returns C, D in that order and leaves A, B. A card not in this
// pile gives an empty result and no change. The returned cards still point to this pile until they
// are added to another.
std::vector<Card*> Pile::removeToEnd(Card* card) {
    auto it = std::find(cards.begin(), cards.end(), card);
    std::vector<Card*> out(it, cards.end());
    cards.erase(it, cards.end());
    if (!out.empty()) changed();
    return out;
}

// Scans from index 0, so in a fanned column this is the deepest face-up card, not the top one.
Card* Pile::firstVisibleCard() const {
    for (Card* c : cards)
        if (c->frontVisible) return c;
    return nullptr;
}

Card* Pile::firstVisibleCardWithRank(Card::Rank rank) const {
    for (Card* c : cards)
        if (c->frontVisible && c->rank == rank) return c;
    return nullptr;
}

void Pile::resetScale() { gameobject->scale = {48, 72, 0.8275736f}; }

void Pile::logInfo(const std::string& prompt) const { plat::Log::write(prompt + getPileName()); }

void Pile::placeCard(Card* c, Vec3 p, bool forcePosition) {
    // Moving a gliding card here would make it jump, so it keeps its place unless the caller
    // forces the layout.
    if (!c->isAnimating || forcePosition) {
        c->gameobject->position = p;
        c->gameobject->rotation = {0, 0, 0};
    }
}

// Foundations: stacked in place, each card a little nearer the viewer.
void Pile::drawDeck(bool forcePosition) {
    Vec3 base = position();
    float z = base.z;
    for (Card* c : cards) {
        z += pileTable::pileZStep;
        placeCard(c, {base.x, base.y, z}, forcePosition);
        if (!c->frontVisible) gs_->hasFacedownCard = true;
    }
}

void Pile::fanDown(bool forcePosition, bool markFaceDown) {
    Vec3 base = position();
    float y = base.y, z = base.z;
    for (Card* c : cards) {
        z += pileTable::pileZStep;
        placeCard(c, {base.x, y, z}, forcePosition);
        // The step depends on the card just placed and positions the next one: two face-down cards
        // and then two face-up ones lie at 0, -8, -16 and -34 from the base.
        y += c->frontVisible ? pileTable::pileYStepVisible : pileTable::pileYStepInvisible;
        if (markFaceDown && !c->frontVisible) gs_->hasFacedownCard = true;
    }
}

void pileTable::drawDeck(bool forcePosition) {
    if (!cards.empty()) gs_->hasTablePileCard = true;
    fanDown(forcePosition, true);
}

pileDeck::pileDeck(GameScript* gs, const std::string& name, Vec3 position) : Pile(gs, name, position) {
    turnDeck = gameobject->addBehaviour<TurnDeck>(gs);
}

void pileDeck::drawDeck(bool forcePosition) {
    Pile::drawDeck(forcePosition);
    if (!cards.empty()) {
        gs_->hasFacedownCard = true;
        gs_->hasTablePileCard = true;
    }
}

void pileDeck::shuffle(int seed) {
    auto& rng = plat::Random::global();
    // Seeding makes the order repeatable for the same seed and starting order, but it also
    // restarts the global generator for its other users. Changing the number of draws or swaps
    // changes the deal that a seed gives.
    rng.seed(seed);
    int n = count();
    for (int k = 0; k < 200; ++k) {
        int i = rng.range(0, n);
        int j = rng.range(0, n);
        std::swap(cards[static_cast<size_t>(i)], cards[static_cast<size_t>(j)]);
    }
}

pileWaste::pileWaste(GameScript* gs, const std::string& name, Vec3 position) : Pile(gs, name, position), gameScript(gs) {
    setTexture("Textures/frame_inset_blank");
}

void pileWaste::drawDeck(bool forcePosition) {
    int n = count();
    pileDrag* drag = DragCard::dragPile;
    bool holdsOurCard = drag && drag->count() > 0 && drag->sourcePile == this;
    // Cards up to this index share the leftmost place. With five cards, first is 2, so the last
    // three lie at -40, -20 and 0 from the base. When the top one is dragged off, four remain and
    // first is still 2, so the others stay where they were instead of spreading out.
    int first = std::max(0, holdsOurCard ? n - 2 : n - 3);
    Vec3 base = position();
    for (int i = 0; i < n; ++i) {
        Card* c = cards[static_cast<size_t>(i)];
        c->pileXOffset = i > first ? pileTable::pileXStepVisible * static_cast<float>(i - first) : 0;
        placeCard(c, {base.x - 2 * pileTable::pileXStepVisible + c->pileXOffset, base.y,
                      base.z + static_cast<float>(i + 1) * 2 * pileTable::pileZStep}, forcePosition);
    }
    if (n > 0) gs_->hasTablePileCard = true;
    if (n > 1 || (n == 1 && !cards[0]->frontVisible)) gs_->hasFacedownCard = true;
}

pileSuit::pileSuit(GameScript* gs, const std::string& name, Vec3 position, Card::Suit s) : Pile(gs, name, position), suit(s) {
    setTexture(std::string("Textures/") + "frame_inset");
}

pileDrag::pileDrag(GameScript* gs, const std::string& name, Vec3 position) : Pile(gs, name, position) {
    if (gameobject->sprite) gameobject->sprite->visible = false;
    gameobject->hitArea.reset();
}

void pileDrag::addCard(Card* card) {
    // Only the first card of a run records its position; later cards must not overwrite it.
    if (!hasOriginalCardPosition) {
        originalCardPosition = card->gameobject->position;
        hasOriginalCardPosition = true;
    }
    Pile::addCard(card);
}

void pileDrag::addCards(const std::vector<Card*>& addList) {
    for (Card* c : addList) addCard(c);
}

void pileDrag::removeCards() {
    Pile::removeCards();
    hasOriginalCardPosition = false;
    sourcePile = nullptr;
    gameobject->position = {0, -5, 0};
}

void pileDrag::offset(Vec3 o) {
    for (Card* c : cards) c->gameobject->position += o;
}

void pileDrag::drawDeck(bool forcePosition) {
    if (!cards.empty()) {
        gs_->hasFacedownCard = true;
        gs_->hasTablePileCard = true;
    }
    fanDown(forcePosition, false);
}

void pileDrag::transferPile(Pile* destinationPile) {
    // The target is read before the cards are added, since afterwards lastCard would be one of the
    // moved cards. Likewise removeCards comes last, because the glide and the handover both read
    // this pile's list.
    Card* top = destinationPile->lastCard();
    Vec3 anchor = top ? top->gameobject->position : destinationPile->position();
    animateTo({anchor.x, anchor.y, anchor.z - 24}, 0.3f, top != nullptr);
    if (!gs_->isInAutocomplete && gs_->gameState == GameScript::GameState::playing) gs_->playSoundEffect("slide", false, 0.25f);
    destinationPile->addCards(cards);
    removeCards();
}

// Each card of the run starts just in front of the one below it and glides
// to its place, the places `step` apart from `firstTarget`.
void Pile::glideRun(Vec3 firstTarget, Vec3 step, float time, bool untappable) {
    if (cards.empty()) return;
    Vec3 target = firstTarget;
    // Read before the loop, which overwrites the first card's position.
    Vec3 start = cards.front()->gameobject->position + Vec3{0, 0, 2 * pileTable::pileZStep};
    for (Card* c : cards) {
        c->gameobject->position = start;
        // Taps come back slightly before the glide ends: a 0.3 glide passes 0.2.
        if (untappable) c->makeUntappable(time - 0.1f);
        c->animateTo(target, time, 0);
        target += step;
        start += step;
    }
}

namespace {
const Vec3 kFanStep{0, pileTable::pileYStepVisible, 2 * pileTable::pileZStep};
const Vec3 kFlatStep{0, 0, 2 * pileTable::pileZStep};
} // namespace

void Pile::animateTo(Vec3 position, float time, bool addInitialOffset) {
    // With the offset, position is that of a card to be covered: from y 100 the run lands at 82,
    // 64 and so on. Without it the first card lands at 100 itself.
    glideRun(position + (addInitialOffset ? kFanStep : kFlatStep), kFanStep, time, true);
}

void Pile::animateToFaceDown(Vec3 position, float time) {
    // The first card clears a face-down card by the smaller step, so from y 100 the run lands at
    // 92, then 74.
    glideRun(position + Vec3{0, pileTable::pileYStepInvisible, pileTable::pileZStep}, kFanStep, time, false);
}

void Pile::animateCardsTo(Vec3 position, float time) { glideRun(position + kFlatStep, kFlatStep, time, false); }
