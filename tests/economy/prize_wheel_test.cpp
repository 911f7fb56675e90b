/*
 * Spins the prize wheel with a known outcome and checks angles, prizes, events and the count of
 * spins left. The wheel's draw depends on the clock's millisecond, so a test first moves the clock
 * to one that gives the wanted sector, then shows the wheel, turns it and steps frames until it
 * rests. The daily spin is played by two hooks over fields of the fixture, while earned spins and
 * the first spin flag live in the stored preferences.
 */
#include "economy_fixture.h"

#include <cmath>

#include "economy/economy_ui.h"
#include "platform/random.h"

class PrizeWheelTest : public EconomyTest {
protected:
    FortuneWheelManager& wheel() { return *economy->prizeWheel; }
    void SetUp() override {
        EconomyTest::SetUp();
        // The two hooks work on the same flag: using the daily spin closes it, so
        // TotalSpinsRemaining drops by one, and dailyUsed counts how often that happened.
        wheel().hooks.isFreeSpinOfTheDayOpen = [this] { return dailyOpen; };
        wheel().hooks.SetTHatHasUsedFreeSpinOfTheDay = [this] { dailyOpen = false; ++dailyUsed; };
        play();
        cs->shown = true;
    }
    // The clock's millisecond becomes one whose draw stops on `angle`.
    void aimAt(float angle) {
        // Tries each millisecond as a seed until the first draw picks the angle. Call this just
        // before the spin with no frames between, as stepping moves the clock off the chosen
        // millisecond.
        for (int ms = 0; ms < 1000; ++ms) {
            plat::Random r;
            r.seed(ms);
            if (FortuneWheelManager::kSectorsAngles[static_cast<size_t>(r.range(0, 16))] != angle) continue;
            int64_t tick = plat::kTicksPerSecond / 1000;
            int64_t current = now() / tick % 1000;
            // Adding 1000 before the remainder keeps the shift forward. From 700 to 200 it is (200
            // - 700 + 1000) % 1000 = 500 ms, which lands on 1200, that is 200 in the next second.
            shiftClock((ms - current + 1000) % 1000 * tick);
            ASSERT_EQ(now() / tick % 1000, ms);
            return;
        }
        FAIL() << "no millisecond stops on " << angle;
    }
    // A spin lasts four seconds, about 240 frames, so 400 is only a limit that stops a stuck wheel
    // from hanging the test.
    void spinToTheEnd() {
        wheel().TurnWheel();
        ASSERT_TRUE(wheel().isStarted);
        ASSERT_TRUE(engine->stepUntil([&] { return !wheel().isStarted; }, 400));
    }
    // Without this flag the next spin is the installation's first, which pays five gems whatever
    // the draw says.
    void madeFirstSpin() { SecurePlayerPrefs::SetBool("hasMadeFirstSpin", true); }
    std::string text(plat::SceneObject* o) { return o && o->text ? o->text->text : "<none>"; }

    bool dailyOpen = true;
    int dailyUsed = 0;
};

TEST_F(PrizeWheelTest, TheFirstSpinOfAnInstallationGivesFiveGems) {
    // 315 pays nothing on a later spin, so a gift of five can't come from the draw. The wheel goes
    // to 360 instead: -(360 + 1800) = -2160, which rests at 0, and 24 gems become 29.
    aimAt(315);
    wheel().ShowPrizeWheel();
    spinToTheEnd();
    EXPECT_FLOAT_EQ(wheel().finalAngle, -2160);
    EXPECT_FLOAT_EQ(wheel().startAngle, 0);
    EXPECT_EQ(economy->inventory->NumGemsAvailable(), 29);
    EXPECT_TRUE(sent("prize_wheel_given_coins", "amount", "5"));
    EXPECT_TRUE(SecurePlayerPrefs::GetBool("hasMadeFirstSpin"));
    EXPECT_EQ(dailyUsed, 1);
}

TEST_F(PrizeWheelTest, PrizesByRestingAngle) {
    struct Case { float angle; int gems; bool lives; };
    const Case cases[] = {{45, 2, false}, {90, 0, true}, {135, 3, false}, {180, 1, false},
                          {225, 10, false}, {270, 0, true}, {315, 0, false}, {360, 5, false}};
    madeFirstSpin();
    wheel().ShowPrizeWheel();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        // Each case needs a fresh start: an unlimited period won at 90 would still show at 135, a
        // spin has to be there to use, and old events would spoil the counts.
        SecurePlayerPrefs::DeleteKey("six_key");
        wheel().AddFreeSpin(1);
        int before = economy->inventory->NumGemsAvailable();
        events.events.clear();
        aimAt(c.angle);
        spinToTheEnd();
        // The 1800 is five full turns before the stop. For 45 the wheel ends at -1845 and the next
        // spin starts from -45; 360 is the same rest as 0.
        EXPECT_FLOAT_EQ(wheel().finalAngle, -(c.angle + 1800));
        EXPECT_FLOAT_EQ(wheel().startAngle, c.angle == 360 ? 0 : -c.angle);
        EXPECT_EQ(economy->inventory->NumGemsAvailable(), before + c.gems);
        EXPECT_EQ(economy->inventory->HasUnlimitedLives(), c.lives);
        EXPECT_EQ(countOf("prize_wheel_given_lives"), c.lives ? 1 : 0);
        EXPECT_EQ(countOf("prize_wheel_landed_0"), !c.lives && c.gems == 0 ? 1 : 0);
        if (!c.lives) {
            EXPECT_EQ(text(wheel().CoinsDeltaText), "+" + std::to_string(c.gems));
        }
    }
}

