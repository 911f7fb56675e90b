/*
 * Turns mouse input on the card table into solitaire moves and keeps score, move count, undo
 * records and saved taps in step. handleGameClicks runs a per-frame state machine (Up, Down,
 * Drag), finds what lies under the pointer with getOverThings and passes each phase to a DragCard.
 * There doMouseDown lifts cards into the shared DragCard::dragPile, doMouseDrag moves that pile
 * and doMouseUp places the cards or gives them back. A set sourcePile on the drag pile marks a
 * gesture in progress, so the phases must run in that order; tapCard runs press and release
 * without the mouse.
 */
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "table/drag_card.h"
#include "table/game_script.h"
#include "table/undo_move.h"

using plat::Vec3;

namespace {
constexpr float kHeldDepth = -36;      // held cards lie this much in front
constexpr float kDragRayOriginZ = -10.3f;
constexpr float kTapRadius = 16;       // a press that moves further is a drag
constexpr float kGlideBack = 0.3f;
// A double-click's presses lie this share of the window's height apart at most.
constexpr float kDoubleClickRadius = 0.02f;
} // namespace

// Pointer hand-off, once per frame while playing.
void GameScript::handleGameClicks() {
    // While either of these is up the gesture logic waits: mouseMode and held cards keep their
    // state until a later frame gets past this check.
    if ((cs && cs->isShown()) || (blockingDialogs[TwentyOne] && blockingDialogs[TwentyOne]->active)) {
        engine.setPointer(plat::Engine::Pointer::Arrow);
        return;
    }
    pileDrag* drag = DragCard::dragPile;
    updatePointer();

    // The second press of a double-click on a card the first press tapped
    // is no gesture of its own: the first tap already made the move.
    if (pressSwallowed) {
        // The flag is cleared in the frame of the release, which still returns, so neither the
        // swallowed press nor its release reaches the state machine below.
        if (!(mouseFire & 1)) pressSwallowed = false;
        return;
    }
    double now = engine.clock().realtime;
    // A negative lastCardTapAt means there is no tap to pair with. In a window 1000 high the two
    // presses may lie 0.02 * 1000 = 20 apart at most.
    if ((mouseFire & 0x10) && mouseMode == MouseMode::MouseModeUp && lastCardTapAt >= 0 && now - lastCardTapAt <= doubleClickSeconds &&
        plat::distance(plat::Vec3{mousePos.x, mousePos.y, 0}, plat::Vec3{lastCardTapPos.x, lastCardTapPos.y, 0}) <=
            kDoubleClickRadius * static_cast<float>(engine.screenHeight())) {
        // Forgetting the first tap makes a third quick press start a new gesture instead of being
        // swallowed too.
        lastCardTapAt = -1;
        pressSwallowed = true;
        return;
    }

    vRay = engine.camera.screenPointToRay(mousePos);
    // Held cards lie in front of the drag pile, so starting there skips them.
    if (drag && drag->count() > 0) vRay.origin.z = drag->position().z;

    // Down lasts until the next frame. Even the shortest click therefore passes through
    // doMouseDrag, which aims the card's own vRay before doMouseUp reads it.
    if (mouseMode == MouseMode::MouseModeDown) {
        bShowRay = true;
        mouseMode = MouseMode::MouseModeDrag;
    }

    Pile* hitPile = nullptr;
    Card* hitCard = nullptr;
    // What lies under the pointer matters only to a press, a drag or a
    // release; an idle pointer (and self-play) skips the hit test.
    bool rightPress = (mouseFire & 0x20) && !(mouseFire & 1) && mouseMode == MouseMode::MouseModeUp;
    if ((mouseFire & 1) || mouseMode != MouseMode::MouseModeUp || rightPress) getOverThings(vRay, hitPile, hitCard);
    DragCard* gesture = hitCard ? hitCard->gameobject->getBehaviour<DragCard>() : nullptr;

    // The right button taps the card under it (the stock is left to the
    // left button).
    if (rightPress) {
        if (hitCard && hitPile != deckPile.get()) tapCard(hitCard);
        return;
    }

    if (mouseMode == MouseMode::MouseModeDrag) {
        // While cards are held, the gesture belongs to the first held card, whatever card the
        // pointer passes over; that card stores the grab offset and start position.
        if (drag && drag->count() > 0) gesture = drag->firstCard()->gameobject->getBehaviour<DragCard>();
        if (gesture) gesture->doMouseDrag();
    }

    if (mouseFire & 1) {
        if (mouseMode == MouseMode::MouseModeUp) {
            mouseMode = MouseMode::MouseModeDown;
            if (gesture) gesture->doMouseDown();
        }
    } else if (mouseMode == MouseMode::MouseModeDrag) {
        mouseMode = MouseMode::MouseModeUp;
        if (gesture) {
            // A tap that picked a card up opens a double-click.
            bool cardTap = drag && drag->sourcePile && !gesture->isDrag;
            SaveRestore::tappedCard = gesture->cardScript;
            gesture->doMouseUp();
            if (cardTap) {
                lastCardTapAt = now;
                lastCardTapPos = mousePos;
            }
        } else if (hitPile == deckPile.get()) {
            // Only a recycle that happens is a saved move.
            if (canRecycle()) SaveRestore::tappedNCardsTurned = -1;
            deckPile->turnDeck->doMouseUp();
        }
        SaveRestore::tappedScore = score;
        SaveRestore::tappedTime = actualTime;
        if (saveRestore) saveRestore->add();
    }

    if (autoplay && mouseMode == MouseMode::MouseModeUp) autoplayStep();
}

