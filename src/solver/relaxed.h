#pragma once
// A loss proof cheap enough for every searched position: a relaxed game in
// which cards only ever become free, played to its end. Whatever the real
// game can free, the relaxed one frees too, so a relaxed game that cannot
// bring every card up proves the position lost.
#include "solver/position.h"

namespace solver {

// Whether no play can win from `p`. The relaxed game keeps, of the real
// rules:
// - a card on face-down cards leaves only whole with what lies on it (onto
//   a card that has been face up on a column, or a king to a column that has been
//   emptied), or up to its foundation once each card on it has left, the
//   card just on it only onto the other card of its host's rank and colour;
// - a card goes up only after the card below it in its suit, and only once
//   it has been free (a card buried in a run: once the cards on it are off
//   it as above);
// - a foundation card comes back down onto a host only after the card
//   that lay on it there;
// - in draw three a talon card comes up only where draws can bring it: the
//   cards the stock shows as it is, and the others only once enough cards
//   before them (or every card after them) have left the talon.
// It forgets that a card laid on another covers it, and that one empty
// column takes one king. Allocation-free; a false answer proves nothing.
bool relaxedLost(const Position& p);

} // namespace solver