TEST_F(PrizeWheelTest, LivesSectorAddsAnHourToARunningPeriod) {
    madeFirstSpin();
    aimAt(270);
    // Read after aimAt, which moves the clock. The hour is added to the stored end and not to the
    // present time: 1:30 left becomes 2:30.
    int64_t start = now();
    SecurePlayerPrefs::SetString("six_key", plat::ticksToText(start + kHour + 30 * kMinute));
    wheel().ShowPrizeWheel();
    spinToTheEnd();
    auto end = plat::ticksFromText(SecurePlayerPrefs::GetString("six_key"));
    ASSERT_TRUE(end);
    EXPECT_EQ(*end - start, 2 * kHour + 30 * kMinute);
    EXPECT_TRUE(econ::shown(wheel().livesAdded));
}

// The curve is 6t^5 - 15t^4 + 10t^3 over 2025 degrees, so t = 0.5 gives -1012.5 and t = 0.75 about
// -1814. The wheel turns some 16 degrees a frame at the middle and 9 at three quarters, so the
// tolerances allow for one frame of difference.
TEST_F(PrizeWheelTest, TheWheelTurnsOnTheSmootherStepForFourSeconds) {
    madeFirstSpin();
    aimAt(225);
    wheel().ShowPrizeWheel();
    wheel().TurnWheel();
    engine->steps(120); // two seconds: halfway along the curve
    EXPECT_NEAR(wheel().Circle->rotation.z, -(225 + 1800) / 2.0f, 25);
    engine->steps(60); // three seconds: s(0.75) = 0.896
    EXPECT_NEAR(wheel().Circle->rotation.z, -(225 + 1800) * 0.896f, 15);
    EXPECT_TRUE(wheel().isStarted);
    EXPECT_FALSE(wheel().TurnButton->button->interactable);
    engine->steps(70);
    EXPECT_FALSE(wheel().isStarted);
    EXPECT_FLOAT_EQ(wheel().Circle->rotation.z, -2025);
    // The 225 sector (10 gems) sits under the pointer at the top.
    auto* sector = wheel().Circle->find("Sector225");
    ASSERT_TRUE(sector);
    EXPECT_NEAR(sector->position.x, 0, 0.5f);
    EXPECT_GT(sector->position.y, 300);
    // The next spin starts where this one rests.
    EXPECT_FLOAT_EQ(wheel().startAngle, -225);
}

TEST_F(PrizeWheelTest, TheBalanceCountsUpOverHalfASecond) {
    madeFirstSpin();
    aimAt(225);
    wheel().ShowPrizeWheel();
    spinToTheEnd();
    std::string midway = text(wheel().CurrentCoinsText);
    // The label is still on its way from 24 to 34 when the wheel stops; 40 frames are more than
    // the half second it needs.
    EXPECT_NE(midway, "\u25c6 34");
    engine->steps(40);
    EXPECT_EQ(text(wheel().CurrentCoinsText), "\u25c6 34");
}

TEST_F(PrizeWheelTest, TheDailySpinIsUsedFirst) {
    madeFirstSpin();
    wheel().AddFreeSpin(2);
    wheel().ShowPrizeWheel();
    EXPECT_EQ(wheel().TotalSpinsRemaining(), 3);
    wheel().TurnWheel();
    EXPECT_EQ(dailyUsed, 1);
    // The total was 3, one daily and two earned. The daily one went, so the stored count is
    // untouched.
    EXPECT_EQ(SecurePlayerPrefs::GetInt("num_free_spins_from_reward"), 2);
    EXPECT_EQ(text(wheel().numSpinsRemaining), "SPINS: 2");
    // A tap during the spin does nothing.
    wheel().TurnWheel();
    EXPECT_EQ(SecurePlayerPrefs::GetInt("num_free_spins_from_reward"), 2);
}

TEST_F(PrizeWheelTest, VideoSpinsAreAtLeastOne) {
    struct Case { int reward, added; };
    for (Case c : {Case{0, 1}, Case{1, 1}, Case{3, 3}}) {
        SecurePlayerPrefs::SetInt("num_free_spins_from_reward", 0);
        // A reported reward of 0 still gives one spin, while larger rewards are added as they are.
        wheel().AddFreeSpinFromVideo(c.reward);
        EXPECT_EQ(SecurePlayerPrefs::GetInt("num_free_spins_from_reward"), c.added) << c.reward;
    }
    EXPECT_EQ(countOf("prize_wheel_rewarded_free_spin"), 3);
}

TEST_F(PrizeWheelTest, WithNoSpinLeftTheButtonRestsAndTheVideoIsOffered) {
    bool video = false;
    wheel().hooks.isFreeSpinVideoReady = [&] { return video; };
    dailyOpen = false;
    wheel().ShowPrizeWheel();
    engine->steps(2);
    EXPECT_FALSE(wheel().CanSpin());
    EXPECT_FALSE(wheel().TurnButton->button->interactable);
    EXPECT_EQ(text(wheel().messageLabel), "Come back later for another free spin!");
    EXPECT_FALSE(econ::shown(wheel().rewardedSpinButton));
    // Calling the method directly goes past the resting button, so the wheel itself has to refuse
    // a spin when none is left.
    wheel().TurnWheel();
    EXPECT_FALSE(wheel().isStarted);
    // The hook reads this variable by reference, and the wheel asks again while it is open, so the
    // offer appears within two frames.
    video = true;
    engine->steps(2);
    EXPECT_TRUE(econ::shown(wheel().rewardedSpinButton));
    EXPECT_EQ(text(wheel().messageLabel), "A FREE SPIN EVERY DAY!");
    // Unnamed challenge day: the daily spin counts as used.
    wheel().hooks.isFreeSpinOfTheDayOpen = nullptr;
    EXPECT_EQ(wheel().TotalSpinsRemaining(), 0);
}