// Plays a card as a press and release in one call; with a target, that pile alone is tried. It
// refuses while a mouse gesture is running or cards are held, and returns true only if the undo
// count changed, which is how it tells a move from a refused tap.
bool GameScript::tapCard(Card* card, Pile* target) {
    DragCard* g = card ? card->gameobject->getBehaviour<DragCard>() : nullptr;
    pileDrag* drag = DragCard::dragPile;
    if (!g || !drag || drag->sourcePile || mouseMode != MouseMode::MouseModeUp) return false;
    int before = UndoMove::undoCount();
    g->doMouseDown();
    // Nothing was picked up, for instance from a face-down table card, a stock card or a suit pile
    // while redrawAllowed is off.
    if (!drag->sourcePile) {
        drag->removeCards();
        return false;
    }
    // With isDrag false, doMouseUp takes its tap branch and does not read vRay, which no
    // doMouseDrag has aimed here.
    g->isDrag = false;
    SaveRestore::tappedCard = card;
    g->doMouseUp(target);
    SaveRestore::tappedScore = score;
    SaveRestore::tappedTime = actualTime;
    if (saveRestore) saveRestore->add();
    return UndoMove::undoCount() != before;
}

void GameScript::updatePointer() {
    using P = plat::Engine::Pointer;
    pileDrag* drag = DragCard::dragPile;
    if (drag && drag->sourcePile && drag->count() > 0) {
        engine.setPointer(P::Move);
        return;
    }
    // Looked up again when the pointer moves or a button changes, and now
    // and then when cards moved under a still pointer (or the pointer was
    // set elsewhere).
    bool moved = mousePos.x != pointerCheckedAt_.x || mousePos.y != pointerCheckedAt_.y;
    bool stale = pointerRecheck_ || engine.pointer() != pointerSet_;
    // A still pointer is looked up again on every 15th frame at most, and then only if marked
    // stale. The Move pointer is the exception: it is left over from a drag, so it is replaced in
    // the first frame without held cards.
    if (!moved && (mouseFire & 0x30) == 0 && (engine.clock().frameCount % 15 != 0 || !stale) && engine.pointer() != P::Move) return;
    pointerCheckedAt_ = mousePos;
    pointerRecheck_ = false;
    pointerSet_ = !autoplay && canPickUpAt(mousePos) ? P::Hand : P::Arrow;
    engine.setPointer(pointerSet_);
}

