/*
 * Runs the daily challenge manager through one server day and into the next. A test starts a
 * manager at a chosen server moment; the delivered time stamp gives it a day name, and that name
 * prefixes the keys under which wins, gem amounts, collection and the free spin are stored. Tests
 * then report wins, double or collect gems, or move a clock, and read back both the manager's
 * answers and the raw stored values. Two clocks matter: the server's names the day, while the
 * device's runs the countdown between stamps. A new server time takes effect only after a request
 * and a delivery.
 */
#include "challenge_fixture.h"
#include "platform/log.h"
#include "prefs/secure_player_prefs.h"

using M = DailyWeeklyChallengeManager;

namespace {
// 17 March of a year that is not a leap year, 21:30 on the server.
const int64_t kMarch17 = FakeDatabase::msOf(2027, 3, 17, 21, 30, 0);
} // namespace

// At 21:30 the day has 2.5 hours left, which is 9000 seconds. The text form counts down from
// 02:30:00, while the double is negative as long as the day still runs. Win names are the day name
// plus a number from 1, so winNames[0] ends in 1.
TEST_F(ChallengeTest, TheFirstTimeStampNamesTheDayAndStartsTheCountdown) {
    auto& m = startAt(kMarch17);
    std::string id = engine->settings().getString(M::guid_key);
    EXPECT_TRUE(M::isGuidText(id)) << id;
    EXPECT_EQ(db.values.at("daily_challenge_timestamp/" + id + "/timestamp"), std::to_string(kMarch17));
    EXPECT_EQ(m.dailyChallengeName, "2027/03/17_v2.1-");
    EXPECT_EQ(m.winNames[0], "2027/03/17_v2.1-1");
    EXPECT_EQ(m.winNames[4], "2027/03/17_v2.1-5");
    EXPECT_EQ(m.GetTimeRemainingAsString(), "02:30:00");
    EXPECT_NEAR(m.TimeRemainingAsDouble(), -9000, 1e-6);
    EXPECT_EQ(label, "0 of 5");
    EXPECT_TRUE(m.CanShowFreeSpin());
    EXPECT_FALSE(m.HasUsedFreeSpinOfTheDay());
    m.SetTHatHasUsedFreeSpinOfTheDay();
    EXPECT_TRUE(m.HasUsedFreeSpinOfTheDay());
    // The identifier is made once: a second start keeps it.
    mgr.reset();
    startAt(kMarch17);
    EXPECT_EQ(engine->settings().getString(M::guid_key), id);
}

// The free spin is the day's own: another day's name reads its own answer,
// and an answer written behind the manager's back is seen.
TEST_F(ChallengeTest, TheFreeSpinUsedIsReadForTheDayNamed) {
    auto& m = startAt(kMarch17);
    std::string today = m.dailyChallengeName;
    m.SetTHatHasUsedFreeSpinOfTheDay();
    EXPECT_TRUE(m.HasUsedFreeSpinOfTheDay());
    m.dailyChallengeName = "2027/03/18_v2.1-";
    EXPECT_FALSE(m.HasUsedFreeSpinOfTheDay());
    SecurePlayerPrefs::SetBool("2027/03/18_v2.1-free_of_the_day", true);
    EXPECT_TRUE(m.HasUsedFreeSpinOfTheDay());
    // The key is removed directly in the store, so an answer remembered from the earlier true
    // would show up here as a wrong result.
    SecurePlayerPrefs::DeleteKey(today + "free_of_the_day");
    m.dailyChallengeName = today;
    EXPECT_FALSE(m.HasUsedFreeSpinOfTheDay());
}

// Without a day name there is no key to store anything under, so the manager answers on the closed
// side: the free spin counts as used, a win leaves no fresh mark and no challenge starts.
TEST_F(ChallengeTest, BeforeAnyTimeStampTheDayIsUnknownAndNothingIsRecorded) {
    db.failWrites = true; // no time stamp ever comes back
    auto& m = startAt(kMarch17);
    EXPECT_EQ(m.dailyChallengeName, "");
    EXPECT_TRUE(m.HasUsedFreeSpinOfTheDay());
    EXPECT_FALSE(m.CanShowFreeSpin());
    m.UnlockThroughIndex(1);
    EXPECT_FALSE(m.isFreshWin);
    EXPECT_FALSE(m.StartChallenge(0));
    EXPECT_TRUE(started.empty());
    // A readiness check in that state binds to the earliest date, whose day
    // is long over.
    m.ReadyToShowDailyChallenge();
    EXPECT_EQ(m.dailyChallengeName, "0001/01/01_v2.1-");
    EXPECT_EQ(m.GetTimeRemainingAsString(), "00:00:00");
}

