/*
 * Joins the challenge manager, its dialogs and the rewards panel to a real economy and card table.
 * Wins reach the manager directly or through the table's current challenge index, and the tests
 * follow the results into the wallet, the panels and the saved game. The resume tests tear down
 * the table, economy and challenges and rebuild them on the same engine and settings, as a new
 * start of the game would. Panels need engine steps after opening before their contents are
 * checked or clicked.
 */
#include "challenges/challenges.h"
#include "economy/economy.h"
#include "fake_database.h"
#include "table/save_restore.h"
#include "table_fixture.h"

// The challenges over the real economy: the wallet, the progress rewards.
class ChallengesWiringTest : public TableWorld {
protected:
    // The order matters: the database is in place before the challenges that use it, the economy
    // is built before them, and the stamp is delivered once they exist. The server moment is noon,
    // which leaves twelve hours of the day.
    void SetUp() override {
        TableWorld::SetUp();
        engine->services.database = &db;
        db.serverMs = FakeDatabase::msOf(2027, 3, 17, 12);
        economy = std::make_unique<Economy>(*gs);
        // The lambda reads the field at each call, so a test can set velmarks after SetUp. A value
        // of 3 makes indices 0, 1 and 2 complete.
        economy->dailyRewards->hooks.didCompleteVelmark = [this](int i) { return i < velmarks; };
        economy->Start();
        challenges = std::make_unique<Challenges>(*gs);
        db.deliver();
    }
    // Taken down in the reverse of the building order, so the challenges go before the economy,
    // and both before the table they refer to.
    void TearDown() override {
        challenges.reset();
        economy.reset();
        TableWorld::TearDown();
    }
    int gems() { return economy->inventory->NumGemsAvailable(); }
    void winFive() {
        for (int i = 1; i <= 5; ++i) challenges->manager.UnlockThroughIndex(i);
    }

    FakeDatabase db;
    std::unique_ptr<Economy> economy;
    std::unique_ptr<Challenges> challenges;
    int velmarks = 0;
};

TEST_F(ChallengesWiringTest, CollectingAddsTheSetsGemsToTheWallet) {
    int before = gems();
    winFive();
    challenges->dialog.ShowDailyWeeklyChallengeDialog(false);
    engine->steps(20);
    ASSERT_TRUE(challenges->dialog.collectGemsButton->active);
    challenges->dialog.collectGemsButton->button->click();
    EXPECT_EQ(gems(), before + 11);
    // The win panel shows the balance the wallet holds.
    challenges->win.UpdateGemsCountText();
    EXPECT_EQ(challenges->win.gemsAvailable_1->text->text, std::to_string(before + 11) + " GEMS");
}

// Opening the dialog after five wins counts the full day, taking the stored 6 to 7 and paying 75
// gems. The set's own 11 gems are not in that sum because nobody collects them here.
TEST_F(ChallengesWiringTest, TheSeventhFullDayEarnsTheProgressAward) {
    SecurePlayerPrefs::SetInt("full_win_count", 6);
    int before = gems();
    winFive();
    challenges->dialog.ShowDailyWeeklyChallengeDialog(false);
    engine->steps(20);
    EXPECT_EQ(SecurePlayerPrefs::GetInt("full_win_count"), 7);
    EXPECT_EQ(gems(), before + 75);
    challenges->rewards.ShowRewardsProgressDialog();
    engine->steps(60);
    EXPECT_TRUE(challenges->rewards.rewards[3]->active);
    EXPECT_EQ(challenges->rewards.texts[3]->text->text, "7 of 7");
}

// The same three velmarks are measured against three different goals, 6, 4 and 10.
TEST_F(ChallengesWiringTest, TheRewardsPanelReadsTheMapsVelmarks) {
    velmarks = 3;
    challenges->rewards.ShowRewardsProgressDialog();
    engine->steps(60);
    EXPECT_EQ(challenges->rewards.texts[0]->text->text, "3 of 6");
    EXPECT_EQ(challenges->rewards.texts[1]->text->text, "3 of 4");
    EXPECT_EQ(challenges->rewards.texts[2]->text->text, "3 of 10");
}

