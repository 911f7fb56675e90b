#pragma once
#include <cstdint>

// What the table knows of the level map above it: the level being played and
// the calls it makes when a level game ends or the map is shown. The map's
// controller implements it; the table never includes the map.
class MapLink {
public:
    virtual ~MapLink() = default;

    int32_t currentVelmarkIndex = 0;
    int32_t currentLevelIndex = 0;
    float currentItemScreenX = 0;
    float currentItemScreenY = 0;
    int32_t movesToWinGold = 0;
    bool shown = false; // the map screen covers the table

    bool isShown() const { return shown; }
    virtual void onDidWinChallenge(int32_t moves, bool isWeeklyChallenge) = 0;
    virtual void ReStart() = 0;
    virtual bool processScrollingMode(float dx, float dy, bool dragging, bool returningFromGame) = 0;
};
