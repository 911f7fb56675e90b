/*
 * Shows, turns and moves one card through the scene object created with it, and tells which piles
 * would take it. Each change of face here ends in setTexture, which also fires the game script's
 * update. Moves and animated flips run as engine tweens with isAnimating raised until a completion
 * callback clears it; in autoplay or replay the end state is set at once and no tween starts.
 * Those callbacks hold the card's pointer, so the card has to outlive its running tweens and
 * timers.
 */
#include "table/card.h"

#include "platform/random.h"
#include "table/drag_card.h"
#include "table/game_script.h"
#include "table/pile.h"

float Card::width = 0;
float Card::height = 0;

namespace {
// Half extent of the card model; the object's scale makes it 48 x 72.
constexpr float kModelExtent = 0.5f;
} // namespace

Card::Card(Suit s, Rank r, GameScript* gs, const std::vector<std::string>& sprites, int cardNum)
    : gameScript(gs), suit(s), rank(r), cardSprites(sprites) {
    isTappable = true;
    gameobject = gs->instantiate("Prefabs/Card", std::to_string(static_cast<int>(s)) + "_" + std::to_string(static_cast<int>(r)));
    if (cardNum >= 0 && cardNum < static_cast<int>(cardSprites.size())) front = cardSprites[static_cast<size_t>(cardNum)];
    back = "Textures/hide5";
    auto* drag = gameobject->getBehaviour<DragCard>();
    drag->setCardScript(this);
    drag->setGameScript(gs);
    setTexture();
    // Only the first card measures; later ones find width already set. A scale of 48 gives 0.5 *
    // 48 * 2 = 48.
    if (width == 0) {
        width = kModelExtent * gameobject->scale.x * 2;
        height = kModelExtent * gameobject->scale.y * 2;
    }
}

void Card::setVisible(bool visible) {
    // Without this return an unchanged card would still fire an update through setTexture.
    if (frontVisible == visible) return;
    frontVisible = visible;
    setTexture();
}

// An empty pile takes an ace; after that only the next rank of the same suit fits, so a pile
// topped by the five of hearts takes the six of hearts.
bool Card::canPlaceCardInSuitPile(const Pile& suitPile) const {
    if (suitPile.cards.empty()) return rank == Rank::One;
    const Card* top = suitPile.cards.back();
    return rankValue() == top->rankValue() + 1 && suit == suitPile.cards.front()->suit;
}

// An empty column takes a king. Otherwise the top card must be face up, one rank higher and of the
// other colour: a red seven goes on a black eight.
bool Card::canPlaceCardInTablePile(const Pile& tablePile) const {
    if (tablePile.cards.empty()) return rank == Rank::King;
    const Card* top = tablePile.cards.back();
    return top->rankValue() == rankValue() + 1 && top->isRed() != isRed() && top->frontVisible;
}

void Card::setTexture() {
    if (gameobject->sprite) gameobject->sprite->texture = frontVisible ? front : back;
    // The second object shows the opposite face, so that the two together look like one two-sided
    // card.
    if (backside && backside->sprite) backside->sprite->texture = frontVisible ? back : front;
    // A card turned over changes its column's fan.
    if (gameScript) gameScript->fireUpdate();
}

void Card::setDeck(int, int cardNum) {
    if (cardNum >= 0 && cardNum < static_cast<int>(cardSprites.size())) front = cardSprites[static_cast<size_t>(cardNum)];
    back = "Textures/back_04";
    setTexture();
}

