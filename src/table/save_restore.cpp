#include "table/save_restore.h"

#include "table/card.h"
#include "table/game_script.h"
#include "table/pile.h"

Card* SaveRestore::tappedCard = nullptr;
Pile* SaveRestore::tappedPile = nullptr;
float SaveRestore::tappedTime = 0;
int32_t SaveRestore::tappedScore = 0;
bool SaveRestore::tappedIsUndo = false;
int32_t SaveRestore::tappedNCardsTurned = 0;

SaveRestore::SaveRestore(int32_t gameSeed, bool daily, int32_t velmarkIndex, int32_t levelIndex, float tapX, float tapY,
                         bool weekly, int32_t weeklyIndex)
    : isWeeklyChallenge(weekly), weeklyChallengeIndex(weeklyIndex), seed(gameSeed), isDailyChallenge(daily),
      dailyChallengeVelmark(velmarkIndex), dailyChallengeLevel(levelIndex),
      dailyChallengePosition(static_cast<int32_t>(tapX) + static_cast<int32_t>(tapY) * 10000),
      dailyChallengePositionX(static_cast<int32_t>(tapX * 10000)) {
    save();
}

void SaveRestore::clearTapped() {
    tappedCard = nullptr;
    tappedPile = nullptr;
    tappedTime = 0;
    tappedScore = 0;
    tappedIsUndo = false;
    tappedNCardsTurned = 0;
}

void SaveRestore::add() {
    // A replay rebuilds the table from these items; it records none.
    if (inPlayback) return;
    bool undo = tappedIsUndo;
    // A card with its destination is a move (or, flagged, an undo); without
    // one only an undo, a draw or a recycle is worth an item.
    if (!(tappedCard && tappedPile) && !undo && tappedNCardsTurned == 0) {
        clearTapped();
        return;
    }
    SaveRestoreItem item;
    if (tappedCard)
        item.card = static_cast<uint16_t>((tappedCard->rankValue() & 0xF) | ((static_cast<int>(tappedCard->suit) & 3) << 4) | 0x40);
    if (undo) item.card |= 0x8000;
    item.pile = GameScript::instance ? GameScript::instance->pileCode(tappedPile) : 255;
    item.nCardsTurned = static_cast<uint8_t>(tappedNCardsTurned & 0xFF);
    item.score = tappedScore;
    item.time = tappedTime;
    items.push_back(item);
    save();
    clearTapped();
}

// The file form lands with the object-graph writer; until then the record
// lives in memory only.
bool SaveRestore::save() { return true; }

std::shared_ptr<SaveRestore> SaveRestore::load() { return nullptr; }

void SaveRestore::apply() {}

bool SaveRestore::applyNext() { return inPlayback; }
