/*
 * Checks how lives are spent, earned back with time and kept in the settings. A test spends lives
 * or writes the stored count and next-life moment, then moves the clock with frames, a sudden
 * shift or a restart, and reads the count and the moment again. The rule behind the numbers is one
 * life at the due moment and one more for each further 30 minutes, up to the number of lives in
 * play.
 */
#include "economy_fixture.h"

class LivesTest : public EconomyTest {
protected:
    // Looked up on each call and not held in a local, because reopenWith builds the world anew.
    LivesManager& lives() { return *economy->lives; }
    // The optional is dereferenced unchecked, so the stored text must be readable; the test with
    // unreadable text checks it another way.
    int64_t storedNext() { return *plat::ticksFromText(settings().getString("time_of_life_")); }
    // The program closed with `left` lives and the next life due at `due`,
    // then started again after the clock moved by `away`.
    void reopenWith(int left, int64_t due, int64_t away) {
        // Both settings and the clock must be in place before makeWorld, because the awards for
        // the time away are worked out at the start.
        settings().setInt("num_lives_2_0", left);
        settings().setString("time_of_life_", plat::ticksToText(due));
        shiftClock(away);
        makeWorld();
    }
};

TEST_F(LivesTest, FirstStartHasThreeLivesAndFullCountdown) {
    EXPECT_EQ(lives().numberOfLivesLeft, 3);
    EXPECT_EQ(settings().getInt("num_lives_2_0"), 3);
    EXPECT_TRUE(lives().hasLivesLeft());
    EXPECT_EQ(lives().getTimeRemainingAsString(), "FULL");
}

TEST_F(LivesTest, SpendingTheFirstLifeStartsTheCountdownAndTheSecondKeepsIt) {
    lives().useLife();
    EXPECT_EQ(lives().numberOfLivesLeft, 2);
    EXPECT_EQ(storedNext(), now() + 30 * kMinute);
    EXPECT_EQ(lives().getTimeRemainingAsString(), "30:00");
    engine->steps(600, 1.0f); // ten minutes of frames
    int64_t due = storedNext();
    lives().useLife();
    EXPECT_EQ(lives().numberOfLivesLeft, 1);
    EXPECT_EQ(storedNext(), due);
    EXPECT_EQ(lives().getTimeRemainingAsString(), "20:00");
    // The frame loop awards the life once it is due, then counts again.
    engine->steps(60 * 20 + 40, 1.0f);
    // 1240 one-second frames cover the 20 minutes left plus 40 frames for the periodic check to
    // notice.
    EXPECT_EQ(lives().numberOfLivesLeft, 2);
    lives().useLife();
    lives().useLife();
    EXPECT_EQ(lives().numberOfLivesLeft, 0);
    EXPECT_FALSE(lives().hasLivesLeft());
    lives().useLife();
    EXPECT_EQ(lives().numberOfLivesLeft, 0);
}

TEST_F(LivesTest, LivesForTheTimeAwayAreAwardedAtStart) {
    struct Case { int left; int64_t pastDue; int expected; int64_t nextFromNow; };
    // The first life comes at the due moment itself: 35 minutes past it gives 1 + 35 / 30 = 2 and
    // 5 minutes give 1. The next countdown runs a full 30 minutes from the start, not from the
    // missed moment, and larger sums stop at 3.
    const Case cases[] = {
        {0, 35 * kMinute, 2, 30 * kMinute},
        {0, 5 * kMinute, 1, 30 * kMinute},
        {1, 65 * kMinute, 3, 0},  // full: the moment plays no part
        {0, 25 * kHour, 3, 0},
    };
    // The clock keeps moving on from case to case, which does no harm as each due moment is set
    // from the current time.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pastDue);
        reopenWith(c.left, now(), c.pastDue);
        EXPECT_EQ(lives().numberOfLivesLeft, c.expected);
        EXPECT_EQ(settings().getInt("num_lives_2_0"), c.expected);
        if (c.expected < 3) EXPECT_EQ(storedNext(), now() + c.nextFromNow);
        else EXPECT_EQ(lives().getTimeRemainingAsString(), "FULL");
    }
}

