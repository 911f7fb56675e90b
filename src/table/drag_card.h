#pragma once
#include "platform/math.h"
#include "platform/scene.h"

class Card;
class GameScript;
class Pile;
class pileDrag;

// The gesture handler on every card object: press, drag step, release.
class DragCard : public plat::Behaviour {
public:
    plat::Vec3 screenPoint;
    plat::Ray vRay;
    bool bShowRay = false;
    plat::Vec3 origPos;
    bool isDrag = false;
    Card* cardScript = nullptr;
    GameScript* cardGameScript = nullptr;
    plat::Vec3 mouseOffset;

    // The one drag pile, shared by every card (created by the controller).
    static pileDrag* dragPile;

    void setCardScript(Card* c) { cardScript = c; }
    void setGameScript(GameScript* g) { cardGameScript = g; }

    void doMouseDown();
    void doMouseDrag();
    // The release; with a target the held cards are offered to that pile
    // alone (a move named from the keyboard) instead of the tap order.
    void doMouseUp(Pile* target = nullptr);
    float releasedOverSomething(Pile* hitPile, Card* hitCard, bool moveCards);
    bool placeCardInSuitPile(Pile* suitPile);
    bool placeCardsInTablePile(Pile* tablePile);
    bool returnCardsToTablePile(Pile* tablePile);
    int revealTopOfPile();
};
