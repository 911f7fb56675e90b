/*
 * Takes back moves on the card table, newest first, from a history shared by the whole class. A
 * record is filled in, stored with add(), and can be amended while it is the newest.
 * GameScript::undo() checks the game state and the undo allowance, undoMove() pops the newest
 * record, and reverse() returns its cards, score and autoplay values. On the way reverse() fills
 * the tapped fields of SaveRestore, before undo() adds to saveRestore.
 */
#include "table/undo_move.h"

#include <algorithm>

#include "platform/log.h"
#include "table/drag_card.h"
#include "table/game_script.h"
#include "table/pile.h"
#include "table/save_restore.h"

using plat::Vec3;

std::vector<std::shared_ptr<UndoMove>> UndoMove::undoList;
int32_t UndoMove::nextAutoplayMove = 0;
int32_t UndoMove::nextAutoplayWrap = 0;

void UndoMove::reset() { undoList.clear(); }

// Stores a copy, so later setters on the caller's object no longer reach the history.
void UndoMove::add() { undoList.push_back(std::make_shared<UndoMove>(*this)); }

void UndoMove::updateScore(int32_t deltaScore) {
    // Points that arrive after add() join the newest record, so one undo takes back the sum: 5
    // stored plus 10 later makes reverse() pass -15.
    if (!undoList.empty()) undoList.back()->cardScore += deltaScore;
}

void UndoMove::updateAutoplayMove(int32_t m, int32_t w) {
    if (undoList.empty()) return;
    undoList.back()->autoplayMove = m;
    undoList.back()->autoplayWrap = w;
}

void UndoMove::setPile(const pileDrag& dragPile) {
    if (dragPile.sourcePile) {
        Card* top = dragPile.sourcePile->lastCard();
        // Captures the face of the source's last card at the moment of the call, or false for an
        // empty pile, so it has to run before the move turns that card. reverse() flips the card
        // when its face differs from this.
        nextSourceCardWasVisible = top && top->frontVisible;
        cards = dragPile.cards;
        oldPosition = dragPile.originalCardPosition;
        sourcePile = dragPile.sourcePile;
    } else {
        nextSourceCardWasVisible = false;
        sourcePile = nullptr;
    }
}

bool UndoMove::undoMove() {
    if (undoList.empty() || !GameScript::instance) return false;
    GameScript::instance->hasUndo = true;
    std::shared_ptr<UndoMove> record = undoList.back();
    undoList.pop_back();
    record->reverse();
    return true;
}

void UndoMove::reverse() {
    GameScript& gs = *GameScript::instance;
    const float zStep = pileTable::pileZStep;

    // A tableau card the move uncovered goes face down again.
    Card* sourceTop = sourcePile ? sourcePile->lastCard() : nullptr;
    // Has to come before the cards return, as lastCard() would then give a returned card instead
    // of the uncovered one.
    if (sourceTop && sourceTop->frontVisible != nextSourceCardWasVisible) sourceTop->flip(true, 0.1f, 0);
    int sourceCount = sourcePile ? sourcePile->count() : 0;

    Card* excluded = nullptr;
    if (cards && !cards->empty()) {
        Card* bottom = cards->front();
        if (bottom->gameobject->getBehaviour<DragCard>()) SaveRestore::tappedCard = bottom;
        std::vector<Card*> run = destinationPile ? destinationPile->removeToEnd(bottom) : std::vector<Card*>{};
        SaveRestore::tappedPile = sourcePile;
        sourcePile->addCards(run);
        Vec3 p = oldPosition;
        p.z -= 36;
        gs.playSoundEffect("slide", false, 0.25f);
        for (Card* c : run) {
            Vec3 at = c->position();
            // The flight depth is set at once, so the animation changes x and y alone. Each
            // further card of the run lands one visible y step and two z steps on.
            c->setPosition({at.x, at.y, p.z});
            c->animateTo(p, 0.3f, 0);
            p += Vec3{0, pileTable::pileYStepVisible, 2 * zStep};
            excluded = c;
        }
    } else if (nCardsToFlip > 0) {
        SaveRestore::tappedNCardsTurned = nCardsToFlip;
        gs.playSoundEffect("slide", false, 0.25f);
        Pile* stock = sourcePile;
        Pile* waste = destinationPile;
        // Read before any card goes back, so the drawn cards share one x and y. An empty stock has
        // no top card and gives the pile's own position.
        Card* stockTop = stock->lastCard();
        Vec3 anchor = stockTop ? stockTop->position() : stock->position();
        float z = -70;
        // The last card drawn goes back first, so the stock regains its order.
        for (int i = 0; i < nCardsToFlip; ++i) {
            Card* c = waste->getCard();
            if (!c) break;
            Vec3 at = c->position();
            c->setVisible(false);
            stock->addCard(c);
            c->setPosition({at.x, at.y, z});
            c->animateTo({anchor.x, anchor.y, z}, 0.2f, 0);
            z += zStep;
        }
    } else if (!destinationPile) {
        gs.playSoundEffect("slide", false, 0.25f);
        SaveRestore::tappedNCardsTurned = -1;
        gs.unturnDeck();
    }

    gs.animateWastePile(true, excluded);
    if (cardScore != 0) gs.alterScore(-cardScore);

    // Moves that counted nothing undo for nothing: an ace between
    // foundations, a lone king between empty columns.
    bool bothSuit = gs.isSuitPile(sourcePile) && gs.isSuitPile(destinationPile);
    // Neither count includes the moved cards: the source was counted before they returned, the
    // destination is counted after they left. Zero on both sides means the king went from one
    // empty column to another.
    bool loneKing = gs.isTablePile(sourcePile) && gs.isTablePile(destinationPile) && sourceCount == 0 &&
                    destinationPile->count() == 0;
    if (!bothSuit && !loneKing) gs.alterMoves(1);

    SaveRestore::tappedIsUndo = true;
    SaveRestore::tappedScore = gs.score;
    SaveRestore::tappedTime = gs.actualTime;
    gs.resetHint();
    nextAutoplayMove = autoplayMove;
    nextAutoplayWrap = autoplayWrap;
}

void GameScript::undo() {
    if (gameState == GameState::overlaid) return;
    if (cs && cs->isShown()) {
        plat::Log::write("not going to use undo cal");
        return;
    }
    bool unlocked = (hooks.hasUnlockedUndos && hooks.hasUnlockedUndos()) || (hooks.hasUnlimitedHintsUndos && hooks.hasUnlimitedHintsUndos());
    if (!unlocked && hooks.canUseUndo) {
        if (!hooks.canUseUndo()) {
            plat::Log::write("show buy more undos dialog");
        } else if (UndoMove::undoMove()) {
            // The allowance is charged after undoMove() succeeds, so an empty history costs
            // nothing.
            if (hooks.useUndo) hooks.useUndo();
            plat::Log::write("undo move happened");
        }
        if (hooks.updateTextForHintUndoButton) hooks.updateTextForHintUndoButton();
    } else if (UndoMove::undoMove()) {
        // Without an allowance attached undos are free, but not "unlimited".
        if (unlocked) analytics->logEvent("use_undo_unlimited");
        plat::Log::write("undo move happened");
    }
    // Written now rather than at the next release, which may be a move of
    // its own and would otherwise absorb the undo.
    if (saveRestore) saveRestore->add();
}