// The index is day of year times 15, plus the challenge index times the day of the month plus 10.
// For 17 March, day 76, index 2 that is 76 * 15 + 2 * 27 = 1194. In a leap year the same date is
// day 77, so index 0 moves from 1140 to 1155.
TEST_F(ChallengeTest, GameIndicesFollowTheServerDate) {
    struct Case { int y, m, d; int index; int expected; };
    const Case cases[] = {
        {2027, 3, 17, 0, 1140}, {2027, 3, 17, 1, 1167}, {2027, 3, 17, 2, 1194},
        {2028, 3, 17, 0, 1155},              // leap year: day 77
        {2027, 1, 1, 9, 15 + 9 * 11},        // first day of the year
        {2027, 12, 31, 4, 365 * 15 + 4 * 41}, // last day
    };
    for (const Case& c : cases) {
        // The old manager goes first, because startAt would otherwise build the new one while the
        // old one is still alive.
        mgr.reset();
        auto& m = startAt(FakeDatabase::msOf(c.y, c.m, c.d, 12));
        EXPECT_EQ(m.SeedFromFetchedServerDate(c.index), c.expected) << c.y << "-" << c.m << "-" << c.d << " #" << c.index;
    }
}

// UnlockThroughIndex takes challenge numbers from 1. After three wins last_won holds 3, and the
// key ending in 3 holds that challenge's gem amount, 2, not a count.
TEST_F(ChallengeTest, WinsAreRecordedInOrderAndOnlyOnce) {
    auto& m = startAt(kMarch17);
    winThrough(0, 3);
    EXPECT_EQ(SecurePlayerPrefs::GetInt(dayKey("last_won")), 3);
    EXPECT_EQ(SecurePlayerPrefs::GetInt(dayKey("3")), 2);
    EXPECT_TRUE(m.isFreshWin);
    EXPECT_EQ(m.NextLevelToUnlock(), 4);
    // Both marks of the last win are cleared by hand, so that a repeated win which set them again
    // would be noticed below.
    m.isFreshWin = false;
    m.lastWinName.clear();
    // Challenge 3 won again (or an earlier one): nothing changes.
    m.UnlockThroughIndex(3);
    m.UnlockThroughIndex(2);
    EXPECT_EQ(SecurePlayerPrefs::GetInt(dayKey("last_won")), 3);
    EXPECT_EQ(SecurePlayerPrefs::GetInt(dayKey("3")), 2);
    EXPECT_FALSE(m.isFreshWin);
    EXPECT_EQ(m.lastWinName, "");
}

// RecordChallengeWin takes an index from 0, so index 0 books challenge 1. With two wins the next
// index is 2, which matches the stored index and replaces the reported 0, booking challenge 3.
// With three wins the next index is 3, so a stored 1 is passed over and the 0 only repeats
// challenge 1.
TEST_F(ChallengeTest, TheMapsReportOfAWinRecordsTheChallengePlayed) {
    auto& m = startAt(kMarch17);
    m.RecordChallengeWin(0);
    EXPECT_EQ(m.WonToday(), 1);
    m.RecordChallengeWin(1);
    EXPECT_EQ(m.WonToday(), 2);
    // A restored game reports index 0; the stored index of the challenge
    // being played (the next one) wins.
    SecurePlayerPrefs::SetInt(M::stored_index_key, 2);
    m.RecordChallengeWin(0);
    EXPECT_EQ(m.WonToday(), 3);
    // A stored index that is not the next challenge leaves the 0 alone.
    SecurePlayerPrefs::SetInt(M::stored_index_key, 1);
    m.RecordChallengeWin(0);
    EXPECT_EQ(m.WonToday(), 3);
}

