#include "twentyone_fixture.h"

namespace {

int stored(const std::string& key) { return SecurePlayerPrefs::GetInt(key, -1); }

// A streak of `streak` wins ends with a lost hand (Ten, Seven, then Four).
class StreakEnd : public TwentyOneTest {
protected:
    void loseWithStreak(int streak) {
        stackNextHand({"Td", "7c", "4h"});
        t21->currentStreakIntVal = streak;
        ASSERT_TRUE(waitForChoice());
        t21->TapDealerHit();
        ASSERT_TRUE(engine->stepUntil([&] { return !resultText().empty(); }, 60));
        ASSERT_EQ(resultText(), "LOSS : NOT BEST");
    }
    bool waitForOverlay() { return engine->stepUntil([&] { return t21->gemsWonScreen->active; }, 600); }
};

struct StreakGems {
    int streak, gems;
};

class StreakRewards : public StreakEnd, public ::testing::WithParamInterface<StreakGems> {};

// An ended streak earns by the table, on the overlay 1.5 s after the loss;
// the gems wait for the collection.
TEST_P(StreakRewards, EarnByTheTable) {
    const auto& c = GetParam();
    letsGo();
    loseWithStreak(c.streak);
    engine->steps(80);
    EXPECT_FALSE(t21->gemsWonScreen->active);
    ASSERT_TRUE(waitForOverlay());
    EXPECT_EQ(t21->totalEarned, c.gems);
    EXPECT_EQ(stored(dayKey("current_gems_total_key")), c.gems);
    EXPECT_EQ(label(t21->winScreenLevelLabel), std::to_string(c.streak));
    EXPECT_EQ(label(t21->winScreenGemLabel), std::to_string(c.gems));
    EXPECT_EQ(label(t21->gemsEarnedText), std::to_string(c.gems));
    EXPECT_EQ(challengeRecord, std::make_pair(day + "last_won_twenty_one", c.gems));
    EXPECT_EQ(wallet, 100);
    EXPECT_EQ(events.count("twentyone_end_streak_win"), 1);
    // No video to offer: only the centre Continue.
    EXPECT_TRUE(t21->centerContinue->active);
    EXPECT_FALSE(t21->doubleGems->active);
    EXPECT_FALSE(t21->rightContinue->active);
    EXPECT_EQ(events.count("twentyone_rewarded_option_na"), 1);
    EXPECT_FALSE(t21->canvas->active); // the hands are hidden behind it
}

INSTANTIATE_TEST_SUITE_P(Streaks, StreakRewards,
                         ::testing::Values(StreakGems{1, 1}, StreakGems{2, 1}, StreakGems{3, 2}, StreakGems{6, 3}, StreakGems{7, 5},
                                           StreakGems{10, 5}, StreakGems{11, 8}, StreakGems{15, 8}, StreakGems{16, 13},
                                           StreakGems{20, 13}, StreakGems{21, 21}, StreakGems{40, 21}));

// A loss without wins earns nothing: no overlay, Continue after 1.25 s.
TEST_F(StreakEnd, ALossWithoutAStreakEarnsNothing) {
    letsGo();
    loseWithStreak(0);
    EXPECT_EQ(events.count("twentyone_end_streak_no_gems"), 1);
    engine->steps(70);
    EXPECT_FALSE(t21->dealText->active);
    engine->steps(10);
    EXPECT_TRUE(t21->dealText->active);
    EXPECT_EQ(label(t21->dealButtonText), "NEW DEAL");
    engine->steps(120);
    EXPECT_FALSE(t21->gemsWonScreen->active);
    EXPECT_EQ(t21->totalEarned, 0);
    EXPECT_EQ(t21->GetGamesCompleted(), 1);
}

// The tenth ended streak of the day still earns and brings the final screen;
// collecting puts the day's gems in the wallet once; the eleventh and later
// streaks earn nothing and the final screen does not come back.
TEST_F(StreakEnd, TheDaysGamesEndWithTheCollection) {
    SecurePlayerPrefs::SetInt(dayKey("games_completed_key"), 9);
    SecurePlayerPrefs::SetInt(dayKey("curr_level_key"), 9);
    SecurePlayerPrefs::SetInt(dayKey("current_gems_total_key"), 6);
    letsGo();
    EXPECT_EQ(t21->totalEarned, 6);
    EXPECT_EQ(label(t21->currentLevelText), "game 10 of 10");
    EXPECT_EQ(label(t21->currentLevelBarProgressText), "9 of 10 GAMES PLAYED TO COLLECT COINS");
    loseWithStreak(3);
    ASSERT_TRUE(waitForOverlay());
    EXPECT_EQ(t21->totalEarned, 8);
    EXPECT_TRUE(t21->ShouldShowFinalWinScreen());
    t21->CloseWinScreen();
    EXPECT_TRUE(t21->gameOverScreen->active);
    EXPECT_TRUE(t21->gameOverCollectGemsButton->active);
    EXPECT_FALSE(t21->gameOverKeepPlayingButton->active);
    EXPECT_FALSE(t21->gameOverExitButton->active);
    EXPECT_EQ(label(t21->totalGemsWonWinScreen), "8");
    EXPECT_EQ(label(t21->gameOverInventoryGemCount), "100");
    EXPECT_EQ(label(t21->currentLevelText), "COMPLETE");
    EXPECT_EQ(label(t21->currentLevelBarProgressText), "All 10 games Complete. Win more coins tomorrow!");
    engine->steps(10);
    EXPECT_FLOAT_EQ(t21->currentLevelBar->parent()->scale.x, 1.0f);

    t21->CollectGemsFromFinalWinScreen();
    EXPECT_EQ(wallet, 108);
    EXPECT_TRUE(SecurePlayerPrefs::GetBool(dayKey("collected_gems_key")));
    EXPECT_EQ(events.count("twentyone_collected_gems"), 1);
    EXPECT_TRUE(t21->gameOverKeepPlayingButton->active);
    EXPECT_TRUE(t21->gameOverExitButton->active);
    EXPECT_FALSE(t21->gameOverCollectGemsButton->active);
    EXPECT_EQ(label(t21->GemsEarnedCollectedLabel), "COLLECTED");
    // The labels count across, one gem every fourth frame.
    engine->steps(16);
    EXPECT_EQ(label(t21->gameOverInventoryGemCount), "104");
    EXPECT_EQ(label(t21->totalGemsWonWinScreen), "4");
    engine->steps(16);
    EXPECT_EQ(label(t21->gameOverInventoryGemCount), "108");
    EXPECT_EQ(label(t21->totalGemsWonWinScreen), "COLLECTED");
    EXPECT_FALSE(t21->gameOverGemImageItem->active);
    // A collected day is never credited twice.
    t21->CollectGems();
    EXPECT_EQ(wallet, 108);
    EXPECT_EQ(t21->totalEarned, 8);

    t21->KeepPlayingFromWinScreen();
    EXPECT_FALSE(t21->gameOverScreen->active);
    EXPECT_TRUE(t21->canvas->active);
    loseWithStreak(5);
    EXPECT_EQ(t21->GetGamesCompleted(), 11);
    EXPECT_EQ(events.count("twentyone_end_streak_no_gems"), 1);
    engine->steps(300);
    EXPECT_FALSE(t21->gemsWonScreen->active);
    EXPECT_FALSE(t21->gameOverScreen->active);
    EXPECT_EQ(t21->totalEarned, 8);
    EXPECT_EQ(stored(dayKey("curr_level_key")), 10);
}

// A day without gems: the final screen marks it collected and offers only
// Keep playing and Exit.
TEST_F(StreakEnd, ADayWithoutGemsIsMarkedCollected) {
    SecurePlayerPrefs::SetInt(dayKey("games_completed_key"), 9);
    letsGo();
    loseWithStreak(0);
    EXPECT_TRUE(SecurePlayerPrefs::GetBool(dayKey("collected_gems_key")));
    EXPECT_EQ(events.count("twentyone_no_gems_won"), 1);
    engine->steps(110);
    EXPECT_FALSE(t21->gameOverScreen->active);
    engine->steps(15);
    EXPECT_TRUE(t21->gameOverScreen->active);
    EXPECT_FALSE(t21->gameOverCollectGemsButton->active);
    EXPECT_TRUE(t21->gameOverKeepPlayingButton->active);
    EXPECT_TRUE(t21->gameOverExitButton->active);
    EXPECT_EQ(wallet, 100);
}

// With a video to offer, Double shows beside Continue; a rewarded video
// credits the streak once more.
TEST_F(StreakEnd, DoubleGemsByVideo) {
    videoAvailable = true;
    letsGo();
    loseWithStreak(7);
    ASSERT_TRUE(waitForOverlay());
    EXPECT_TRUE(t21->doubleGems->active);
    EXPECT_TRUE(t21->rightContinue->active);
    EXPECT_FALSE(t21->centerContinue->active);
    EXPECT_EQ(events.count("twentyone_rewarded_option_shown"), 1);
    t21->DoubleClicked();
    EXPECT_EQ(videosShown, 1);
    ASSERT_EQ(events.count("twentyone_double_gems"), 1);
    EXPECT_EQ(t21->totalEarned, 5);
    t21->DoubleGemsForTwentyOneFromAd();
    EXPECT_EQ(t21->totalEarned, 10);
    EXPECT_EQ(stored(dayKey("current_gems_total_key")), 10);
    EXPECT_EQ(label(t21->winScreenGemLabel), "10");
    EXPECT_TRUE(t21->centerContinue->active);
    EXPECT_FALSE(t21->doubleGems->active);
    EXPECT_FALSE(t21->rightContinue->active);
    auto received = std::find_if(events.events.begin(), events.events.end(), [](auto& e) { return e.name == "twentyone_double_gems_received"; });
    ASSERT_NE(received, events.events.end());
    EXPECT_EQ(received->value, "10");
    // A video that never rewards leaves Continue working.
    t21->CloseWinScreen();
    EXPECT_EQ(t21->gameState, TS::GameStateClearTable);
    EXPECT_EQ(events.count("twentyone_close_win_screen"), 1);
}

// Each server day has keys of its own; the day's game count, once fixed,
// holds for later runs of that day; the values are kept enciphered.
TEST_F(StreakEnd, PerDayValuesInTheProtectedStore) {
    SecurePlayerPrefs::SetInt(dayKey("max_levels_key"), 4);
    letsGo();
    EXPECT_EQ(t21->maxLevels, 4);
    EXPECT_EQ(label(t21->currentLevelText), "game 1 of 4");
    loseWithStreak(2);
    ASSERT_TRUE(waitForOverlay());
    EXPECT_EQ(stored(dayKey("games_completed_key")), 1);
    std::string raw = engine->settings().getString(dayKey("games_completed_key"));
    EXPECT_FALSE(raw.empty());
    EXPECT_NE(raw, "1");
    t21->CloseWinScreen();
    // The best streak of the day follows the streak.
    EXPECT_EQ(stored(dayKey("best_streak_key")), 2);
    t21->Exit();

    day = "2026/12/24_v2.1-";
    enter();
    EXPECT_EQ(t21->maxLevels, 10);
    EXPECT_EQ(stored(dayKey("max_levels_key")), 10);
    EXPECT_EQ(t21->totalEarned, 0);
    EXPECT_EQ(t21->highestStreak, 0);
    EXPECT_EQ(t21->GetGamesCompleted(), 0);
    EXPECT_EQ(label(t21->currentLevelText), "game 1 of 10");
}

} // namespace

namespace {

// Coming back on a day whose games are all played but not collected: the
// final screen opens at once, with the collect button.
TEST_F(StreakEnd, FinalScreenAtEntryWhenDue) {
    SecurePlayerPrefs::SetInt(dayKey("games_completed_key"), 10);
    SecurePlayerPrefs::SetInt(dayKey("current_gems_total_key"), 12);
    markTutorialDone();
    cs->PlayTwentyOneChallenge();
    EXPECT_TRUE(t21->gameOverScreen->active);
    EXPECT_TRUE(t21->gameOverCollectGemsButton->active);
    EXPECT_TRUE(t21->collectGemsButton->active);
    EXPECT_EQ(label(t21->totalGemsWonWinScreen), "12");
    t21->gameOverCollectGemsButton->button->click();
    EXPECT_EQ(wallet, 112);
    // Collected: the next entry shows no final screen and no collect button.
    t21->Exit();
    cs->PlayTwentyOneChallenge();
    EXPECT_FALSE(t21->gameOverScreen->active);
    EXPECT_FALSE(t21->collectGemsButton->active);
    EXPECT_EQ(label(t21->GemsEarnedCollectedLabel), "COLLECTED");
}

} // namespace
