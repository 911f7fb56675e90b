#pragma once
#include <cstdint>
#include <memory>
#include <vector>

class Card;
class Pile;
class GameScript;

struct SaveRestoreItem {
    uint16_t card = 0;         // bits 0-3 rank, 4-5 suit, 6 card present, 15 undo
    uint8_t nCardsTurned = 0;  // 1 or 3 draw, 255 recycle
    uint8_t pile = 255;        // 0-3 foundation, 4-10 tableau + 4, 11 waste, 255 none
    int32_t score = 0;
    float time = 0;
};

// The game in progress: seed, what it belongs to and every action taken.
class SaveRestore {
public:
    SaveRestore() = default;
    SaveRestore(int32_t gameSeed, bool isDailyChallenge, int32_t velmarkIndex, int32_t levelIndex, float tapX, float tapY,
                bool isRealWeeklyChallenge, int32_t weeklyChallengeIndex);

    bool inPlayback = false;
    bool isWeeklyChallenge = false;
    int32_t weeklyChallengeIndex = 0;
    int32_t seed = 0;
    bool isDailyChallenge = false;
    int32_t dailyChallengeVelmark = 0;
    int32_t dailyChallengeLevel = 0;
    int32_t dailyChallengePosition = 0;
    int32_t dailyChallengePositionX = 0;
    std::vector<SaveRestoreItem> items;
    int32_t applyTurn = 0;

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
    bool save();
    // Reads the saved game; null when there is none.
    static std::shared_ptr<SaveRestore> load();
    // Replays every recorded action onto the table.
    void apply();
    // Replays the next recorded action; returns whether the replay goes on.
    bool applyNext();
};