// The five default amounts add up to 11. Doubling replaces the stored 4 of challenge 5 with 8,
// giving 11 - 4 + 8 = 15. The remembered win is then dropped, so a second call finds nothing to
// double.
TEST_F(ChallengeTest, DefaultAmountsAndDoublingRightAfterAWin) {
    auto& m = startAt(kMarch17);
    winThrough(0, 5);
    EXPECT_EQ(m.GemsEarnedInCurrentSet(), 11);
    m.DoubleGemsForLastLevelWon(); // challenge 5: 4 becomes 8
    EXPECT_EQ(SecurePlayerPrefs::GetInt(dayKey("5")), 8);
    EXPECT_EQ(m.GemsEarnedInCurrentSet(), 15);
    m.DoubleGemsForLastLevelWon(); // the win was forgotten: once only
    EXPECT_EQ(m.GemsEarnedInCurrentSet(), 15);
}

// Doubling reaches only the latest win, so it has to follow each win before the next one is
// recorded. Done five times it turns 11 into 22.
TEST_F(ChallengeTest, DoublingEveryWinOfTheSetMakesTwiceTheAmount) {
    auto& m = startAt(kMarch17);
    for (int i = 1; i <= 5; ++i) {
        m.UnlockThroughIndex(i);
        m.DoubleGemsForLastLevelWon();
    }
    EXPECT_EQ(m.GemsEarnedInCurrentSet(), 22);
}

TEST_F(ChallengeTest, ALaterDoubleAfterTheNextSetsFirstWinLeavesTheOldOneAlone) {
    auto& m = startAt(kMarch17);
    winThrough(0, 5);
    // Copied now because dayKey builds keys from the manager's current day name, which the next
    // time stamp replaces.
    std::string day1 = m.dailyChallengeName;
    // The next day: a new time stamp, a new set.
    db.serverMs = FakeDatabase::msOf(2027, 3, 18, 9);
    // The request makes the database stamp the new server time, and the delivery hands it to the
    // manager. The day name changes only after both.
    m.refreshTimestamp();
    db.deliver();
    ASSERT_EQ(m.dailyChallengeName, "2027/03/18_v2.1-");
    EXPECT_EQ(m.WonToday(), 0);
    m.UnlockThroughIndex(1);
    m.DoubleGemsForLastLevelWon();
    // The double belongs to the new day's first win, raising its 1 to 2, while the amount of 4
    // from the day before stays as it was.
    EXPECT_EQ(SecurePlayerPrefs::GetInt(day1 + "5"), 4);
    EXPECT_EQ(SecurePlayerPrefs::GetInt(dayKey("1")), 2);
}

// StartChallenge counts from 0. With two wins, indices 0 and 1 are won and 2 is next, so 4 is
// refused. A refusal leaves the dialog open and starts no game; each accepted start hides the
// dialog once.
TEST_F(ChallengeTest, OnlyTheNextOrAWonChallengeStarts) {
    auto& m = startAt(kMarch17);
    winThrough(0, 2);
    int hidden = 0;
    m.hooks.hideDialog = [&] { ++hidden; };
    plat::Log::startCapture();
    EXPECT_FALSE(m.StartChallenge(4));
    EXPECT_TRUE(plat::Log::contains("CANNOT::: lastWonIndex: 2"));
    plat::Log::stopCapture();
    EXPECT_TRUE(started.empty());
    EXPECT_EQ(hidden, 0);
    EXPECT_TRUE(m.StartChallenge(2)); // the next one
    EXPECT_TRUE(m.StartChallenge(0)); // a won one, again
    ASSERT_EQ(started.size(), 2u);
    EXPECT_EQ(started[0].game, m.SeedFromFetchedServerDate(2));
    EXPECT_EQ(started[0].challenge, 2);
    EXPECT_TRUE(started[0].weekly);
    EXPECT_EQ(hidden, 2);
    ASSERT_EQ(analytics.count("play_daily_challenge"), 2);
    EXPECT_EQ(analytics.events[0].param, "level");
    // The analytics level counts from 1, so index 2 is reported as level_3.
    EXPECT_EQ(analytics.events[0].value, "level_3");
}