// The map books a won challenge when the table reports it; the way back
// shows the panel with the win's overlay, or the rewards progress.
TEST_F(ChallengesWiringTest, AChallengeWinIsBookedAtOnceAndItsOverlayShowsOnTheWayBack) {
    gs->isWeeklyChallenge = true;
    gs->weeklyChallengeIndex = 0;
    EXPECT_TRUE(challenges->recordChallengeWin());
    EXPECT_EQ(challenges->manager.WonToday(), 1);
    challenges->showChallengeWinOnMap(false);
    EXPECT_TRUE(challenges->dialog.panel->active);
    EXPECT_TRUE(challenges->dialog.gemsWonScreen->active);
    EXPECT_EQ(challenges->dialog.winScreenGemLabel->text->text, "1");
    challenges->dialog.HideDailyWeeklyChallengeDialog(true);
    // Lets the closing panel finish, so that the later check finds it inactive because it was not
    // opened again.
    engine->steps(30);
    // Straight to the rewards progress instead.
    gs->weeklyChallengeIndex = 1;
    EXPECT_TRUE(challenges->recordChallengeWin());
    challenges->showChallengeWinOnMap(true);
    // Showing the way back must not book the win a second time: recordChallengeWin already made it
    // 2.
    EXPECT_EQ(challenges->manager.WonToday(), 2);
    EXPECT_FALSE(challenges->dialog.panel->active);
    EXPECT_TRUE(challenges->rewards.panel->active);
    EXPECT_EQ(analytics.count("show_reward_progress_dialog"), 1);
}

// The hooks are wired by hand in place of the map. A few steps let the table notice the skip, book
// the win and go back, and the win panel must stay closed throughout.
TEST_F(ChallengesWiringTest, ASkippedChallengeGameIsRecordedWithoutTheWinPanel) {
    gs->isWeeklyChallenge = true;
    gs->weeklyChallengeIndex = 0;
    // The map books the win and sends a skipped game back with no panel.
    cs->hooks.recordChallengeWin = [this] { return challenges->recordChallengeWin(); };
    gs->hooks.onShowCalendarFromWinScreen = [this] { challenges->showChallengeWinOnMap(false); };
    gs->rewardWithCrownUnlock = true; // a bought skip
    engine->steps(3);
    EXPECT_EQ(challenges->manager.WonToday(), 1);
    EXPECT_FALSE(challenges->win.panel->active);
    EXPECT_TRUE(challenges->dialog.panel->active);
    EXPECT_TRUE(challenges->dialog.gemsWonScreen->active);
}

TEST_F(ChallengesWiringTest, ASavedChallengeGamePastTheDaysEndIsNotResumed) {
    // A challenge game in progress, saved a minute before the challenge day ends.
    engine->virtualClock().realtime += 12 * 3600 - 60;
    gs->isWeeklyChallenge = true;
    gs->weeklyChallengeIndex = 2;
    gs->resetGame(1, true);
    engine->steps(60);
    // A tap on the deck makes a move, so that there is a game in progress to save.
    engine->tapWorld(gs->deckPile->position());
    engine->steps(30);
    ASSERT_TRUE(std::filesystem::exists(dir_ / "gameState.dat"));
    // The readiness check stores the moment the challenge day ends. The next start judges the
    // saved game by it.
    challenges->manager.ReadyToShowDailyChallenge();

    // The next start, after midnight and before any new time stamp.
    challenges.reset();
    economy.reset();
    gs.reset();
    // From about a minute before the end to about a minute after it.
    engine->virtualClock().realtime += 120;
    // Failing writes and an empty database keep a new stamp from arriving, so only the stored end
    // can tell that the game has expired.
    db.failWrites = true;
    db.values.clear();
    gs = std::make_unique<GameScript>(*engine);
    gs->cs = cs.get();
    economy = std::make_unique<Economy>(*gs);
    challenges = std::make_unique<Challenges>(*gs);
    gs->createPiles();
    gs->loadWinningGamesFrom("0,0,10\n1,0,10\n");
    gs->initGame();
    // The map is shown in place of the table, and the saved moves are gone.
    EXPECT_TRUE(cs->shown) << "the expired challenge game was resumed";
    EXPECT_EQ(gs->saveRestore->items.size(), 0u);
}

TEST_F(ChallengesWiringTest, ASavedChallengeGameWithinTheDayIsResumed) {
    gs->isWeeklyChallenge = true;
    gs->resetGame(1, true);
    engine->steps(60);
    engine->tapWorld(gs->deckPile->position());
    engine->steps(30);
    challenges.reset();
    economy.reset();
    gs.reset();
    // One hour of the twelve that were left, so the stored end is still ahead.
    engine->virtualClock().realtime += 3600;
    gs = std::make_unique<GameScript>(*engine);
    gs->cs = cs.get();
    economy = std::make_unique<Economy>(*gs);
    challenges = std::make_unique<Challenges>(*gs);
    gs->createPiles();
    gs->loadWinningGamesFrom("0,0,10\n1,0,10\n");
    gs->initGame();
    EXPECT_FALSE(cs->shown);
    // The flag was set on the table destroyed above, so the new one has to regain it with the
    // saved game.
    EXPECT_TRUE(gs->isWeeklyChallenge);
    EXPECT_GT(gs->saveRestore->items.size(), 0u);
}