bool GameScript::canPickUpAt(plat::Vec2 screen) {
    Pile* p = nullptr;
    Card* c = nullptr;
    if (!getOverThings(engine.camera.screenPointToRay(screen), p, c)) return false;
    // The stock counts as usable even when empty, where c is null; on other piles a face-up card
    // is needed.
    if (p == deckPile.get()) return true;
    if (!c || !c->frontVisible) return false;
    return !isSuitPile(p) || redrawAllowed;
}

// Resolves a hit object to either a pile or a card, never both. An object with "Pile" in its name
// is looked up as a pile, so a card's object must not carry that word.
bool GameScript::getTargetPile(plat::SceneObject* hitGameobject, Pile*& destinationPile, Card*& destinationCard) {
    destinationPile = nullptr;
    destinationCard = nullptr;
    if (!hitGameobject) return false;
    if (hitGameobject->name.find("Pile") != std::string::npos) {
        destinationPile = getPile(hitGameobject);
        return destinationPile != nullptr;
    }
    DragCard* d = hitGameobject->getBehaviour<DragCard>();
    if (!d || !d->cardScript || !d->cardScript->isTappable) return false;
    // Held cards are never under the pointer.
    if (DragCard::dragPile && d->cardScript->pile == DragCard::dragPile) return false;
    destinationCard = d->cardScript;
    return true;
}

// Finds the nearest pile or card along the ray. Both results can be set for a card, the pile alone
// for an empty place, and false means nothing usable was hit.
bool GameScript::getOverThings(const plat::Ray& ray, Pile*& hitPile, Card*& hitCard) {
    hitPile = nullptr;
    hitCard = nullptr;
    Pile* keptPile = nullptr;
    Card* keptCard = nullptr;
    float keptZ = FLT_MAX;
    thread_local std::vector<plat::RayHit> hits;
    engine.scene.raycastAll(ray, 400, hits);
    for (const plat::RayHit& h : hits) {
        Pile* p = nullptr;
        Card* c = nullptr;
        if (!getTargetPile(h.object, p, c)) continue;
        if (p == deckPile.get()) {
            // The stock answers through whatever lies above it.
            hitPile = deckPile.get();
            hitCard = deckPile->lastCard();
            return true;
        }
        // Smaller z is nearer to the viewer. The comparison is strict, so of two hits at equal
        // depth the first one reported stays.
        float z = h.object->worldPosition().z;
        if (z < keptZ) {
            keptZ = z;
            keptPile = p;
            keptCard = c;
        }
    }
    if (keptCard) {
        Pile* owner = keptCard->pile;
        // A waste card that is covered by another must not be played, so hitting its visible edge
        // counts as no hit at all.
        if (owner == wastePile.get() && keptCard != wastePile->lastCard()) return false;
        hitPile = owner;
        hitCard = keptCard;
        return true;
    }
    hitPile = keptPile;
    return keptPile != nullptr;
}

// Piles are matched by name, so the names must stay unique among table, suit, waste and stock
// piles.
Pile* GameScript::getPile(const plat::SceneObject* hitGameobject) {
    if (!hitGameobject) return nullptr;
    const std::string& n = hitGameobject->name;
    for (auto& t : tablePile)
        if (t->getPileName() == n) return t.get();
    if (n == "PileWaste") return wastePile.get();
    if (n == "PileDraw") return deckPile.get();
    for (auto& s : suitPile)
        if (s->getPileName() == n) return s.get();
    return nullptr;
}

// The score never drops below 0: with 5 points, a move worth -15 leaves 0.
void GameScript::alterScore(int32_t _score, plat::Vec3) { score = std::max(0, score + _score); }