void Card::flip(bool animated, float time, float) {
    // Returns before the tweens and also before the flick sound at the end.
    if (gameScript->inAutoplayOrReplay()) {
        frontVisible = !frontVisible;
        setTexture();
        return;
    }
    auto& tw = gameScript->engine.tweens;
    if (!animated) {
        isAnimating = false;
        frontVisible = !frontVisible;
        setTexture();
    } else {
        isAnimating = true;
        // A flip started while another still runs would otherwise leave the earlier second object
        // in the scene.
        if (backside) gameScript->engine.scene.destroy(backside.get());
        backside = gameScript->instantiate("Prefabs/Card", gameobject->name + "_back");
        // The copy is only a picture: without its drag behaviour and hit area it can't be picked
        // up in place of the card.
        backside->destroyBehaviour<DragCard>();
        backside->hitArea.reset();
        backside->position = gameobject->position;
        // Starts half turned and runs on to 360 degrees, which finishFlip then writes back as 0.
        gameobject->rotation = {0, 180, 0};
        frontVisible = !frontVisible;
        setTexture();
        float z = gameobject->position.z;
        auto seq = tw.sequence();
        seq->append(tw.localMove(gameobject, {gameobject->position.x, gameobject->position.y, z - 20}, 0.1f));
        seq->append(tw.rotate(gameobject, {0, 360, 0}, time));
        seq->append(tw.localMove(gameobject, {gameobject->position.x, gameobject->position.y, z}, 0.1f));
        // Hung on the longer sequence: with a time of 0.3 the card takes 0.5 seconds and the copy
        // 0.4, so the copy has landed before finishFlip destroys it.
        seq->onComplete([this] { finishFlip(); });
        auto bseq = tw.sequence();
        plat::Vec3 bp = backside->position;
        bseq->append(tw.localMove(backside, {bp.x, bp.y, z - 20}, 0.05f));
        bseq->append(tw.rotate(backside, {0, 180, 0}, time));
        bseq->append(tw.localMove(backside, {bp.x, bp.y, z}, 0.05f));
    }
    gameScript->playCardFlick();
}

void Card::finishFlip() {
    setTexture();
    gameobject->rotation = {0, 0, 0};
    if (backside) {
        gameScript->engine.scene.destroy(backside.get());
        backside.reset();
    }
    // Cleared before the last setTexture, so that the update it fires finds the card at rest.
    isAnimating = false;
    setTexture();
}

void Card::animateTo(plat::Vec3 position, float time, float delay) {
    if (gameScript->inAutoplayOrReplay()) {
        gameobject->position = position;
        return;
    }
    isAnimating = true;
    GameScript* gs = gameScript;
    gs->engine.tweens.move(gameobject, position, time)->delay(delay)->snapping()->onComplete([this, gs] {
        isAnimating = false;
        gs->fireUpdate();
    });
    // During a flip the copy has to travel along with the card, from the same start and with the
    // same timing.
    if (backside) {
        backside->position = gameobject->position;
        gs->engine.tweens.move(backside, position, time)->delay(delay)->snapping();
    }
}

void Card::animateFrom(plat::Vec3 fromPosition, float time, float delay) {
    if (gameScript->inAutoplayOrReplay()) return;
    // The card's present place is the target, so the caller puts it there first; that is also why
    // autoplay can simply return.
    plat::Vec3 to = gameobject->position;
    gameobject->position = fromPosition;
    animateTo(to, time, delay);
}

void Card::rotateFrom(plat::Vec3 fromRotation, float time, float delay) {
    if (gameScript->inAutoplayOrReplay()) return;
    // As in animateFrom, the present rotation is where the turn ends.
    plat::Vec3 to = gameobject->rotation;
    gameobject->rotation = fromRotation;
    gameScript->engine.tweens.rotate(gameobject, to, time)->delay(delay);
}

void Card::resetScale() {
    if (gameScript->inAutoplayOrReplay()) {
        gameobject->scale.x = 48;
        gameobject->scale.y = 72;
        return;
    }
    gameScript->engine.tweens.scaleTo(gameobject, {48, 72, gameobject->scale.z}, 0.1f);
}

void Card::makeUntappable(float time) {
    // Seconds become whole milliseconds: 0.25 gives 250. The flag is atomic because the timer sets
    // it from the background.
    isTappable = false;
    // The timer straight from the engine, as RunAfter would set it, without
    // wrapping one callback in another: self-play moves thousands of cards.
    gameScript->engine.timers().runAfter(static_cast<int>(time * 1000), [this] { isTappable = true; });
}

std::string Card::notation() const {
    static const char* ranks = "A23456789TJQK";
    static const char* suits = "dhsc";
    // Ranks count from one and suits follow the enum's order: a queen (12) of hearts (1) reads
    // index 11 and index 1, giving "Qh". A ten is written T to keep one letter per rank.
    std::string s{ranks[rankValue() - 1], suits[static_cast<int>(suit)]};
    return frontVisible ? s : "(" + s + ")";
}
