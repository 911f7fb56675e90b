#pragma once
#include <memory>

#include "platform/engine.h"

class Card;
class FrameMarker;
class GameScript;
class Pile;

// Play from the keyboard. A cursor (an outline, shown once a key of this
// kind is pressed and hidden again by the pointer) stands on a pile, and
// on a column's face-up card. Keys:
//   1-7 a column, W the waste, F1-F4 or Shift+1-4 a foundation: with
//       nothing picked, the cursor goes there and picks its top card (a
//       second press of the same key puts it back); with a card picked,
//       the picked card (and the run above it) moves to that pile.
//   Left/Right move the cursor between piles, Up/Down between the piles'
//       rows and along a column's face-up cards (moving a picked run's
//       start along with it on its own column).
//   Return or Space: with a card picked, moves it onto the cursor's pile
//       (on its own pile: the tap's choice); with none, plays the cursor's
//       card as a tap does, or draws on the stock. Space draws from the
//       stock while the cursor is hidden or off a card.
//   Esc puts a picked card back (before it opens anything).
class TableKeys {
public:
    explicit TableKeys(GameScript& gs);
    ~TableKeys();
    TableKeys(const TableKeys&) = delete;
    TableKeys& operator=(const TableKeys&) = delete;

    enum class Result { None, Taken, Draw };
    // This frame's keys while a game is played on the table: Taken when a
    // key of keyboard play was used, Draw when the stock's key should draw.
    Result handle(const plat::Input& in);
    // Esc: true when it put a picked card back.
    bool cancel();
    // Once a frame: the outlines follow their cards; a pointer that moved
    // or pressed hides the cursor; nothing shows off the table.
    void update(bool tableInPlay);

    bool cursorShown() const { return shown_; }
    Pile* cursorPile() const { return pile_; }
    Card* cursorCard() const;
    Card* pickedCard() const;

private:
    Card* cardAt(Pile* p, int depth) const;
    int faceUp(const Pile* p) const;
    void moveTo(Pile* p, int depth);
    void step(int dx, int dy);
    Result act();
    Result pileKey(Pile* p);
    bool topRow(const Pile* p) const;
    Pile* nearest(bool top, float x) const;

    GameScript& gs_;
    std::unique_ptr<FrameMarker> cursor_, pick_;
    Pile* pile_ = nullptr;
    int depth_ = 0; // cards below the top card
    Pile* picked_ = nullptr;
    int pickedDepth_ = 0;
    bool shown_ = false;
    plat::Vec2 pointer_{-1, -1};
    bool pointerHeld_ = false;
};
