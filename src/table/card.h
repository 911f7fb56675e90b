#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/math.h"
#include "platform/scene.h"

class GameScript;
class Pile;

// One playing card of the table. Owns its scene object and knows its pile.
class Card {
public:
    enum class Suit : int32_t { Diamond = 0, Heart = 1, Spade = 2, Club = 3, back = 4, empty = 5 };
    enum class Rank : int32_t { One = 1, Two, Three, Four, Five, Six, Seven, Eight, Nine, Ten, Jack, Queen, King };

    Card(Suit suit, Rank rank, GameScript* gameScript, const std::vector<std::string>& sprites, int cardNum);

    plat::ObjectRef gameobject;
    plat::ObjectRef backside;
    GameScript* gameScript = nullptr;
    std::string front;
    std::string back;
    Pile* pile = nullptr;
    bool frontVisible = false;
    bool isAnimating = false;
    // Written by a background timer (makeUntappable), read by the hit test.
    std::atomic<bool> isTappable{true};
    float pileXOffset = 0;
    Suit suit;
    Rank rank;
    std::vector<std::string> cardSprites;

    // World size of one card, measured when the first card is created.
    static float width;
    static float height;

    Suit hasSuit() const { return suit; }
    Rank hasRank() const { return rank; }
    int rankValue() const { return static_cast<int>(rank); }

    bool isRed() const { return suit == Suit::Diamond || suit == Suit::Heart; }
    bool isVisible() const { return frontVisible; }
    void setVisible(bool visible);
    void setPile(Pile* p) { pile = p; }
    Pile* getPile() const { return pile; }

    bool canPlaceCardInSuitPile(const Pile& suitPile) const;
    bool canPlaceCardInTablePile(const Pile& tablePile) const;

    void flip(bool animated, float time, float startDelay);
    void animateTo(plat::Vec3 position, float time, float delay);
    void animateFrom(plat::Vec3 fromPosition, float time, float delay);
    void rotateFrom(plat::Vec3 fromRotation, float time, float delay);
    void resetScale();
    void makeUntappable(float time);
    void setTexture();
    void setDeck(int deck, int cardNum);

    plat::Vec3 position() const { return gameobject->position; }
    void setPosition(plat::Vec3 p) { gameobject->position = p; }
    // Short text such as "Qh" or "(9d)" for a face-down card.
    std::string notation() const;

private:
    void finishFlip();
};