// Index 5 opens only after three steps in this order: win the first five, collect their gems, then
// choose five more. Each refusal below leaves out at least one of them. Even then the challenges
// open one at a time, so index 6 stays shut until index 5 is won.
TEST_F(ChallengeTest, TheSecondFiveWaitForCollectingAndChoosingThem) {
    auto& m = startAt(kMarch17);
    winThrough(0, 5);
    EXPECT_FALSE(m.StartChallenge(5));
    EXPECT_FALSE(m.Play5More()); // not before the first five are collected
    EXPECT_FALSE(m.IsPlaying5More());
    EXPECT_FALSE(m.StartChallenge(5));
    EXPECT_EQ(m.CollectGems(), 11);
    EXPECT_FALSE(m.StartChallenge(5)); // collected, but five more not chosen
    EXPECT_TRUE(m.Play5More());
    EXPECT_TRUE(m.StartChallenge(5));
    EXPECT_FALSE(m.StartChallenge(6));
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].challenge, 5);
}

// CollectGems returns what it credited, which is 0 both for an unfinished set and for one already
// collected. The label changes on a readiness check, so the test runs one before reading it.
TEST_F(ChallengeTest, CollectingCreditsEachSetOnce) {
    auto& m = startAt(kMarch17);
    winThrough(0, 4);
    EXPECT_FALSE(m.CanCollectPhase1());
    EXPECT_EQ(m.CollectGems(), 0);
    m.UnlockThroughIndex(5);
    m.ReadyToShowDailyChallenge();
    EXPECT_EQ(label, "Collect!");
    EXPECT_TRUE(m.CanCollectPhase1());
    EXPECT_EQ(m.CollectGems(), 11);
    EXPECT_EQ(wallet, 11);
    EXPECT_TRUE(m.HasCollectedPhase1Gems());
    EXPECT_EQ(m.CollectGems(), 0);
    EXPECT_EQ(wallet, 11);
    m.ReadyToShowDailyChallenge();
    EXPECT_EQ(label, "COMPLETE");
    EXPECT_EQ(analytics.count("collect_daily_challenge_gems"), 1);
    EXPECT_EQ(analytics.count("add_more_gems"), 1);

    // Choosing five more makes the second set the current one. Its earned amount therefore starts
    // at 0, although the wins still count on from 5 of 10. Its 14 gems bring the wallet from 11 to
    // 25.
    ASSERT_TRUE(m.Play5More());
    m.ReadyToShowDailyChallenge();
    EXPECT_EQ(label, "5 of 10");
    EXPECT_EQ(m.GemsEarnedInCurrentSet(), 0);
    winThrough(5, 10);
    EXPECT_EQ(m.GemsEarnedInCurrentSet(), 2 + 2 + 3 + 3 + 4);
    m.ReadyToShowDailyChallenge();
    EXPECT_EQ(label, "Collect!");
    EXPECT_EQ(m.CollectGems(), 14);
    EXPECT_EQ(wallet, 25);
    EXPECT_EQ(m.CollectGems(), 0);
    m.ReadyToShowDailyChallenge();
    EXPECT_EQ(label, "COMPLETE");
    EXPECT_EQ(analytics.count("collect_daily_challenge_gems_2"), 1);
    // The event must carry the right purpose as well as the name. If several events had this name,
    // the last one would decide.
    bool found = false;
    for (auto& e : analytics.events)
        if (e.name == "add_more_gems_2") found = e.param == "purpose" && e.value == "collect_daily_challenge_gems_2";
    EXPECT_TRUE(found);
}

// Four wins are not a full day, so the first count changes nothing. After the fifth, win_happened
// is stored under the day's name and keeps the second call from counting or rewarding again. The
// mark ending in _2 stays unset with only five wins.
TEST_F(ChallengeTest, AFullDayCountsOnce) {
    auto& m = startAt(kMarch17);
    winThrough(0, 4);
    m.CountFullDays();
    EXPECT_EQ(SecurePlayerPrefs::GetInt(M::daily_challeng_win_string), 0);
    m.UnlockThroughIndex(5);
    m.CountFullDays();
    m.CountFullDays();
    EXPECT_EQ(SecurePlayerPrefs::GetInt(M::daily_challeng_win_string), 1);
    EXPECT_EQ(rewardCalls, 1);
    EXPECT_EQ(SecurePlayerPrefs::GetInt(dayKey("win_happened")), 1);
    EXPECT_EQ(SecurePlayerPrefs::GetInt(dayKey("win_happened_2")), 0);
}

