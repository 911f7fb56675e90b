#pragma once
#include <functional>
#include <memory>

#include "challenges/daily_weekly_challenge_dialog.h"
#include "challenges/daily_weekly_challenge_manager.h"
#include "challenges/rewards_progress_dialog.h"
#include "challenges/win_dialog.h"

class GameScript;

// The challenges of one run: the day's manager, the challenge, rewards
// progress and win panels, wired to each other and to the economy (the
// wallet and the progress rewards, when they exist). What belongs to the
// map (starting a game, the way back after a win, its label) is left to the
// map's wiring through `manager.hooks` and `win.hooks`. Build it after the
// table (with its remote settings) and the economy, before the table's start.
class Challenges {
public:
    explicit Challenges(GameScript& gs);
    ~Challenges();
    Challenges(const Challenges&) = delete;
    Challenges& operator=(const Challenges&) = delete;

    GameScript& gs;
    DailyWeeklyChallengeManager& manager;
    WinDialog win;
    DailyWeeklyChallengeDialog dialog;
    RewardsProgressDialog rewards;

    // What the map does on the way back after a win: show itself, and show
    // a level's new crown (its stars, the next velmark).
    std::function<void()> showMap;
    std::function<void()> showLevelWinOnMap;

    // Back to the map after a win (the win panel's way out): the map, then
    // for a challenge game its record and panel, for a level the map's own
    // celebration; skip opens the rewards progress instead of the panel.
    void showCalendarFromWinScreen(bool skipChallengeDialog);
    // The challenge part of it: the challenge panel with the win's overlay,
    // or with skip the rewards progress; the win is recorded in between.
    void showChallengeWinOnMap(bool skipChallengeDialog);
};
