#pragma once
#include <cstdint>
#include <string>

#include "platform/engine.h"
#include "platform/lifetime.h"

class TwentyOneDir;

// One card of Twenty One (not the table's Card). Its object is an interface
// image under the controller's card canvas; depth (z) orders the cards.
class BJCard {
public:
    enum class Suit : int32_t { Diamond = 0, Heart = 1, Spade = 2, Club = 3, back = 4, empty = 5 };
    enum class Rank : int32_t { One = 1, Two, Three, Four, Five, Six, Seven, Eight, Nine, Ten, Jack, Queen, King };

    // front: the face texture; back: the back texture.
    BJCard(TwentyOneDir& dir, Suit s, Rank r, plat::SceneObject* parent, std::string front, std::string back);
    ~BJCard();
    BJCard(const BJCard&) = delete;
    BJCard& operator=(const BJCard&) = delete;

    Suit suit;
    Rank rank;
    bool frontVisible = false;
    bool isAnimating = false;
    bool isTappable = true;
    plat::ObjectRef gameobject;
    plat::ObjectRef backside; // the second object shown while the card turns
    std::string front, back;
    float pileXOffset = 0;
    // Size of the first card created, in the card canvas's units.
    static float width, height;

    bool isVisible() const { return frontVisible; }
    void setVisible(bool visible);
    bool isRed() const { return suit == Suit::Diamond || suit == Suit::Heart; }
    int hasSuit() const { return static_cast<int>(suit); }
    int hasRank() const { return static_cast<int>(rank); }
    // Points towards a total: the ace 11 (it may harden to 1), tens and faces 10.
    int value() const;
    bool isAce() const { return rank == Rank::One; }
    // "A♦"-style short name for logs and tests: rank A23456789TJQK, suit d h s c.
    std::string notation() const;

    // 48 x size by 72 x size in 0.1 s.
    void resetScale(float size);
    // Turns face up (or down) while moving to (x, y, z): 0.5 s in all.
    void animateThenFlip(float x, float y, float z);
    void setTexture();

private:
    TwentyOneDir& dir_;
    // Lets a turn that ends after the card is gone do nothing.
    plat::Lifetime life_;
};
