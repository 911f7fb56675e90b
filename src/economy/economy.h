#pragma once
#include <memory>

#include "economy/buy_more_gems_dialog.h"
#include "economy/daily_reward_dialog.h"
#include "economy/daily_rewards_manager.h"
#include "economy/fortune_wheel_manager.h"
#include "economy/hints_and_undo_count_manager.h"
#include "economy/inventory_manager.h"
#include "economy/lives_flow_dialogs.h"
#include "economy/lives_manager.h"
#include "economy/out_of_hints_undo_container.h"
#include "platform/hooks.h"

class GameScript;
class calendarScript;

// The counts on the table's hint and undo buttons and the pill of a running
// six-hour period.
struct HintUndoCounters {
    plat::SceneObject *hintsButtonCountText = nullptr, *hintsButtonPlusText = nullptr, *undoButtonCountText = nullptr,
                      *undoButtonPlusText = nullptr, *hintCounterContainer = nullptr, *undoCounterContainer = nullptr, *timePill = nullptr,
                      *unlimitedHintUndoTimeRemaining = nullptr;
    bool wasJustUnlimtedUndosHints = false;
    // The balance and the lives on the table, when no other screen put a
    // balance label up.
    plat::SceneObject *hud = nullptr, *gemsLabel = nullptr, *livesLabel = nullptr;
    std::string livesText; // made again each frame in the same storage
};

// The economy of one run: the wallet, lives, the allowance, the progress
// rewards and their dialogs, attached to the table's hooks and the remote
// settings' refresh. Build it after the table controller (and its menu, whose
// hint and undo buttons carry the counts); it lives as long as the table.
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
    std::unique_ptr<BuyMoreGemsDialog> buyMoreGems;
    std::unique_ptr<OutOfHintsUndoContainer> hintsUndoDialog;
    std::unique_ptr<LivesFlowDialogs> livesFlowDialogs;
    std::unique_ptr<FortuneWheelManager> prizeWheel;
    std::unique_ptr<DailyRewardDialog> dailyRewardDialog;
    HintUndoCounters counters;

    // The level map's hooks into the economy, and the economy's way back to
    // the map (its lives popup, the level chosen, the map shown again).
    void attachMap(calendarScript& cs);

    // The remote settings' refresh (call again when they are attached later).
    void attachRemoteSettings();
    // After the map's hooks are set: lives awarded for the time away, then
    // the wallet's first frame (prices and labels) and the table's counts.
    void Start();

    // GameScript's side of the counts.
    void updateTextForHintUndoButton();
    void ShowHideHintContainer();
    void ShowHideUndoContainer();

private:
    static constexpr float kHudY = 700; // over the map; over the table as far from the top edge
    void buildCounters();
    void placeCounters();
    void frame();
    int updateId_ = 0;
    // What we set on the table, the map and the remote settings, unset when
    // we go. Last, so it goes before anything those hooks reach.
    plat::Connections links_;
};
