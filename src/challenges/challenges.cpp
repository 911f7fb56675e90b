/*
 * Builds the challenge manager and its three panels for one run and joins them by hooks to the
 * wallet, the progress rewards, the remote numbers and each other. The economy's objects are
 * looked up at each call, so a hook answers 0 or false, or does nothing, while they do not exist.
 * A won game enters through recordChallengeWin, and the map later presents it through
 * showChallengeWinOnMap.
 */
#include "challenges/challenges.h"

#include "economy/daily_rewards_manager.h"
#include "economy/inventory_manager.h"
#include "prefs/remote_settings.h"
#include "prefs/secure_player_prefs.h"
#include "table/game_script.h"

namespace {
DailyWeeklyChallengeManager& managerFor(GameScript&) { return *DailyWeeklyChallengeManager::Instance(); }
int gemsNow() { return InventoryManager::instance ? InventoryManager::instance->NumGemsAvailable() : 0; }
} // namespace

// The class declares manager before dialog, so the reference handed to the dialog is already
// bound.
Challenges::Challenges(GameScript& g) : gs(g), manager(managerFor(g)), win(g), dialog(g, manager), rewards(g) {
    // The wallet.
    manager.hooks.addGemsSyncToServer = [](int amount) {
        if (InventoryManager::instance) InventoryManager::instance->AddGemsSyncToServer(amount);
    };
    manager.hooks.numGemsAvailable = gemsNow;
    win.hooks.numGemsAvailable = gemsNow;
    dialog.hooks.numGemsAvailable = gemsNow;
    // The progress rewards.
    manager.hooks.rewardUserForDailyChallengeCount = [] {
        if (DailyRewardsManager::instance) DailyRewardsManager::instance->RewardUserForDailyChallengeCount();
    };
    // Wraps a DailyRewardsManager question as a hook. The inner lambda copies f, because the outer
    // argument is gone by the time the hook runs.
    auto rewardsAsk = [](bool (DailyRewardsManager::*f)()) {
        return [f] { return DailyRewardsManager::instance && (DailyRewardsManager::instance->*f)(); };
    };
    rewards.hooks.hasUnlockedFiveLives = rewardsAsk(&DailyRewardsManager::HasUnlockedFiveLives);
    rewards.hooks.hasUnlockedHints = rewardsAsk(&DailyRewardsManager::HasUnlockedHints);
    rewards.hooks.hasUnlockedUndos = rewardsAsk(&DailyRewardsManager::HasUnlockedUndos);
    rewards.hooks.isGrandfathered = [] { return DailyRewardsManager::instance && DailyRewardsManager::instance->IsGrandfatheredIntoSeven(); };
    rewards.hooks.lastCompletedVelmark = [] { return DailyRewardsManager::instance ? DailyRewardsManager::instance->LastCompletedVelmark() : 0; };
    rewards.hooks.oneTimeCheckForUnlockedAtSeven = [] {
        if (DailyRewardsManager::instance) DailyRewardsManager::instance->OneTimeCheckForUnlockedAtSeven();
    };
    rewards.hooks.sendProgressReport = [] {
        if (DailyRewardsManager::instance) DailyRewardsManager::instance->SendProgressReport();
    };
    rewards.hooks.trophyScreenShown = [&g] { return g.trophyScreenShown; };
    rewards.hooks.hasBeenRewardedDailyProgressChallenges = [] { return SecurePlayerPrefs::GetBool("hasBeenRewardedDailyProgressChallenges"); };
    // The tunable numbers, read where used (built-in defaults without them).
    if (g.remoteSettings) {
        auto remote = [&g](const std::string& key) { return g.remoteSettings->getInt(key); };
        win.hooks.remoteInt = remote;
        rewards.hooks.remoteInt = remote;
    }
    // The panels reach each other.
    manager.hooks.hideDialog = [this] { dialog.HideDailyWeeklyChallengeDialog(false); };
    win.hooks.showDailyWeeklyChallengeDialog = [this](bool w) { dialog.ShowDailyWeeklyChallengeDialog(w); };
    // A saved challenge game from a day that has ended is not resumed.
    links_.set(g.hooks.IsDailyChallengeAndItHasDailyChallengeExpired, [this](const SaveRestore& r) {
        return manager.IsDailyChallengeAndItHasDailyChallengeExpired(r.isWeeklyChallenge);
    });
}

Challenges::~Challenges() {
    // The hook on the table captures this, so it goes first. The panels are members and are
    // destroyed after this body, with the manager already released; the challenge dialog's
    // destructor therefore leaves the manager alone.
    links_.disconnect();
    DailyWeeklyChallengeManager::Release();
}

bool Challenges::recordChallengeWin() { return manager.RecordChallengeWin(gs.weeklyChallengeIndex); }

void Challenges::showChallengeWinOnMap(bool skipChallengeDialog) {
    if (skipChallengeDialog) {
        gs.analytics->logEvent("show_reward_progress_dialog");
        rewards.ShowRewardsProgressDialog();
    } else {
        // The win was booked when the table reported it; the panel shows
        // its overlay while the win is fresh.
        dialog.ShowDailyWeeklyChallengeDialog(true);
        // The show call does nothing when the panel is already up, so these two calls bring an
        // open panel up to date. On a panel just opened, the overlay call returns at once, because
        // the show has already cleared isFreshWin.
        dialog.RefreshCurrentWinState();
        dialog.ShowWinGemsOveraly();
    }
}
