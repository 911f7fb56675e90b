#pragma once
#include <functional>
#include <string>

#include "platform/hooks.h"

class GameScript;

// Permanent rewards for progress on the map (five lives, free hints, free
// undos) and the one-time gem award for enough full challenge days.
class DailyRewardsManager {
public:
    explicit DailyRewardsManager(GameScript& gs);
    ~DailyRewardsManager();
    static DailyRewardsManager* instance;
    static DailyRewardsManager& Instance() { return *instance; }

    int velmark_for_five_lives = 6;
    int velmark_for_unlimited_hints = 4;
    int velmark_for_unlimited_undos = 10;
    int num_daily_challenges_for_gems = 7;
    int num_gems_to_award_for_daily_challenges = 75;
    bool hasSetupConfigItems = false;

    // The calls out of the progress rewards, set by the economy's attachMap;
    // unset means the map does not exist yet.
    struct Hooks {
        plat::HookSet set;
        // Map: a velmark index (0-49) is completed.
        plat::Hook<bool(int)> didCompleteVelmark{set, "didCompleteVelmark"};
        // Map: the highest completed velmark number (0 for none; kept by the map, asked several times a frame).
        plat::Hook<int()> lastCompletedVelmark{set, "lastCompletedVelmark"};
    } hooks;

    void SetupFromConfig();
    int LastCompletedVelmark() const;
    bool DidCompleteVelmarkIndex(int index) const { return hooks.didCompleteVelmark && hooks.didCompleteVelmark(index); }
    bool HasUnlockedFiveLives();
    bool HasUnlockedHints();
    bool HasUnlockedUndos();
    bool IsGrandfatheredIntoSeven() const;
    void OneTimeCheckForUnlockedAtSeven();
    void RewardUserForDailyChallengeCount();
    void SendProgressReport();
    void SendCloudForUnlock(const std::string& key);
    static float GetBarPercent(int numToWin, int ofNumberOfItems);

private:
    GameScript& gs_;
};