void GameScript::alterMoves(int32_t numberOfMoves) {
    moves += numberOfMoves;
    // The display counts down to the gold limit and stops at 0: with a limit of 100, 97 moves show
    // 3 and 103 moves show 0.
    setHudText(hud.movesText, std::to_string(std::max(0, (cs ? cs->movesToWinGold : 0) - moves)));
}

void GameScript::shakeCard(Card* card) {
    if (!card || inAutoplayOrReplay()) return;
    auto shakeOne = [this, card](const plat::ObjectRef& obj) {
        // The shake may leave the scale off its resting value, so it is reset at the end. The
        // callback holds a bare pointer, so the card must outlive the tween.
        engine.tweens.shake(obj, plat::Channel::Scale, 0.3f, {20, 20, 0}, 40, 90, true)->onComplete([card] { card->resetScale(); });
    };
    shakeOne(card->gameobject);
    if (card->backside) shakeOne(card->backside);
}

// Null gives false here and in isTablePile, and callers rely on that to pass a source pile that
// may be missing.
bool GameScript::isSuitPile(const Pile* p) const {
    return p && std::any_of(suitPile.begin(), suitPile.end(), [p](const auto& s) { return s.get() == p; });
}

bool GameScript::isTablePile(const Pile* p) const {
    return p && std::any_of(tablePile.begin(), tablePile.end(), [p](const auto& t) { return t.get() == p; });
}

// Gesture phases of a card.

void DragCard::doMouseDown() {
    GameScript* gs = cardGameScript;
    pileDrag* drag = dragPile;
    Card* c = cardScript;
    if (!gs || !drag || !c) return;
    // The first press on a card brings a negative game time up to 0.
    if (gs->actualTime < 0) gs->actualTime = 0;
    if (drag->sourcePile) {
        // A gesture ended without its release: its cards go home first.
        Pile* src = drag->sourcePile;
        // Copied first, because removeCards empties the list that addCards needs.
        std::vector<Card*> held = drag->cards;
        drag->removeCards();
        src->addCards(held);
        gs->fireUpdate();
        return;
    }

    Pile* p = c->pile;
    if (!p) return;
    if (p == gs->wastePile.get()) {
        if (Card* top = p->getCard()) {
            drag->sourcePile = p;
            drag->addCard(top);
        }
    } else if (gs->isSuitPile(p)) {
        if (gs->redrawAllowed) {
            if (Card* top = p->getCard()) {
                drag->sourcePile = p;
                drag->addCard(top);
            }
        } else {
            gs->shakeCard(p->lastCard());
        }
    } else if (gs->isTablePile(p)) {
        if (c->frontVisible) {
            drag->sourcePile = p;
            // The pressed card and those lying on it leave the column as one run, with the pressed
            // card as the run's first card.
            drag->addCards(p->removeToEnd(c));
        }
    }
    if (drag->count() == 0) return;

    // Taken before the cards are lifted, so doMouseDrag measures the distance from the resting
    // place.
    origPos = c->position();
    isDrag = false;
    drag->offset({0, 0, kHeldDepth});
    if (p == gs->wastePile.get()) c->animateTo(origPos + Vec3{0, 0, kHeldDepth}, 0.2f, 0);
    const plat::Camera& cam = gs->engine.camera;
    screenPoint = cam.worldToScreen(c->position());
    Vec3 w = cam.screenToWorld({gs->mousePos.x, gs->mousePos.y, screenPoint.z});
    // Keeps the grabbed point under the pointer: with the card at x 100 and the pointer at 90 the
    // offset is 10, so a pointer at 120 puts the card at 130.
    mouseOffset = c->position() - w + Vec3{0, 0, -1};
    bShowRay = true;
}