TEST_F(LivesTest, FiveLivesUnlockedFillExactlyAtFourPeriods) {
    // Six completed raise the lives in play to 5. Four periods past the due moment then give 1 + 4
    // = 5, an exact fill from zero.
    completeVelmarks(6);
    reopenWith(0, now(), 4 * 30 * kMinute);
    EXPECT_EQ(lives().NumberOfLivesToShow(), 5);
    EXPECT_EQ(lives().numberOfLivesLeft, 5);
    EXPECT_EQ(settings().getInt("unlocked_5_lives_key"), 1);
    EXPECT_EQ(countOf("unlocked_5_lives"), 1);
    // Asking again must not report the unlock a second time.
    lives().NumberOfLivesToShow();
    EXPECT_EQ(countOf("unlocked_5_lives"), 1);
}

TEST_F(LivesTest, ClockSetBackGrantsNothingAndAFarFutureMomentIsClamped) {
    lives().useLife();
    lives().useLife();
    ASSERT_EQ(lives().numberOfLivesLeft, 1);
    int64_t due = storedNext();
    // Back by ten minutes: still before the moment, nothing until it passes.
    shiftClock(-10 * kMinute);
    lives().CheckDifference();
    EXPECT_EQ(lives().numberOfLivesLeft, 1);
    EXPECT_EQ(storedNext(), due);
    // 30 minutes were left, and the ten the clock lost are added to the wait.
    EXPECT_EQ(lives().getTimeRemainingAsString(), "40:00");
    // Back by two days: the wait is cut to one period, no life given.
    shiftClock(-2 * plat::kTicksPerDay);
    lives().CheckDifference();
    EXPECT_EQ(lives().numberOfLivesLeft, 1);
    EXPECT_EQ(storedNext(), now() + 30 * kMinute);
    // The same at a start.
    reopenWith(1, now() + 3 * plat::kTicksPerDay, 0);
    EXPECT_EQ(lives().numberOfLivesLeft, 1);
    EXPECT_EQ(storedNext(), now() + 30 * kMinute);
}

TEST_F(LivesTest, ClockSetForwardAwardsTheSkippedLivesAtTheNextCheck) {
    lives().useLife();
    lives().useLife();
    lives().useLife();
    // The first life is due after 30 minutes, so 61 minutes are 31 past it: 1 + 31 / 30 = 2 lives.
    // The 40 frames that follow give the periodic check time to run.
    shiftClock(31 * kMinute + 30 * kMinute);
    engine->steps(40);
    EXPECT_EQ(lives().numberOfLivesLeft, 2);
    shiftClock(2 * plat::kTicksPerDay);
    engine->steps(40);
    EXPECT_EQ(lives().numberOfLivesLeft, 3);
}

TEST_F(LivesTest, AddLifeGivesOneAtOnceAndTheNextWithinFortyFrames) {
    for (int i = 0; i < 3; ++i) lives().useLife();
    lives().AddLife();
    EXPECT_EQ(lives().numberOfLivesLeft, 1);
    engine->steps(40);
    EXPECT_EQ(lives().numberOfLivesLeft, 2);
    // From 2 of 3 it fills.
    lives().AddLife();
    EXPECT_EQ(lives().numberOfLivesLeft, 3);
    lives().RefillLives();
    EXPECT_EQ(lives().numberOfLivesLeft, 3);
}

TEST_F(LivesTest, InconsistentStorageIsReportedAndRepaired) {
    // A negative stored count is handled by direction: removing a life reports it and fills up to
    // 3, while adding one counts from zero and gives 1. The second half starts with 3 in memory,
    // so the result of 1 shows that the stored value is what counts.
    settings().setInt("num_lives_2_0", -4);
    lives().numberOfLivesLeft = 0;
    lives().addOrRemoveLife(-1);
    EXPECT_EQ(countOf("SUSPECT_adding_life"), 1);
    EXPECT_EQ(lives().numberOfLivesLeft, 3);
    settings().setInt("num_lives_2_0", -4);
    lives().addOrRemoveLife(1);
    EXPECT_EQ(lives().numberOfLivesLeft, 1);
}

TEST_F(LivesTest, UnreadableNextLifeMomentIsRewritten) {
    lives().useLife();
    settings().setString("time_of_life_", "half past nine");
    lives().CheckDifference();
    ASSERT_TRUE(plat::ticksFromText(settings().getString("time_of_life_")));
    // Counted from now: one life is due at once.
    EXPECT_EQ(lives().numberOfLivesLeft, 3);
    settings().setInt("num_lives_2_0", 1);
    settings().setString("time_of_life_", "x");
    makeWorld();
    EXPECT_TRUE(plat::ticksFromText(settings().getString("time_of_life_")));
    // The same repair at a start: the stored 1 plus the life that is due at once.
    EXPECT_EQ(lives().numberOfLivesLeft, 2);
}
