/*
 * Opens the rewards progress dialog over a dealt table and compares its bars, texts and awards
 * with the progress supplied. The hooks read the fixture's fields when they are called, so a test
 * can change a field and open the dialog again without building a new one. Opening and closing are
 * animated, and each is given 60 frames before the result is checked.
 */
#include "challenges/rewards_progress_dialog.h"

#include "table_fixture.h"

class RewardsProgressTest : public TableWorld {
protected:
    // The table has to exist first, because the dialog is built on its GameScript.
    void SetUp() override {
        TableWorld::SetUp();
        dialog = std::make_unique<RewardsProgressDialog>(*gs);
        dialog->hooks.lastCompletedVelmark = [this] { return velmarks; };
        dialog->hooks.hasBeenRewardedDailyProgressChallenges = [this] { return credited; };
        dialog->hooks.hasUnlockedFiveLives = [this] { return velmarks >= 6; };
        dialog->hooks.trophyScreenShown = [this] { return trophies; };
        dialog->hooks.showTrophyScreen = [this] { trophies = true; };
        dialog->hooks.sendProgressReport = [this] { ++reports; };
    }
    void TearDown() override {
        // Goes before the base class takes down the table that the dialog was built on.
        dialog.reset();
        TableWorld::TearDown();
    }
    void open() {
        dialog->ShowRewardsProgressDialog();
        // One second of frames, enough for the panel to slide in.
        engine->steps(60);
    }
    std::string text(int i) { return dialog->texts[static_cast<size_t>(i)]->text->text; }
    float bar(int i) { return dialog->bars[static_cast<size_t>(i)]->scale.x; }
    std::unique_ptr<RewardsProgressDialog> dialog;
    int velmarks = 0;
    bool credited = false;
    bool trophies = false;
    int reports = 0;
};

TEST_F(RewardsProgressTest, VelmarksOneToThreeCompletedWithTheDefaults) {
    velmarks = 3;
    open();
    EXPECT_EQ(text(0), "3 of 6");
    // Each bar is the completed part of its own goal: 3 of 6 fills half, 3 of 4 three quarters.
    EXPECT_FLOAT_EQ(bar(0), 0.5f);
    EXPECT_EQ(text(1), "3 of 4");
    EXPECT_FLOAT_EQ(bar(1), 0.75f);
    EXPECT_EQ(text(2), "3 of 10");
    EXPECT_EQ(text(3), "0 of 7");
    EXPECT_FLOAT_EQ(bar(3), 0);
    for (auto* r : dialog->rewards) EXPECT_FALSE(r->active) << r->name;
    EXPECT_FALSE(dialog->life_4->active);
    EXPECT_EQ(dialog->gems_title->text->text, "75 COINS");
    EXPECT_EQ(engine->settings().getInt(RewardsProgressDialog::shown_key), 4);
    EXPECT_EQ(analytics.count("show_reward_progress_panel"), 1);
    EXPECT_EQ(reports, 1);
    // Slid in, time stopped, the map faded out behind it.
    EXPECT_EQ(gs->gameState, GameScript::GameState::gameSelect);
    EXPECT_EQ(engine->clock().timeScale, 0);
    EXPECT_FLOAT_EQ(dialog->panel->position.x, 0);
    EXPECT_FLOAT_EQ(gs->calendarAlpha, 0);
}

TEST_F(RewardsProgressTest, FullChallengeDaysFillTheLastBarAndTheAwardShowsOnceCredited) {
    SecurePlayerPrefs::SetInt("full_win_count", 9);
    velmarks = 12;
    // These targets take the place of the defaults: 7 full days for the gems, 6 for five lives and
    // 4 for any other key.
    dialog->hooks.remoteInt = [](const std::string& k) { return k == "num_daily_challenges_for_gems" ? 7 : k == "velmark_for_five_lives" ? 6 : 4; };
    open();
    EXPECT_FLOAT_EQ(bar(3), 1);
    // The bar stops at 1, while the text keeps the true count of 9.
    EXPECT_EQ(text(3), "9 of 7");
    // Reaching the goal is not enough; the award waits until the credited hook says yes.
    EXPECT_FALSE(dialog->rewards[3]->active);
    EXPECT_TRUE(dialog->rewards[0]->active);
    EXPECT_TRUE(dialog->life_5->active);
    dialog->HideRewardsProgressDialog();
    engine->steps(60);
    EXPECT_FALSE(dialog->panel->active);
    EXPECT_FLOAT_EQ(gs->calendarAlpha, 1);
    credited = true;
    // The award state is read on opening, so the change shows after the dialog was closed and
    // opened again.
    open();
    EXPECT_TRUE(dialog->rewards[3]->active);
}

TEST_F(RewardsProgressTest, AGrandfatheredPlayerNeedsSevenVelmarksForUndos) {
    velmarks = 7;
    dialog->hooks.isGrandfathered = [] { return true; };
    open();
    // The target drops from the default 10 to 7, so seven fill the bar.
    EXPECT_EQ(text(2), "7 of 7");
    EXPECT_FLOAT_EQ(bar(2), 1);
}

TEST_F(RewardsProgressTest, TheSameHelpTwiceOpensAndClosesIt) {
    open();
    dialog->ShowHelp(1);
    EXPECT_TRUE(dialog->helps[1]->active);
    dialog->ShowHelp(2);
    EXPECT_FALSE(dialog->helps[1]->active);
    EXPECT_TRUE(dialog->helps[2]->active);
    dialog->ShowHelp(2);
    EXPECT_FALSE(dialog->helps[2]->active);
    // -1 means no help is open; without this reset the next call with 2 would be taken for a
    // repeat and open nothing.
    EXPECT_EQ(dialog->lastIndex, -1);
    dialog->ShowHelp(2);
    EXPECT_TRUE(dialog->helps[2]->active);
    // While the trophy screen is open, helps and closing do nothing.
    dialog->ShowTrophyScreen();
    ASSERT_TRUE(trophies);
    dialog->ShowHelp(0);
    EXPECT_FALSE(dialog->helps[0]->active);
    dialog->Close();
    // An accepted close would have finished within these frames, so a panel still active proves it
    // was refused.
    engine->steps(60);
    EXPECT_TRUE(dialog->panel->active);
}