void DragCard::doMouseDrag() {
    GameScript* gs = cardGameScript;
    if (!gs) return;
    const plat::Camera& cam = gs->engine.camera;
    Vec3 w = cam.screenToWorld({gs->mousePos.x, gs->mousePos.y, screenPoint.z});
    Vec3 p = w + mouseOffset;
    // Worked out anew in each call, so a card dragged away and brought back within 16 units of its
    // start ends as a tap. Exactly 16 is still a tap.
    isDrag = std::hypot(p.x - origPos.x, p.y - origPos.y) > kTapRadius;
    pileDrag* drag = dragPile;
    if (drag && drag->count() > 0 && drag->sourcePile) {
        drag->gameobject->position = p;
        drag->drawDeck(false);
    }
    vRay = cam.screenPointToRay(gs->mousePos);
    vRay.origin.z = kDragRayOriginZ;
}

// Ends the gesture. Without a source pile it can only act on the stock; otherwise it tries to
// place the held cards, returns whatever was refused, and then turns up uncovered table cards.
void DragCard::doMouseUp(Pile* target) {
    GameScript* gs = cardGameScript;
    pileDrag* drag = dragPile;
    if (!gs || !drag) return;
    bShowRay = false;
    // The pile under the ray, looked up only where it decides something (a
    // tap that places its cards never needs it; self-play taps thousands).
    Pile* pile = nullptr;
    bool looked = false;
    auto pileUnder = [&]() -> Pile* {
        if (!looked) {
            Card* card = nullptr;
            gs->getOverThings(vRay, pile, card);
            looked = true;
        }
        return pile;
    };

    if (!drag->sourcePile) {
        if (pileUnder() == gs->deckPile.get()) {
            if (gs->deckPile->count() > 0) {
                gs->drawCard(gs->cardsToDraw);
            } else if (gs->canRecycle()) {
                SaveRestore::tappedNCardsTurned = -1;
                gs->recycleWaste(false);
                if (gs->gameState == GameScript::GameState::playing) gs->playSoundEffect("slide", false, 0.25f);
            }
            gs->animateWastePile(false, nullptr);
            gs->isUpdateNeccessary = true;
        }
        return;
    }

    if (drag->count() > 0) {
        bool moved = false;
        // A given target is the sole candidate. A plain tap tries the suit piles before the
        // columns and takes the first that accepts.
        if (target) {
            moved = gs->isSuitPile(target) ? placeCardInSuitPile(target) : gs->isTablePile(target) && placeCardsInTablePile(target);
        } else if (!isDrag) {
            for (auto& s : gs->suitPile)
                if ((moved = placeCardInSuitPile(s.get()))) break;
            if (!moved)
                for (auto& t : gs->tablePile)
                    if ((moved = placeCardsInTablePile(t.get()))) break;
        }
        // A tap has just offered the cards to every foundation and column
        // under the same rules as a release, so only a drag looks for a
        // pile under the pointer (a refused tap would find nothing to take).
        if (!moved && isDrag && !target) {
            // The first call only asks whether the pile counts, the second moves the cards. A pile
            // that counts but refuses them, like the stock, still rules out the corner search, and
            // the cards glide back.
            if (releasedOverSomething(pileUnder(), nullptr, false) < FLT_MAX) {
                releasedOverSomething(pile, nullptr, true);
            } else {
                // The run's top card may still overlap a pile with a corner.
                Vec3 tp = drag->lastCard()->position();
                plat::Ray left = vRay, right = vRay;
                // A card 80 wide at x 200 is probed at x 160 and 240, along its upper edge.
                left.origin = {tp.x - Card::width / 2, tp.y + Card::height / 2, vRay.origin.z};
                right.origin = {tp.x + Card::width / 2, tp.y + Card::height / 2, vRay.origin.z};
                Pile* leftPile = nullptr;
                Pile* rightPile = nullptr;
                Card* ignored = nullptr;
                gs->getOverThings(left, leftPile, ignored);
                gs->getOverThings(right, rightPile, ignored);
                float l = releasedOverSomething(leftPile, nullptr, false);
                float r = releasedOverSomething(rightPile, nullptr, false);
                // The nearer pile wins and a tie goes to the left one; FLT_MAX on both sides means
                // that neither corner found a pile.
                if (std::min(l, r) < FLT_MAX) releasedOverSomething(r < l ? rightPile : leftPile, nullptr, true);
            }
        }

        if (drag->count() > 0) {
            Pile* src = drag->sourcePile;
            // The held cards have already left the source, so its last card is the one they lay
            // on. Nothing glides here for the waste, which animateWastePile lays out below.
            if (Card* top = src->lastCard()) {
                if (gs->isSuitPile(src)) drag->animateCardsTo(top->position(), kGlideBack);
                else if (gs->isTablePile(src)) {
                    if (top->frontVisible) drag->animateTo(top->position(), kGlideBack, true);
                    else drag->animateToFaceDown(top->position(), kGlideBack);
                }
            } else if (src != gs->wastePile.get()) {
                drag->animateTo(src->position(), kGlideBack, false);
            }
            if (!isDrag) gs->shakeCard(drag->firstCard());
            std::vector<Card*> held = drag->cards;
            drag->removeCards();
            src->addCards(held);
        }
    } else {
        drag->removeCards();
    }

    gs->animateWastePile(false, nullptr);
    // This has to follow the return of refused cards. Otherwise the face-down card beneath them
    // would be turned up and scored without a move.
    int points = revealTopOfPile();
    if (points != 0) UndoMove::updateScore(points);
    gs->isUpdateNeccessary = true;
}

