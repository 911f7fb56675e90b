#pragma once
#include <cstdint>
#include <string>

// The level map controller. Only what the table reads exists so far; the
// map screen, velmarks and crowns join it as they are built.
class calendarScript {
public:
    calendarScript();
    ~calendarScript();
    static calendarScript* singleton;

    int32_t currentVelmarkIndex = 0;
    int32_t currentLevelIndex = 0;
    float currentItemScreenX = 0;
    float currentItemScreenY = 0;
    int32_t movesToWinGold = 0;
    bool shown = false; // the map screen covers the table

    // Results the table reports; the map records crowns from them.
    int32_t lastWinMoves = -1;
    bool lastWinWeekly = false;
    int winReports = 0;
    void onDidWinChallenge(int32_t moves, bool isWeeklyChallenge);
    void ReStart();
    bool isShown() const { return shown; }
    bool processScrollingMode(float dx, float dy, bool dragging, bool returningFromGame);
};