TEST_F(ChallengeTest, AfterTheDayEndsTheClockShowsZeroUntilTheNextTimeStamp) {
    auto& m = startAt(kMarch17);
    winThrough(0, 2);
    int writes = db.timestampWrites;
    // This lands one second past midnight. Only the device clock moves, and no answer is delivered
    // during the calls below, so the manager stays on the finished day.
    advance(2.5 * 3600 + 1);
    EXPECT_EQ(m.GetTimeRemainingAsString(), "00:00:00");
    EXPECT_EQ(db.timestampWrites, writes + 1); // the first call asks again
    // The countdown is read often, so requests are spaced by calls: one at the first call, none in
    // the next kRefreshEvery, then another.
    for (int i = 0; i < M::kRefreshEvery; ++i) EXPECT_EQ(m.GetTimeRemainingAsString(), "00:00:00");
    EXPECT_EQ(db.timestampWrites, writes + 1);
    m.GetTimeRemainingAsString(); // the 1,802nd call: the next request
    EXPECT_EQ(db.timestampWrites, writes + 2);
    // The answers name the new day; its set starts from nothing.
    db.serverMs = FakeDatabase::msOf(2027, 3, 18, 0, 0, 5);
    m.refreshTimestamp();
    db.deliver();
    EXPECT_EQ(m.dailyChallengeName, "2027/03/18_v2.1-");
    EXPECT_EQ(m.WonToday(), 0);
    EXPECT_EQ(label, "0 of 5");
    EXPECT_EQ(m.GetTimeRemainingAsString(), "23:59:55");
}

TEST_F(ChallengeTest, TheDayFollowsTheDatabaseClockNotTheDevice) {
    // The device is a day ahead; the server still says 17 March.
    engine->virtualClock().startTicks += plat::kTicksPerDay;
    auto& m = startAt(kMarch17);
    EXPECT_EQ(m.dailyChallengeName, "2027/03/17_v2.1-");
    EXPECT_EQ(m.GetTimeRemainingAsString(), "02:30:00");
    // A second device on the same cloud, with its own identifier, agrees.
    plat::HeadlessEngine other((dir_ / "other").string());
    other.services.database = &db;
    // This manager has no hooks set and no analytics, and must still take its day from the shared
    // database. Being declared after its engine, it is destroyed before it.
    DailyWeeklyChallengeManager second(other, nullptr, nullptr);
    db.deliver();
    mgr->ReadyToShowDailyChallenge(); // the constructor of the second took the instance
    EXPECT_EQ(second.dailyChallengeName, m.dailyChallengeName);
    EXPECT_NE(other.settings().getString(M::guid_key), engine->settings().getString(M::guid_key));
}

// Neither a database error nor a stamp that is not a number may disturb the day already known. The
// error is only logged, and the name and the countdown stay as the last good stamp left them.
TEST_F(ChallengeTest, ErrorEventsAndBadValuesAreIgnored) {
    auto& m = startAt(kMarch17);
    std::string path = m.dailyChallengeReference.path();
    plat::Log::startCapture();
    db.failEvent(path);
    db.deliver();
    EXPECT_TRUE(plat::Log::contains("challenge time stamp error"));
    db.values[path + "/timestamp"] = "later";
    auto bad = FakeDatabase::event(plat::ChildEventType::Changed, plat::DataSnapshot("timestamp", std::string("later")));
    m.onTimestampEvent(bad);
    plat::Log::stopCapture();
    EXPECT_EQ(m.dailyChallengeName, "2027/03/17_v2.1-");
    EXPECT_EQ(m.GetTimeRemainingAsString(), "02:30:00");
}

