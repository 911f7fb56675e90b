#include "economy_fixture.h"

#include "economy/economy_ui.h"

class DailyDialogTest : public EconomyTest {
protected:
    DailyRewardDialog& dialog() { return *economy->dailyRewardDialog; }
    void SetUp() override {
        EconomyTest::SetUp();
        dialog().hooks.isFirstRun = [this] { return firstRun; };
        dialog().hooks.showDailyWeeklyChallengeDialog = [this](bool) { ++challengeDialogs; };
        play();
    }
    void mapDisplayed() {
        cs->shown = true;
        dialog().shouldShowDailyRewardIfTimeHasPassed();
        engine->steps(30);
    }
    bool firstRun = false;
    int challengeDialogs = 0;
};

TEST_F(DailyDialogTest, OpensOnTheFirstMapDisplayOfANewLocalDay) {
    // Not on the first run, and not while the map is hidden.
    firstRun = true;
    mapDisplayed();
    EXPECT_FALSE(dialog().isShown());
    firstRun = false;
    cs->shown = false;
    dialog().shouldShowDailyRewardIfTimeHasPassed();
    EXPECT_FALSE(dialog().isShown());

    mapDisplayed();
    ASSERT_TRUE(dialog().isShown());
    EXPECT_EQ(countOf("show_daily_reward_dialog"), 1);
    EXPECT_EQ(gs->gameState, GameScript::GameState::overlaid);
    dialog().OnContinuePressed(false);
    engine->steps(30);
    EXPECT_FALSE(dialog().isShown());
    EXPECT_EQ(challengeDialogs, 1);

    // Later the same day: not again.
    shiftClock(10 * kHour);
    mapDisplayed();
    EXPECT_FALSE(dialog().isShown());
    // The next day (09:00 + 15 h is past midnight): once more.
    shiftClock(5 * kHour);
    mapDisplayed();
    EXPECT_TRUE(dialog().isShown());
    EXPECT_EQ(countOf("show_daily_reward_dialog"), 2);
}

TEST_F(DailyDialogTest, ButtonsFollowTheReminderAndTheFreeSpin) {
    bool spinOpen = false;
    economy->prizeWheel->hooks.isFreeSpinOfTheDayOpen = [&] { return spinOpen; };
    mapDisplayed();
    EXPECT_TRUE(econ::shown(dialog().continueButton));
    EXPECT_TRUE(econ::shown(dialog().claimAndRemindMe));
    EXPECT_FALSE(econ::shown(dialog().centeredPlayButton));
    EXPECT_FALSE(econ::shown(dialog().rewards_show_button));
    // No double-gems video: no button for it.
    EXPECT_FALSE(econ::shown(dialog().freeGemsButton));
    dialog().hooks.isDailyGemsVideoReady = [] { return true; };
    dialog().Refresh();
    EXPECT_TRUE(econ::shown(dialog().freeGemsButton));
    spinOpen = true;
    engine->steps(1);
    EXPECT_TRUE(econ::shown(dialog().rewards_show_button));
    settings().setInt("notificationToggle", 1);
    dialog().Refresh();
    EXPECT_TRUE(econ::shown(dialog().centeredPlayButton));
    EXPECT_FALSE(econ::shown(dialog().continueButton));
    // To the wheel.
    dialog().rewards_show_button->button->click();
    engine->steps(30);
    EXPECT_FALSE(dialog().isShown());
    EXPECT_TRUE(economy->prizeWheel->isShown());
}

TEST_F(DailyDialogTest, NotOverTheGemShopOrTheWheel) {
    economy->prizeWheel->ShowPrizeWheel();
    plat::Log::startCapture();
    mapDisplayed();
    EXPECT_TRUE(plat::Log::contains("not showing daily reward dialog"));
    plat::Log::stopCapture();
    EXPECT_FALSE(dialog().isShown());
    dialog().NoThanksJustClose();
    EXPECT_EQ(countOf("no_thanks_daily_challenge"), 1);
}

// The day's challenges are asked first at every check, also on a first run
// and with the map hidden: a day still unnamed gets its name (and the map's
// challenge entries) from the check itself.
TEST_F(DailyDialogTest, TheChallengeDayIsRefreshedBeforeEveryCheck) {
    std::vector<std::string> order;
    dialog().hooks.readyToShowDailyChallenge = [&] { order.push_back("ready:" + std::string(dialog().isShown() ? "shown" : "hidden")); };
    firstRun = true;
    mapDisplayed();
    firstRun = false;
    cs->shown = false;
    dialog().shouldShowDailyRewardIfTimeHasPassed();
    mapDisplayed();
    EXPECT_TRUE(dialog().isShown());
    EXPECT_EQ(order, (std::vector<std::string>{"ready:hidden", "ready:hidden", "ready:hidden"}));
}

// Continuing opens the challenge dialog, which fades the map out again at
// once: the map's opacity comes back at once on closing, so no fade of ours
// runs on over the next dialog's.
TEST_F(DailyDialogTest, ContinuingLeavesTheMapToTheNextDialogsFade) {
    mapDisplayed();
    ASSERT_TRUE(dialog().isShown());
    engine->steps(30);
    ASSERT_FLOAT_EQ(gs->calendarAlpha, 0);
    dialog().hooks.showDailyWeeklyChallengeDialog = [this](bool) {
        ++challengeDialogs;
        engine->tweens.value(gs->calendarAlpha, 0, 0.05f, [this](float a) { gs->calendarAlpha = a; })->unscaled();
    };
    dialog().hideDailyCrownScreen();
    EXPECT_FLOAT_EQ(gs->calendarAlpha, 1);
    dialog().hooks.showDailyWeeklyChallengeDialog(false);
    engine->steps(30);
    EXPECT_EQ(challengeDialogs, 1);
    EXPECT_FLOAT_EQ(gs->calendarAlpha, 0);
}
