/*
 * Turns progress on the map into permanent unlocks by comparing the last completed velmark with
 * thresholds from the remote configuration. The HasUnlocked queries load the configuration on
 * demand and answer false until it has loaded. Secure prefs hold the one-time decisions, such as
 * the gem award, while plain settings remember which unlock events were already logged.
 */
#include "economy/daily_rewards_manager.h"

#include "economy/economy_util.h"
#include "economy/inventory_manager.h"
#include "platform/log.h"
#include "prefs/secure_player_prefs.h"
#include "table/game_script.h"

DailyRewardsManager* DailyRewardsManager::instance = nullptr;

DailyRewardsManager::DailyRewardsManager(GameScript& gs) : gs_(gs) { instance = this; }

DailyRewardsManager::~DailyRewardsManager() {
    // A newer manager may have taken over the pointer, and it must not be cleared by the older
    // one.
    if (instance == this) instance = nullptr;
}

void DailyRewardsManager::SetupFromConfig() {
    if (hasSetupConfigItems) return;
    int five = econ::remoteInt(gs_, "velmark_for_five_lives", 6);
    // Zero counts as a configuration that is not usable yet: the flag stays false and the next
    // query tries again. After one success the values stay fixed for the life of this object.
    if (five == 0) return;
    velmark_for_five_lives = five;
    velmark_for_unlimited_hints = econ::remoteInt(gs_, "velmark_for_unlimited_hints", 4);
    velmark_for_unlimited_undos = econ::remoteInt(gs_, "velmark_for_unlimited_undos", 10);
    num_daily_challenges_for_gems = econ::remoteInt(gs_, "num_daily_challenges_for_gems", 7);
    num_gems_to_award_for_daily_challenges = econ::remoteInt(gs_, "num_gems_to_award_for_daily_challenges", 75);
    hasSetupConfigItems = true;
}

int DailyRewardsManager::LastCompletedVelmark() const {
    if (hooks.lastCompletedVelmark) return hooks.lastCompletedVelmark();
    // Without the map's own answer, the scan runs from the top and turns an index into a number:
    // index 9 gives 10, and nothing completed gives 0.
    for (int i = 49; i >= 0; --i)
        if (DidCompleteVelmarkIndex(i)) return i + 1;
    return 0;
}

bool DailyRewardsManager::HasUnlockedFiveLives() {
    SetupFromConfig();
    return hasSetupConfigItems && LastCompletedVelmark() >= velmark_for_five_lives;
}

bool DailyRewardsManager::HasUnlockedHints() {
    SetupFromConfig();
    return hasSetupConfigItems && LastCompletedVelmark() >= velmark_for_unlimited_hints;
}

bool DailyRewardsManager::HasUnlockedUndos() {
    // This must come before the threshold is chosen, since it may write the flag that
    // IsGrandfatheredIntoSeven reads. At velmark 8 a grandfathered player passes 7, while others
    // fail the default 10.
    OneTimeCheckForUnlockedAtSeven();
    SetupFromConfig();
    if (!hasSetupConfigItems) return false;
    int threshold = IsGrandfatheredIntoSeven() ? 7 : velmark_for_unlimited_undos;
    return LastCompletedVelmark() >= threshold;
}

bool DailyRewardsManager::IsGrandfatheredIntoSeven() const { return SecurePlayerPrefs::GetBool("grandfathered_7"); }

void DailyRewardsManager::OneTimeCheckForUnlockedAtSeven() {
    // Before the map is attached progress would read as 0, and that answer would be stored for
    // good, so the check waits for the hook.
    if (!hooks.didCompleteVelmark || SecurePlayerPrefs::GetBool("alreadyUnlockedVelmarkSeven")) return;
    SecurePlayerPrefs::SetBool("alreadyUnlockedVelmarkSeven", true);
    SecurePlayerPrefs::SetBool("grandfathered_7", LastCompletedVelmark() >= 7);
    SecurePlayerPrefs::Save();
}

void DailyRewardsManager::RewardUserForDailyChallengeCount() {
    SetupFromConfig();
    if (hasSetupConfigItems && SecurePlayerPrefs::GetInt("full_win_count") >= num_daily_challenges_for_gems &&
        !SecurePlayerPrefs::GetBool("hasBeenRewardedDailyProgressChallenges")) {
        // The flag goes up before the gems are added, so another call cannot award them again.
        SecurePlayerPrefs::SetBool("hasBeenRewardedDailyProgressChallenges", true);
        if (InventoryManager::instance) InventoryManager::instance->AddGemsSyncToServer(num_gems_to_award_for_daily_challenges);
        gs_.analytics->logEvent("add_more_gems", "purpose", std::string("awarded_gems_for_7_wins"));
    }
    SecurePlayerPrefs::Save();
}

void DailyRewardsManager::SendProgressReport() {
    plat::Log::write("sending progress report");
    if (HasUnlockedFiveLives()) SendCloudForUnlock("unlocked_5_lives");
    if (HasUnlockedHints()) SendCloudForUnlock("unlocked_hints");
    if (HasUnlockedUndos()) SendCloudForUnlock("unlocked_undos");
    if (SecurePlayerPrefs::GetBool("hasBeenRewardedDailyProgressChallenges")) SendCloudForUnlock("unlocked_daily_chappenge_big_7_reward");
}

void DailyRewardsManager::SendCloudForUnlock(const std::string& key) {
    auto& settings = gs_.engine.settings();
    // The key is both the settings marker and the event name, so renaming it would log the event
    // again for players who already sent it.
    if (settings.hasKey(key)) return;
    settings.setInt(key, 1);
    settings.save();
    gs_.analytics->logEvent(key);
}

float DailyRewardsManager::GetBarPercent(int numToWin, int ofNumberOfItems) {
    // With 7 to win, 3 gives about 0.43 and 9 gives 1. A target of 0 also returns 1 for any count
    // from 0 up, which avoids dividing by zero.
    if (numToWin <= ofNumberOfItems) return 1;
    return static_cast<float>(ofNumberOfItems) / static_cast<float>(numToWin);
}