TEST_F(ChallengeTest, TheRecordBelongsToTheSignedInUserElseToAGuidOfOurOwn) {
    // A stored identifier that is not a GUID would reach into another path.
    engine->settings().setString(M::guid_key, "../player_gems_timestamp_key2/someone");
    auto& m = startAt(kMarch17);
    std::string id = engine->settings().getString(M::guid_key);
    EXPECT_TRUE(M::isGuidText(id)) << id;
    EXPECT_EQ(m.dailyChallengeReference.path(), "daily_challenge_timestamp/" + id);
    // Length alone is not enough: the first text has 36 characters but no dashes. The second has
    // its dashes in place but a slash among the digits, which would split the database path.
    EXPECT_FALSE(M::isGuidText("0123456789abcdef0123456789abcdef0123"));
    EXPECT_FALSE(M::isGuidText("0123456/-89ab-cdef-0123-456789abcdef"));
    std::string g = M::newGuid();
    EXPECT_TRUE(M::isGuidText(g));
    // Position 14 is the version digit of a GUID, after eight digits, a dash, four digits and a
    // dash. A 4 marks a random one.
    EXPECT_EQ(g[14], '4');
    EXPECT_NE(g, M::newGuid());
}

TEST_F(ChallengeTest, ASavedChallengeGameExpiresAtTheEndOfTheChallengeDay) {
    auto& m = startAt(kMarch17); // 2.5 h left; the readiness check stored the end
    auto stored = plat::ticksFromText(engine->settings().getString(M::invalidate_challenge_time_key));
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, engine->clock().nowTicks() + 9000 * plat::kTicksPerSecond);
    // The first check comes 60 seconds before the stored end, and the second 60 seconds after it.
    advance(9000 - 60);
    EXPECT_FALSE(m.IsDailyChallengeAndItHasDailyChallengeExpired(true));
    advance(120);
    EXPECT_TRUE(m.IsDailyChallengeAndItHasDailyChallengeExpired(true));
    EXPECT_FALSE(m.IsDailyChallengeAndItHasDailyChallengeExpired(false)); // a level game never expires
    // A check after the day is over gives two more hours.
    m.SetTimeOfStartOfInvalidateDailyChallengePrompt();
    EXPECT_EQ(*plat::ticksFromText(engine->settings().getString(M::invalidate_challenge_time_key)),
              engine->clock().nowTicks() + 7200 * plat::kTicksPerSecond);
    EXPECT_FALSE(m.IsDailyChallengeAndItHasDailyChallengeExpired(true));
    // With no end stored there is nothing to compare with, so the game counts as not expired.
    engine->settings().deleteKey(M::invalidate_challenge_time_key);
    EXPECT_FALSE(m.IsDailyChallengeAndItHasDailyChallengeExpired(true));
}

// Each request has its own record, and with nothing recorded both may show. The first is still
// held back after 5 days and allowed after 6; the second is held back after 20 and allowed after
// 21. These gaps, not the method names, are the rule.
TEST_F(ChallengeTest, ReviewRequestsAreSpacedByWholeDays) {
    auto& m = startAt(kMarch17);
    EXPECT_TRUE(m.ShouldShowHasBeenAskedInLast3Days());
    EXPECT_TRUE(m.ShouldShowHasBeenAskedForReviewInSeveralDays());
    m.SetHasBeenAskedInLast3Days();
    m.SetHasBeenAskedForReviewInManyDays();
    advance(5 * 86400);
    EXPECT_FALSE(m.ShouldShowHasBeenAskedInLast3Days());
    advance(86400);
    EXPECT_TRUE(m.ShouldShowHasBeenAskedInLast3Days());
    advance(14 * 86400); // day D + 20
    EXPECT_FALSE(m.ShouldShowHasBeenAskedForReviewInSeveralDays());
    advance(86400);
    EXPECT_TRUE(m.ShouldShowHasBeenAskedForReviewInSeveralDays());
}

// A name with no stored amount reads as 0. The last check goes past the protected store to the raw
// settings, where the plain number must not appear under the name.
TEST_F(ChallengeTest, TwentyOneAmountsAreKeptUnderTheirNames) {
    auto& m = startAt(kMarch17);
    std::string name = m.dailyChallengeName + M::last_twenty_one_appendage;
    EXPECT_EQ(m.GetGemsForTwentyOneWinIndex(name), 0);
    m.SetGemsForTwentyOneForName(name, 6);
    EXPECT_EQ(m.GetGemsForTwentyOneWinIndex(name), 6);
    EXPECT_NE(engine->settings().getString(name), "6"); // enciphered
}
