#pragma once
// The table and the solver: the piles as a solver position and back, and a
// solver's step played through the table's own move code.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "solver/position.h"

class GameScript;
class Pile;

namespace solverlink {

// The piles as they lie; none while cards are held or the piles are not a
// table the solver knows (why, then). The draw count is the table's.
std::optional<solver::Position> positionOf(const GameScript& gs, std::string* why = nullptr);
// Lays a position onto the piles (lists and faces only; the caller lays
// them out): suit s on foundation s, the stock's next card on its top.
void setTable(GameScript& gs, const solver::Position& p);
// Plays one step as a saved game's replay does (the gesture code with the
// table's own checks); whether the table took it.
bool playStep(GameScript& gs, const solver::Step& s);
// The pile a card step puts its card on (null for a draw or a recycle, or
// a step the table cannot take).
Pile* targetOf(GameScript& gs, const solver::Step& s);
// The deal of a seed as resetGame lays it, computed without touching the
// table or the program's generator (safe off the main thread).
solver::Position dealOf(int32_t seed, int drawCount);
// Replays a saved game ("/gameState.dat" bytes) onto the table; false with
// the reason when the bytes are not a saved game.
bool replaySavedGame(GameScript& gs, std::span<const uint8_t> bytes, std::string* why = nullptr);

} // namespace solverlink