// Returns FLT_MAX for a pile that takes no cards, 0 for the stock and otherwise the distance from
// the ray's origin. The result does not tell whether a move succeeded.
float DragCard::releasedOverSomething(Pile* hitPile, Card*, bool moveCards) {
    GameScript* gs = cardGameScript;
    if (!gs || !hitPile || hitPile == gs->wastePile.get()) return FLT_MAX;
    if (hitPile == gs->deckPile.get()) return 0;
    if (gs->isTablePile(hitPile)) {
        if (moveCards) returnCardsToTablePile(hitPile);
    } else if (gs->isSuitPile(hitPile)) {
        if (moveCards) placeCardInSuitPile(hitPile);
    } else {
        return FLT_MAX;
    }
    return plat::distance(hitPile->position(), vRay.origin);
}

bool DragCard::placeCardsInTablePile(Pile* tablePile) {
    pileDrag* drag = dragPile;
    if (!drag || !tablePile) return false;
    if (drag->sourcePile && tablePile->getPileName() == drag->sourcePile->getPileName()) return false;
    return returnCardsToTablePile(tablePile);
}

// Applies the column rules, then records, scores and carries out the move. The run's first card
// decides: a king may open an empty column, and a red 7 needs a face-up black 8.
bool DragCard::returnCardsToTablePile(Pile* t) {
    GameScript* gs = cardGameScript;
    pileDrag* drag = dragPile;
    if (!gs || !drag || !t || drag->count() == 0) return false;
    Pile* src = drag->sourcePile;
    std::string s = src ? src->getPileName() : "";
    if (t->getPileName() == s) return false;
    Card* f = drag->firstCard();

    bool kingToEmpty = t->count() == 0 && f->rank == Card::Rank::King;
    if (!kingToEmpty) {
        Card* top = t->lastCard();
        if (!top || top->rankValue() != f->rankValue() + 1 || top->isRed() == f->isRed() || !top->frontVisible) return false;
    }

    // The record reads the drag pile, so it must be filled in before transferPile moves the cards
    // on.
    UndoMove record;
    record.setPile(*drag);
    record.setDestination(t);
    SaveRestore::tappedPile = t;
    // A lone king shuffled between empty columns is no progress.
    bool counts = !(kingToEmpty && gs->isTablePile(src) && src->count() == 0);
    if (counts) gs->alterMoves(1);
    int32_t points = 0;
    // Taking a card back from a suit pile costs 15, bringing one from the waste earns 5, and moves
    // between columns score nothing.
    if (gs->isSuitPile(src)) points = -15;
    else if (s == "PileWaste") points = 5;
    if (points != 0) gs->alterScore(points);
    record.setScore(points);
    record.add();

    drag->transferPile(t);
    gs->resetHint();
    return true;
}

