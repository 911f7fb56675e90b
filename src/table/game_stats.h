#pragma once
#include <cstdint>
#include <string>

#include "platform/engine.h"
#include "platform/gui.h"

// Lifetime statistics of one draw mode (GameScript::GameStatsInfo).
struct GameStatsInfo {
    int32_t gamesWon = 0;
    int32_t gamesLost = 0;
    int32_t myShortestTime = 0; // whole seconds, 0 = none yet
    int32_t myShortestTimeSeed = 0;
    int32_t shortestTime = 0;
    int32_t shortestTimeSeed = 0;
    std::string shortestTimePlayerID;
    int32_t longestTime = 0;
    int32_t totalTime = 0;
    int32_t totalTimeWinningGames = 0;
    int32_t myFewestMoves = 0; // 0 = none yet
    int32_t myFewestMovesSeed = 0;
    int32_t fewestMoves = 0;
    int32_t fewestMovesSeed = 0;
    std::string fewestMovesPlayerID;
    int32_t mostMoves = 0;
    int32_t winsWithoutUndo = 0;
    int32_t myHighStandardScore = 0;
    int32_t myHighStandardScoreSeed = 0;
    int32_t highStandardScore = 0;
    int32_t highStandardScoreSeed = 0;
    std::string highStandardScorePlayerID;
    int32_t currentWinningStreak = 0;
    int32_t longestWinningStreak = 0;

    bool operator==(const GameStatsInfo&) const = default;
};

// The two records and their storage in the protected store, under
// "Draw1" / "Draw3" followed by the field name. SecurePlayerPrefs must be
// initialised first.
class GameStats {
public:
    GameStatsInfo gameStatsDraw1;
    GameStatsInfo gameStatsDraw3;

    // A win first marks "MyFirstDraw1" / "MyFirstDraw3" = 3.
    void accumulateDraw1(bool didWin, int32_t time, int32_t moves, int32_t score, bool hadUndo, int32_t seed);
    void accumulateDraw3(bool didWin, int32_t time, int32_t moves, int32_t score, bool hadUndo, int32_t seed);
    static void accumulateStatsInto(GameStatsInfo& gameStats, bool didWin, int32_t time, int32_t moves, int32_t score,
                                    bool hadUndo, int32_t seed);

    void saveGameStats() const;
    void loadGameStats();
    // Writes all 24 keys, then saves the protected store.
    static void saveGameStatsForType(const std::string& gameType, const GameStatsInfo& gameStats);
    static void loadGameStatsForType(const std::string& gameType, GameStatsInfo& gameStats);
    // Integers 0, the six seed fields -1, the texts kept.
    static void resetGameStatsForType(GameStatsInfo& gameStats);
    // Both records, then saved.
    void resetGameStats();
};

// The statistics and rules pages, drawn through the immediate-mode GUI once
// per GUI pass while GameScript is in the state `stats` or `rules`. The
// controller enters and leaves those states; these report what was pressed.
class GameStatsPages {
public:
    enum class PageAction { None, Reset, Done };

    // `input` (may be null) drives drag scrolling; `retina` is the GUI scale.
    GameStatsPages(plat::Gui& gui, const plat::Input* input, int retina);

    int retina;
    // Where the pages draw and at what scale; an empty area is the whole
    // screen at `retina`.
    plat::Rect area;
    float scale = 0;
    void setFrame(plat::Rect a, float s) { area = a; scale = s; }
    // Texture names behind the button and the bottom gradient.
    std::string guiButtonTexture = "guiButtonTexture";
    std::string guiTransparentBottomTexture = "guiTransparentBottomTexture";

    plat::Vec2 statsScrollPosition;
    int statsHeight = 0; // content height, the screen height until first drawn
    plat::Vec2 rulesScrollPosition;
    float touchY = 0;
    float deltaY = 0;
    // Reset was pressed: the page asks "Reset all statistics?" (Yes / No).
    bool confirmingReset = false;

    // One mode's table from y; returns the y below it.
    float gameplayStatsPage(const std::string& title, float y, const GameStatsInfo& gameStats);
    // The rules in a scroll view of w × h at the top left.
    void rulesPage(float w, float h);

    // Whole pages. "Reset" resets `stats` (and saves) before returning Reset;
    // "Done" resets the scroll and returns Done: the caller then restores
    // statsSavedGameState / rulesSavedGameState and re-enables scene input.
    PageAction drawStatsScreen(GameStats& stats);
    PageAction drawRulesScreen();

    // Row texts.
    plat::Rect frameArea() const;
    float frameScale() const { return scale > 0 ? scale : static_cast<float>(retina); }
    static std::string gamesWonText(const GameStatsInfo& s);
    static std::string averageWinningTimeText(const GameStatsInfo& s);

private:
    void dragScroll(plat::Vec2& scroll);
    plat::Gui& gui_;
    const plat::Input* input_;
    bool wasHeld_ = false;
};
