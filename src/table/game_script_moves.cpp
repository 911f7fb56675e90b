#include "table/drag_card.h"
#include "table/game_script.h"

// The pointer pipeline, the move rules and the stock land with the moves work.
void GameScript::handleGameClicks() {}
bool DragCard::placeCardInSuitPile(Pile*) { return false; }
void GameScript::turnDeck() {}