// Accepts a single card: an ace on an empty pile, otherwise the next rank of the pile's suit. It
// records the move first, then hands the card over and animates it.
bool DragCard::placeCardInSuitPile(Pile* u) {
    GameScript* gs = cardGameScript;
    pileDrag* drag = dragPile;
    if (!gs || !drag || !u) return false;
    Pile* src = drag->sourcePile;
    if (src && u->getPileName() == src->getPileName()) return false;
    if (drag->count() != 1) return false;
    Card* f = drag->firstCard();
    bool ace = u->count() == 0;
    if (ace) {
        if (f->rank != Card::Rank::One) return false;
    } else if (f->rankValue() != u->lastCard()->rankValue() + 1 || f->suit != u->firstCard()->suit) {
        return false;
    }

    UndoMove record;
    record.setPile(*drag);
    record.setDestination(u);
    SaveRestore::tappedPile = u;
    // Holds back an ace's 10 points until the card has landed; higher cards are scored right after
    // the move.
    int32_t due = 0;
    if (!ace) {
        record.setScore(10);
        gs->alterMoves(1);
    } else if (!gs->isSuitPile(src)) {
        // An ace passed between foundations earns and counts nothing.
        gs->alterMoves(1);
        record.setScore(10);
        due = 10;
    }
    record.add();

    drag->getCard();
    f->makeUntappable(0.2f);
    u->addCard(f);
    drag->removeCards();
    Vec3 fp = f->position();
    // The card already belongs to u, so count includes it: a 2 laid on its ace uses 2. The depth
    // is set at once and the glide changes x and y alone.
    float z = std::min(fp.z, u->position().z) + 2 * pileTable::pileZStep * static_cast<float>(ace ? 1 : u->count());
    f->setPosition({fp.x, fp.y, z});
    f->animateTo({u->position().x, u->position().y, z}, 0.3f, 0);
    bool audible = !gs->isInAutocomplete && gs->gameState == GameScript::GameState::playing;
    if (audible) gs->playSoundEffect("slide", false, 0.25f);
    gs->resetHint();

    if (!ace) gs->alterScore(10);
    // Self-play and replay skip the delayed landing effects, so points still due must be added
    // now.
    if (gs->inAutoplayOrReplay()) {
        gs->alterScore(due);
        return true;
    }
    Vec3 punch = ace ? Vec3{4, 4, 0} : Vec3{10.5f, 10.5f, 0};
    float punchTime = ace ? 0.5f : 0.75f;
    // The wait equals the 0.3 second glide, so the punch and the sound come as the card lands.
    gs->RunOnMainAfter(0.3f, [gs, f, punch, punchTime, due] {
        gs->engine.tweens.punch(f->gameobject, plat::Channel::Scale, punch, punchTime, 10, 1)->onComplete([f] { f->resetScale(); });
        gs->alterScore(due);
        if (!gs->isInAutocomplete && gs->gameState == GameScript::GameState::playing) gs->playSoundEffect("thunk", false, 1);
    });
    return true;
}

// Checks every column, not just the source. The points are already added to the score here; the
// caller uses the returned sum, 10 for two cards, for the undo record alone.
int DragCard::revealTopOfPile() {
    GameScript* gs = cardGameScript;
    if (!gs) return 0;
    int turned = 0;
    for (auto& t : gs->tablePile) {
        Card* top = t->lastCard();
        if (top && !top->frontVisible) {
            top->flip(true, 0.3f, 0);
            gs->resetHint();
            gs->alterScore(5);
            ++turned;
        }
    }
    return 5 * turned;
}
