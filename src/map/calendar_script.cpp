#include "map/calendar_script.h"

calendarScript* calendarScript::singleton = nullptr;

calendarScript::calendarScript() { singleton = this; }

calendarScript::~calendarScript() {
    if (singleton == this) singleton = nullptr;
}

void calendarScript::onDidWinChallenge(int32_t moves, bool isWeeklyChallenge) {
    lastWinMoves = moves;
    lastWinWeekly = isWeeklyChallenge;
    ++winReports;
}

void calendarScript::ReStart() {}

bool calendarScript::processScrollingMode(float, float, bool, bool) { return false; }
