/*
 * Checks what progress unlocks and which rewards are paid or reported. Tests set the number of
 * completed velmarks, then ask the daily rewards manager. Where a decision belongs to the first
 * start, they clear the stored preferences and build the world again, since the fixture's own
 * start has already made it.
 */
#include "economy_fixture.h"

using RewardsTest = EconomyTest;

TEST_F(RewardsTest, UnlocksFollowTheHighestCompletedVelmark) {
    struct Case { int completed; bool five, hints, undos; };
    // Hints open at 4 and undos at 10, each tested one below as well. Five lives are open at 6 and
    // still closed at 4.
    const Case cases[] = {
        {0, false, false, false}, {3, false, false, false}, {4, false, true, false},
        {6, true, true, false},   {9, true, true, false},   {10, true, true, true},
    };
    auto& r = *economy->dailyRewards;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.completed);
        completeVelmarks(c.completed);
        EXPECT_EQ(r.LastCompletedVelmark(), c.completed);
        EXPECT_EQ(r.HasUnlockedFiveLives(), c.five);
        EXPECT_EQ(r.HasUnlockedHints(), c.hints);
        EXPECT_EQ(r.HasUnlockedUndos(), c.undos);
        EXPECT_EQ(economy->lives->NumberOfLivesToShow(), c.five ? 5 : 3);
    }
}

TEST_F(RewardsTest, APlayerPastVelmarkSevenAtTheFirstCheckKeepsUndosFromSeven) {
    // The first start of this build, with velmark 8 already behind.
    SecurePlayerPrefs::DeleteAll();
    // The progress has to be set before the world is built, because the check at the start looks
    // at it and stores its answer.
    completeVelmarks(8);
    makeWorld();
    EXPECT_TRUE(economy->dailyRewards->HasUnlockedUndos());
    EXPECT_TRUE(economy->dailyRewards->IsGrandfatheredIntoSeven());
    // Decided once, for good: still true in a later run below ten.
    completeVelmarks(7);
    makeWorld();
    EXPECT_TRUE(economy->dailyRewards->HasUnlockedUndos());

    // A new player who reaches seven later waits for ten.
    SecurePlayerPrefs::DeleteAll();
    completeVelmarks(0);
    makeWorld();
    // The check already ran with no progress, so passing seven now doesn't open the undos early.
    completeVelmarks(6);
    EXPECT_FALSE(economy->dailyRewards->HasUnlockedUndos());
    completeVelmarks(7);
    EXPECT_FALSE(economy->dailyRewards->HasUnlockedUndos());
    completeVelmarks(10);
    EXPECT_TRUE(economy->dailyRewards->HasUnlockedUndos());
}

TEST_F(RewardsTest, WithoutTheMapNothingIsUnlockedAndTheSevenCheckWaits) {
    SecurePlayerPrefs::DeleteAll();
    mapAttached = false;
    makeWorld();
    EXPECT_FALSE(economy->dailyRewards->HasUnlockedUndos());
    // With no map to ask, no answer may be stored, or an older player would be judged as a new one
    // for good.
    EXPECT_FALSE(SecurePlayerPrefs::GetBool("alreadyUnlockedVelmarkSeven"));
    // Once the map answers, the check runs with its progress.
    completeVelmarks(8);
    // The index counts from 0, so with 8 completed the hook says yes to 0 through 7.
    economy->dailyRewards->hooks.didCompleteVelmark = [this](int index) { return index < completed; };
    EXPECT_TRUE(economy->dailyRewards->HasUnlockedUndos());
    EXPECT_TRUE(economy->dailyRewards->IsGrandfatheredIntoSeven());
}

TEST_F(RewardsTest, SeventhFullDayCredits75GemsOnce) {
    auto& r = *economy->dailyRewards;
    SecurePlayerPrefs::SetInt("full_win_count", 6);
    r.RewardUserForDailyChallengeCount();
    EXPECT_EQ(economy->inventory->NumGemsAvailable(), 24);
    SecurePlayerPrefs::SetInt("full_win_count", 7);
    // Only the step to 7 pays: 24 + 75 = 99. A count of 6 or 8 leaves the balance alone.
    r.RewardUserForDailyChallengeCount();
    EXPECT_EQ(economy->inventory->NumGemsAvailable(), 99);
    EXPECT_TRUE(sent("add_more_gems", "purpose", "awarded_gems_for_7_wins"));
    SecurePlayerPrefs::SetInt("full_win_count", 8);
    r.RewardUserForDailyChallengeCount();
    EXPECT_EQ(economy->inventory->NumGemsAvailable(), 99);
    EXPECT_EQ(countOf("add_more_gems"), 1);
}

TEST_F(RewardsTest, ProgressReportSendsEachUnlockOnce) {
    completeVelmarks(10);
    SecurePlayerPrefs::SetBool("hasBeenRewardedDailyProgressChallenges", true);
    economy->dailyRewards->SendProgressReport();
    // The second call finds the flags the first one stored as 1, so the events counted below stay
    // at one each.
    economy->dailyRewards->SendProgressReport();
    for (const char* e : {"unlocked_5_lives", "unlocked_hints", "unlocked_undos", "unlocked_daily_chappenge_big_7_reward"}) {
        EXPECT_EQ(settings().getInt(e), 1) << e;
    }
    EXPECT_EQ(countOf("unlocked_hints"), 1);
    EXPECT_EQ(countOf("unlocked_undos"), 1);
    EXPECT_EQ(countOf("unlocked_daily_chappenge_big_7_reward"), 1);
}

TEST_F(RewardsTest, BarPercent) {
    EXPECT_FLOAT_EQ(DailyRewardsManager::GetBarPercent(7, 7), 1);
    // The first argument is the goal and the second the progress. 9 of 7 is held at 1, and 2 of 8
    // gives 0.25.
    EXPECT_FLOAT_EQ(DailyRewardsManager::GetBarPercent(7, 9), 1);
    EXPECT_FLOAT_EQ(DailyRewardsManager::GetBarPercent(8, 2), 0.25f);
}
