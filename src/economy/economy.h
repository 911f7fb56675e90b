#pragma once
#include <memory>

#include "economy/daily_rewards_manager.h"
#include "economy/hints_and_undo_count_manager.h"
#include "economy/inventory_manager.h"
#include "economy/lives_manager.h"

class GameScript;
class calendarScript;
class EconomyDialogs;

// The economy of one run: the wallet, lives, the allowance and the progress
// rewards, attached to the table's hooks and the remote settings' refresh.
// Build it after the table controller; it lives as long as the table.
class Economy {
public:
    explicit Economy(GameScript& gs);
    ~Economy();
    Economy(const Economy&) = delete;
    Economy& operator=(const Economy&) = delete;

    GameScript& gs;
    std::unique_ptr<InventoryManager> inventory;
    std::unique_ptr<DailyRewardsManager> dailyRewards;
    std::unique_ptr<LivesManager> lives;
    std::unique_ptr<HintsAndUndoCountManager> hintsUndos;

    // The remote settings' refresh (call again when they are attached later).
    void attachRemoteSettings();
    // After the map's hooks are set: lives awarded for the time away, then
    // the wallet's first frame (prices and labels).
    void Start();

private:
    int updateId_ = 0;
};
