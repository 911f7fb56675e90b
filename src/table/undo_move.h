#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/math.h"

class Card;
class Pile;
class pileDrag;

// One undoable move; the class-wide list holds them oldest first.
class UndoMove {
public:
    int32_t cardScore = 0;
    int32_t nCardsToFlip = 0;
    plat::Vec3 oldPosition;
    std::optional<std::vector<Card*>> cards; // empty for a draw or a recycle
    Pile* sourcePile = nullptr;
    bool nextSourceCardWasVisible = true;
    Pile* destinationPile = nullptr;
    int32_t autoplayMove = 0;
    int32_t autoplayWrap = 0;

    static std::vector<std::shared_ptr<UndoMove>> undoList;
    static int32_t nextAutoplayMove;
    static int32_t nextAutoplayWrap;

    static void reset();
    void add();
    static void updateScore(int32_t deltaScore);
    static void updateAutoplayMove(int32_t autoplayMove, int32_t autoplayWrap);
    static int undoCount() { return static_cast<int>(undoList.size()); }
    static bool undoMove();

    void setPile(const pileDrag& dragPile);
    // Puts the table back as it was before this record's move.
    void reverse();
    void setSource(Pile* source, bool nextVisible) { sourcePile = source; nextSourceCardWasVisible = nextVisible; }
    void setDestination(Pile* destination) { destinationPile = destination; }
    void setScore(int32_t s) { cardScore = s; }
    void setNCardsToFlip(int32_t n) { nCardsToFlip = n; }
    void setPosition(plat::Vec3 p) { oldPosition = p; }
};
