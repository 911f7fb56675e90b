#pragma once
#include <functional>
#include <string>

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

    // The level map's answer for a velmark index (0-49), set by the map's
    // wiring; unset means the map does not exist yet.
    std::function<bool(int)> didCompleteVelmark;
    // The same map's highest completed velmark number (0 for none), asked
    // several times a frame: the map keeps it until its progress changes.
    std::function<int()> lastCompletedVelmark;

    void SetupFromConfig();
    int LastCompletedVelmark() const;
    bool DidCompleteVelmarkIndex(int index) const { return didCompleteVelmark && didCompleteVelmark(index); }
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
