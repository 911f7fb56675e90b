#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/nrbf/records.h"

class Card;
class Pile;
class GameScript;

// One recorded action: card (bits 0-3 rank, 4-5 suit, 6 card present, 15
// undo), nCardsTurned (1 or 3 draw, 255 recycle), pile (0-3 foundation, 4-10
// tableau + 4, 11 waste, 255 none), score and time after it. The file's item
// record is used as it is.
using SaveRestoreItem = nrbf::SaveRestoreItemRecord;

// The game in progress: seed, what it belongs to and every action taken,
// kept in "/gameState.dat" of the data folder and replayed at start-up.
class SaveRestore : public nrbf::SaveRestoreFields {
public:
    SaveRestore() = default;
    // Writes the file at once.
    SaveRestore(int32_t gameSeed, bool isDailyChallenge, int32_t velmarkIndex, int32_t levelIndex, float tapX, float tapY,
                bool isRealWeeklyChallenge, int32_t weeklyChallengeIndex);

    // The pending record the move code fills during one action.
    static Card* tappedCard;
    static Pile* tappedPile;
    static float tappedTime;
    static int32_t tappedScore;
    static bool tappedIsUndo;
    static int32_t tappedNCardsTurned;
    static void clearTapped();

    bool HasMadeMoves() const { return !items.empty(); }
    // Turns the pending record into an item when it describes an action.
    void add();
    // Replaces the file with the whole record (nothing is written during
    // self-play); false when the write failed.
    bool save();
    // Reads the saved game; null when there is none or it cannot be used
    // (an unusable file is removed).
    static std::shared_ptr<SaveRestore> load();
    // Deletes the file.
    void forget();

    // The first face-up card of that rank (1-13) and suit (0-3), searched as
    // a replay needs it; null when none.
    Card* findCard(int rank, int suit);
    // Deals the record's seed again, silently, for a replay.
    void applyStart();
    // Replays the next action (developer stepping); whether the replay goes on.
    bool applyNext();
    // Replays one action through the ordinary move code.
    void apply(const SaveRestoreItem& item);
    // Replays every recorded action onto the table.
    void apply();

    // The same deal started again, or another one, without a new record: the
    // record starts over so that it keeps describing the table.
    void restartFor(int32_t gameSeed, bool daily);

    nrbf::SaveRestoreRecord toRecord() const;
    static SaveRestore fromRecord(const nrbf::SaveRestoreRecord& r);
    // "/gameState.dat" in the running game's data folder; empty without one.
    static std::string filePath();

private:
    // Draw counts seen by the running replay, to tell the draw mode.
    bool replayedDraw1_ = false;
    bool replayedDraw3_ = false;
    // The last file's bytes, kept so the next write reuses the memory.
    std::vector<uint8_t> encoded_;
};
