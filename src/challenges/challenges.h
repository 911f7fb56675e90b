#pragma once
#include <functional>
#include <memory>

#include "platform/hooks.h"

#include "challenges/daily_weekly_challenge_dialog.h"
#include "challenges/daily_weekly_challenge_manager.h"
#include "challenges/rewards_progress_dialog.h"
#include "challenges/win_dialog.h"

class GameScript;

// The challenges of one run: the day's manager, the challenge, rewards
// progress and win panels, wired to each other and to the economy (the
// wallet and the progress rewards, when they exist). What belongs to the
// map (starting a game, the way back after a win, its label) is left to the
// map's wiring through `manager.hooks` and `win.hooks`, set there once.
// Build it after the table (with its remote settings) and the economy,
// before the table's start.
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

    // The table reported a won challenge game: booked at once (false when
    // its challenge day has ended and nothing was booked).
    bool recordChallengeWin();
    // The map's way back after a challenge win: the challenge panel with the
    // win's gem overlay, or with skip the rewards progress.
    void showChallengeWinOnMap(bool skipChallengeDialog);

private:
    // What this set on other objects, unset when it goes (the last member).
    plat::Connections links_;
};
