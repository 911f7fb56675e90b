#pragma once
#include <cstdint>
#include <string>

#include "table/map_link.h"

// The level map controller. Only what the table reads exists so far; the
// map screen, velmarks and crowns join it as they are built.
class calendarScript : public MapLink {
public:
    calendarScript();
    ~calendarScript() override;
    static calendarScript* singleton;

    // Results the table reports; the map records crowns from them.
    int32_t lastWinMoves = -1;
    bool lastWinWeekly = false;
    int winReports = 0;
    void onDidWinChallenge(int32_t moves, bool isWeeklyChallenge) override;
    void ReStart() override;
    bool processScrollingMode(float dx, float dy, bool dragging, bool returningFromGame) override;
};
