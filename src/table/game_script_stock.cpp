/*
 * Moves cards between the stock (deckPile) and the waste, lays out the waste's fan and sets how
 * many cards a draw turns. A draw takes cards until the number is met or the stock runs out, then
 * records the move for undo and for saving. Once the stock is empty, recycleWaste sends the waste
 * back through turnDeck, and unturnDeck does the reverse; both loops end when getCard returns
 * null.
 */
#include <algorithm>

#include "platform/log.h"
#include "table/drag_card.h"
#include "table/game_script.h"
#include "table/undo_move.h"

using plat::Vec3;

void GameScript::drawCard(int nCards) {
    if (blockingDialogs[BuyGems] && blockingDialogs[BuyGems]->active) {
        plat::Log::write("cannot draw card");
        return;
    }
    if (cs && cs->isShown()) return;
    alterMoves(1);
    int turned = 0;
    for (int i = 0; i < nCards; ++i) {
        Card* c = deckPile->getCard();
        if (!c) break;
        c->setVisible(true);
        wastePile->addCard(c);
        isUpdateNeccessary = true;
        ++turned;
    }
    if (saveRestore && saveRestore->inPlayback) wastePile->drawDeck(true);
    playCardFlick();

    UndoMove record;
    record.setSource(deckPile.get(), false);
    record.setDestination(wastePile.get());
    // Undo needs the number really turned: with two cards left in a three-card draw this is 2,
    // while the saved move below keeps 3.
    record.setNCardsToFlip(turned);
    record.add();

    // The saved move keeps the number asked for, so a replay draws alike.
    SaveRestore::tappedPile = wastePile.get();
    SaveRestore::tappedNCardsTurned = nCards;
    SaveRestore::tappedScore = score;
    SaveRestore::tappedTime = actualTime;
    if (saveRestore) saveRestore->add();
    resetHint();
}

bool GameScript::canRecycle() const {
    // A drag with a source pile blocks recycling, so the piles do not turn over under a held card.
    bool held = DragCard::dragPile && DragCard::dragPile->sourcePile;
    // An empty waste has nothing to turn back; recycling it would only cost.
    return deckPile->count() == 0 && wastePile->count() > 0 && !held;
}

void GameScript::recycleWaste(bool startClock) {
    if (!canRecycle()) return;
    if (startClock && actualTime < 0) actualTime = 0;
    // The undo record is added while the waste still holds its cards, before the score and move
    // count change.
    UndoMove record;
    record.setSource(wastePile.get(), false);
    record.add();
    turnDeck();
    if (cardsToDraw == 1) alterScore(-100);
    alterMoves(1);
}

void TurnDeck::doMouseUp() { gameScript->recycleWaste(true); }

// The waste goes back face down; reversed, so the first card drawn comes first again.
void GameScript::turnDeck() {
    while (Card* c = wastePile->getCard()) {
        c->setVisible(false);
        deckPile->addCard(c);
    }
    resetHint();
    isUpdateNeccessary = true;
}

void GameScript::unturnDeck() {
    while (Card* c = deckPile->getCard()) {
        c->setVisible(true);
        wastePile->addCard(c);
    }
    resetHint();
    isUpdateNeccessary = true;
    // Gives back the 100 points recycleWaste charges in one-card draw.
    if (cardsToDraw == 1) alterScore(100);
}

void GameScript::animateWastePile(bool abortAnimations, Card* skipCard) {
    const float step = pileTable::pileXStepVisible, zStep = pileTable::pileZStep;
    int n = wastePile->count();
    // The last three cards fan out and the rest stay stacked at the left. With five cards first is
    // 2, so cards 0 to 2 sit at -2 steps, card 3 at -1 and card 4 at 0.
    int first = std::max(0, n - 3);
    Vec3 w = wastePile->position();
    float front = std::min(w.z + zStep * static_cast<float>(n + 1), deckPile->position().z + zStep * static_cast<float>(deckPile->count() + 1));
    float rest = w.z + zStep;
    int i = 0;
    // Nothing below changes the waste's list (a glide only starts a tween).
    for (Card* c : wastePile->cards) {
        // A skipped card advances neither i nor rest, so the cards after it close the gap.
        if (c == skipCard) continue;
        c->pileXOffset = -2 * step;
        if (i > first) c->pileXOffset += step * static_cast<float>(i - first);
        Vec3 target{w.x + c->pileXOffset, w.y, rest};
        if (!(c->position() == target)) {
            front += 2 * zStep;
            // The top card glides in front of all the others.
            target.z = i == n - 1 ? front + 20 * zStep : front;
            if (c->isAnimating && abortAnimations) {
                engine.tweens.killAll(c->gameobject.get(), false);
                c->isAnimating = false;
                c->setPosition(target);
            } else {
                Vec3 p = c->position();
                // The new depth is set before the glide starts, so the card is already in its
                // layer while it moves sideways.
                c->setPosition({p.x, p.y, target.z});
                c->animateTo(target, 0.3f, 0);
            }
        }
        rest += zStep;
        ++i;
    }
}

void GameScript::setCardsToDraw(int32_t amount) {
    if (!shouldUpdateSetCardsToDraw) return;
    plat::Log::write("set cards to draw: " + std::to_string(amount));
    changedSetCardsToDrawThisRound = true;
    engine.settings().setInt("isDraw3", amount > 1 ? 1 : 0);
    engine.settings().save();
    cardsToDraw = amount;
}

namespace {
void applyDrawToggle(GameScript& gs, const plat::SceneObject* draw1) {
    // A missing object or toggle counts as off and selects three-card draw.
    bool one = draw1 && draw1->toggle && draw1->toggle->isOn;
    gs.engine.settings().setInt("isDraw3", one ? 0 : 1);
    gs.cardsToDraw = one ? 1 : 3;
    gs.engine.settings().save();
}
} // namespace

void GameScript::setCardsToDrawOptionsScreen() { applyDrawToggle(*this, draw1Toggle); }

void GameScript::setCardsToDrawFromInitGameScreen() { applyDrawToggle(*this, startGameDraw1Toggle); }
