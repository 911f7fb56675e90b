/*
 * Builds one card of Twenty One as a scene image, swaps its face and plays its turn. The texture
 * follows frontVisible through setTexture(), which both setVisible() and animateThenFlip() call
 * after changing the flag. A turn runs two matching tween sequences, one on the card and one on a
 * temporary second object, and the card's own sequence ends by removing that object and clearing
 * isAnimating.
 */
#include "twentyone/bj_card.h"

#include "twentyone/twenty_one_dir.h"
#include "twentyone/twenty_one_rules.h"

float BJCard::width = 0;
float BJCard::height = 0;

BJCard::BJCard(TwentyOneDir& dir, Suit s, Rank r, plat::SceneObject* parent, std::string f, std::string b)
    : suit(s), rank(r), front(std::move(f)), back(std::move(b)), dir_(dir) {
    auto& sc = dir_.engine.scene;
    gameobject = sc.create(std::to_string(static_cast<int>(s)) + "_" + std::to_string(static_cast<int>(r)), parent, plat::Layer::UI);
    gameobject->size = {1, 1};
    gameobject->image = plat::Image{};
    gameobject->scale = {48 * 2.0f, 72 * 2.0f, 1};
    setTexture();
    // Zero means no card has been measured yet; the first one sets 96 by 144 for the class.
    if (width == 0) {
        width = gameobject->scale.x;
        height = gameobject->scale.y;
    }
}

BJCard::~BJCard() {
    auto& sc = dir_.engine.scene;
    // Tweens are stopped before their objects are destroyed, so none goes on moving a destroyed
    // object.
    dir_.engine.tweens.killAll(gameobject.get());
    if (backside) {
        dir_.engine.tweens.killAll(backside.get());
        sc.destroy(backside.get());
    }
    sc.destroy(gameobject.get());
}

int BJCard::value() const { return twentyone::cardValue(hasRank()); }

std::string BJCard::notation() const {
    static const char* ranks = "A23456789TJQK";
    static const char* suits = "dhsc";
    // Ranks start at 1, hence the -1, and the mask keeps the suit within the four letters. The ten
    // of spades reads index 9 and index 2: "Ts".
    return std::string{ranks[static_cast<int>(rank) - 1], suits[static_cast<int>(suit) & 3]};
}

void BJCard::setVisible(bool visible) {
    if (frontVisible == visible) return;
    frontVisible = visible;
    setTexture();
}

void BJCard::setTexture() {
    if (gameobject->image) gameobject->image->texture = frontVisible ? front : back;
}

void BJCard::resetScale(float size) { dir_.engine.tweens.scaleTo(gameobject, {48 * size, 72 * size, 1}, 0.1f); }

void BJCard::animateThenFlip(float x, float y, float z) {
    auto& tw = dir_.engine.tweens;
    auto& sc = dir_.engine.scene;
    isAnimating = true;
    if (backside) {
        tw.killAll(backside.get());
        sc.destroy(backside.get());
    }
    // The second object keeps showing the old face while it turns away; the
    // card itself starts turned away and comes round with the new face.
    backside = sc.create(gameobject->name + "_back", gameobject->parent(), plat::Layer::UI);
    backside->size = gameobject->size;
    // Copied before frontVisible changes below, or both objects would show the new face.
    backside->image = plat::Image{gameobject->image ? gameobject->image->texture : back, {1, 1, 1, 1}};
    backside->position = gameobject->position;
    backside->scale = gameobject->scale;
    backside->rotation = {0, 0, 0};
    // The card turns from 180 to 360 while the second object turns from 0 to 180, so they stay
    // half a turn apart. 360 looks like 0, which the completion then sets.
    gameobject->rotation = {0, 180, 0};
    frontVisible = !frontVisible;
    setTexture();

    auto seq = tw.sequence();
    seq->append(tw.localMove(gameobject, {x, y, z - 24}, 0.2f));
    seq->append(tw.rotate(gameobject, {0, 360, 0}, 0.2f));
    seq->append(tw.localMove(gameobject, {x, y, z}, 0.1f));
    seq->onComplete([this, life = life_.guard()] {
        if (!life.alive()) return;
        setTexture();
        gameobject->rotation = {0, 0, 0};
        if (backside) {
            dir_.engine.tweens.killAll(backside.get());
            dir_.engine.scene.destroy(backside.get());
            backside.reset();
        }
        isAnimating = false;
    });
    auto bseq = tw.sequence();
    bseq->append(tw.localMove(backside, {x, y, z - 24}, 0.2f));
    bseq->append(tw.rotate(backside, {0, 180, 0}, 0.2f));
    bseq->append(tw.localMove(backside, {x, y, z}, 0.1f));
}
