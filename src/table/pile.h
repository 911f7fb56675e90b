/*
 * Declares the piles of a card table: a shared base that holds the list and does the moving and
 * gliding, and subclasses that differ mainly in how they lay cards out. Membership is kept twice,
 * in the pile's list and in the card's own pile pointer, and addCard sets both. Code that adds or
 * removes cards should go through the pile's methods, which also request the new layout.
 */
#pragma once
#include <string>
#include <vector>

#include "platform/math.h"
#include "platform/scene.h"
#include "table/card.h"

class GameScript;
// Defined further down; pileDeck needs only a pointer to it.
class TurnDeck;

// An ordered card list: index 0 is the bottom card, the last is the top card.
class Pile {
public:
    Pile(GameScript* gs, const std::string& name, plat::Vec3 position);
    virtual ~Pile() = default;

    plat::ObjectRef gameobject;
    std::string texture;
    // Plain pointers: a pile never deletes its cards, so they must outlive their stay in it.
    std::vector<Card*> cards;

    virtual void addCard(Card* card);
    virtual void addCards(const std::vector<Card*>& addList);
    Card* getCard();
    Card* getTopCard();
    Card* peekTopCard() const;
    void removeCard(Card* card);
    virtual void removeCards();
    std::vector<Card*> removeToEnd(Card* card);
    // Signed on purpose of arithmetic such as n - 3 in the waste layout, which would wrap around
    // for short piles if unsigned.
    int count() const { return static_cast<int>(cards.size()); }
    Card* firstCard() const { return cards.empty() ? nullptr : cards.front(); }
    Card* lastCard() const { return cards.empty() ? nullptr : cards.back(); }
    Card* firstVisibleCard() const;
    Card* firstVisibleCardWithRank(Card::Rank rank) const;
    // Gives direct access to the list; edits made through it do not request a layout.
    std::vector<Card*>& getCardList() { return cards; }
    // Requests a layout even when already empty, and is not virtual: on a pileDrag it leaves
    // sourcePile and the recorded position as they were, which removeCards resets.
    void Clear() {
        cards.clear();
        changed();
    }
    const std::string& getPileName() const { return gameobject->name; }
    void resetScale();
    void logInfo(const std::string& prompt) const;
    // With forcePosition, cards that are still animating are placed too.
    virtual void drawDeck(bool forcePosition);

    // Glide a run of cards back into the pile (failed moves and undo).
    void animateTo(plat::Vec3 position, float time, bool addInitialOffset);
    void animateToFaceDown(plat::Vec3 position, float time);
    void animateCardsTo(plat::Vec3 position, float time);

    plat::Vec3 position() const { return gameobject->position; }
    void setTexture(const std::string& t);

protected:
    void changed();
    GameScript* gs_;
    void placeCard(Card* c, plat::Vec3 p, bool forcePosition);
    // Tableau fan from the pile's position: face-up cards step further down.
    void fanDown(bool forcePosition, bool markFaceDown);
    void glideRun(plat::Vec3 firstTarget, plat::Vec3 step, float time, bool untappable);
};

class pileTable : public Pile {
public:
    static constexpr float pileXStepVisible = 20;
    static constexpr float pileYStepVisible = -18;
    static constexpr float pileYStepInvisible = -8;
    // Negative z is nearer the viewer, so each later card covers the one before. The other piles
    // use this step as well.
    static constexpr float pileZStep = -0.75f;
    using Pile::Pile;
    void drawDeck(bool forcePosition) override;
};

class pileDeck : public Pile {
public:
    pileDeck(GameScript* gs, const std::string& name, plat::Vec3 position);
    TurnDeck* turnDeck = nullptr;
    void drawDeck(bool forcePosition) override;
    void shuffle(int seed);
};

class pileWaste : public Pile {
public:
    pileWaste(GameScript* gs, const std::string& name, plat::Vec3 position);
    GameScript* gameScript;
    void drawDeck(bool forcePosition) override;
};

class pileSuit : public Pile {
public:
    pileSuit(GameScript* gs, const std::string& name, plat::Vec3 position, Card::Suit s);
    // Not compared with the cards being added, so callers must check the suit first.
    Card::Suit suit;
    Card::Suit hasSuit() const { return suit; }
};

class pileDrag : public Pile {
public:
    pileDrag(GameScript* gs, const std::string& name, plat::Vec3 position);
    // Lets the waste recognise that its own top card is being dragged; cleared by removeCards.
    Pile* sourcePile = nullptr;
    plat::Vec3 originalCardPosition;
    // Tells whether originalCardPosition belongs to the present run, as the old value stays behind
    // after removeCards.
    bool hasOriginalCardPosition = false;

    void addCard(Card* card) override;
    void addCards(const std::vector<Card*>& addList) override;
    void removeCards() override;
    // Shifts the cards only; the pile's own object stays put, so a forced drawDeck would lay them
    // out from there again.
    void offset(plat::Vec3 offset);
    void transferPile(Pile* destinationPile);
    void drawDeck(bool forcePosition) override;
};

// The stock's recycle hook: the waste goes back into the stock.
class TurnDeck : public plat::Behaviour {
public:
    explicit TurnDeck(GameScript* gs) : gameScript(gs) {}
    GameScript* gameScript;
    void doMouseUp();
};

// The head-up display's texts.
struct Hud {
    // These pointers start out null and must be assigned before use.
    plat::SceneObject* scoreText = nullptr;
    plat::SceneObject* timeText = nullptr;
    plat::SceneObject* movesText = nullptr;
    plat::SceneObject* profilePic = nullptr;
};
