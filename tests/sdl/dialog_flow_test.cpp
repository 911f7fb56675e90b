// The dialogs of every layer one after another, on the program's layers
// wired as the window program wires them.
#include "economy/daily_reward_dialog.h"
#include "economy/inventory_manager.h"
#include "economy/lives_flow_dialogs.h"
#include "economy/lives_manager.h"
#include "program_world.h"
#include "shell/celebrations.h"
#include "table/save_restore.h"

using namespace plat;

class DialogFlow : public ProgramWorld {
protected:
    DialogFlow() : ProgramWorld("sol_flow_") {}
    void configure(GameConfig& config) override { config.debugKeys = true; }
    void beforeStart() override { economy->dailyRewardDialog->hooks.isFirstRun = [] { return false; }; }
    void winLevel();
};

// A level won at once with the developer's key, its celebration cut short:
// the win panel is up.
void DialogFlow::winLevel() {
    playLevel();
    winOnTable();
    toWinPanel();
}

// The win panel's DAILY CHALLENGE goes to the map and opens the day's
// challenges over it; the table's game menu stays shut, under the panel
// and after it closes.
TEST_F(DialogFlow, TheWinPanelsChallengesOpenOverTheMap) {
    winLevel();
    ASSERT_TRUE(click(challenges->win.dailyChallengeButton));
    seconds(1);
    EXPECT_TRUE(cs->isShown());
    EXPECT_TRUE(challenges->dialog.visible());
    EXPECT_FALSE(challenges->win.panel->active);
    EXPECT_FALSE(shell->retryGameMenu->active);
    ASSERT_TRUE(click(challenges->dialog.closeButton));
    seconds(1);
    EXPECT_FALSE(challenges->dialog.visible());
    EXPECT_TRUE(cs->isShown());
    EXPECT_FALSE(shell->retryGameMenu->active);
    EXPECT_FLOAT_EQ(gs->calendarAlpha, 1);
}

// The panels of the layers above that leave the table in game select do not
// bring the game menu up under them, even over the table.
TEST_F(DialogFlow, NoGameMenuUnderTheChallengePanels) {
    playLevel();
    struct Case { const char* name; std::function<void()> open, close; };
    const Case cases[] = {
        {"challenge dialog", [&] { challenges->dialog.ShowDailyWeeklyChallengeDialog(false); },
         [&] { challenges->dialog.HideDailyWeeklyChallengeDialog(true); }},
        {"rewards progress", [&] { challenges->rewards.ShowRewardsProgressDialog(); }, [&] { challenges->rewards.HideRewardsProgressDialog(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.open();
        seconds(1);
        EXPECT_EQ(gs->gameState, GS::gameSelect);
        EXPECT_FALSE(shell->retryGameMenu->active);
        c.close();
        seconds(1);
        // Once they are gone the game-select state brings the menu, as after a celebration.
        EXPECT_TRUE(shell->retryGameMenu->active);
        shell->hideRetryMenu();
        gs->gameState = GS::playing;
        engine->clock().timeScale = 1;
        seconds(0.5f);
    }
}

// Leaving a level after a move through the game menu, whatever the lives
// dialog answers: the game ends up on the map or back on the table in a state
// that matches, with the time running, no dialog left and the lives right.
TEST_F(DialogFlow, EveryWayOutOfTheLivesDialogsFromTheGameMenu) {
    LivesFlowDialogs& l = *economy->livesFlowDialogs;
    struct Case {
        const char* name;
        int lives, gems;
        SceneObject* button;
        bool toMap;
        int livesAfter;
    };
    const Case cases[] = {
        {"use a life and leave", 3, 24, l.useLifeDialog.useLifeButton, true, 2},
        {"cancel the life", 3, 24, l.useLifeDialog.root->find("ExitButton"), false, 3},
        {"out of lives, close", 0, 24, l.outOfLivesDialog.root->find("ExitButton"), false, 0},
        {"out of lives, exit to map", 0, 24, l.outOfLivesDialog.exitToMapButton, true, 0},
        {"out of lives, refill", 0, 24, l.outOfLivesDialog.purchaseButton, false, 3},
        {"out of lives, six hours", 0, 100, l.outOfLivesDialog.infiniteButton, false, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        playLevel();
        economy->lives->RefillLives();
        while (economy->lives->numberOfLivesLeft > c.lives) economy->lives->useLife();
        int gems = economy->inventory->NumGemsAvailable();
        if (gems < c.gems) economy->inventory->AddGemsSyncToServer(c.gems - gems);
        engine->keyPress('D');
        seconds(0.5f);
        ASSERT_TRUE(click(gs->portraitMenu->find("MenuButton")));
        seconds(0.5f);
        ASSERT_TRUE(click(shell->retryGameMenu->find("ExitButton")));
        seconds(0.5f);
        ASSERT_TRUE(l.isShown());
        ASSERT_TRUE(click(c.button));
        seconds(2);
        EXPECT_FALSE(l.isShown());
        EXPECT_FALSE(shell->retryGameMenu->active);
        EXPECT_FLOAT_EQ(engine->clock().timeScale, 1);
        EXPECT_EQ(gs->mouseMode, GameScript::MouseMode::MouseModeUp);
        EXPECT_EQ(economy->lives->numberOfLivesLeft, c.livesAfter);
        EXPECT_EQ(cs->isShown(), c.toMap);
        if (c.toMap) {
            // The map's own state: the table left behind sleeps under it.
            EXPECT_NE(gs->gameState, GS::playing);
            EXPECT_TRUE(gs->saveRestore && !gs->saveRestore->HasMadeMoves());
        } else {
            EXPECT_EQ(gs->gameState, GS::playing);
            EXPECT_FALSE(shell->dialogOverTable());
        }
        if (cs->isShown()) continue;
        cs->showCalendarControl(true, true);
        seconds(0.5f);
    }
}

// The day's first map display: the daily dialog's Continue leads to the
// challenge dialog, whose close button takes it away and leaves the map.
TEST_F(DialogFlow, TheDailyDialogLeadsToTheChallengesAndTheirCloseLeavesTheMap) {
    DailyRewardDialog& daily = *economy->dailyRewardDialog;
    ASSERT_TRUE(cs->isShown());
    daily.shouldShowDailyRewardIfTimeHasPassed();
    seconds(0.5f);
    ASSERT_TRUE(daily.isShown());
    ASSERT_TRUE(click(daily.continueButton));
    seconds(0.5f);
    EXPECT_FALSE(daily.isShown());
    ASSERT_TRUE(challenges->dialog.visible());
    ASSERT_TRUE(click(challenges->dialog.closeButton));
    seconds(0.5f);
    EXPECT_FALSE(challenges->dialog.visible());
    EXPECT_FALSE(daily.isShown());
    EXPECT_TRUE(cs->isShown());
    EXPECT_FLOAT_EQ(gs->calendarAlpha, 1);
    // Shown once a day.
    daily.shouldShowDailyRewardIfTimeHasPassed();
    seconds(0.5f);
    EXPECT_FALSE(daily.isShown());
}

// CONTINUE & REMIND ME switches the daily reminder on.
TEST_F(DialogFlow, TheDailyDialogsRemindMeSwitchesTheReminderOn) {
    DailyRewardDialog& daily = *economy->dailyRewardDialog;
    ASSERT_NE(engine->settings().getInt("notificationToggle", 0), 1);
    daily.shouldShowDailyRewardIfTimeHasPassed();
    seconds(0.5f);
    ASSERT_TRUE(click(daily.claimAndRemindMe));
    seconds(0.5f);
    EXPECT_EQ(engine->settings().getInt("notificationToggle", 0), 1);
    EXPECT_TRUE(challenges->dialog.visible());
    EXPECT_EQ(events.count("turnOnNotificationsFromDialog"), 1);
}

// A screen already up over the map keeps the day's dialog back: it would open
// under the challenge panels (their close seemed to do nothing) or over the
// others. Once the screen is gone, the next look at the map shows it.
TEST_F(DialogFlow, TheDailyDialogWaitsForTheScreensOverTheMap) {
    DailyRewardDialog& daily = *economy->dailyRewardDialog;
    struct Case { const char* name; std::function<void()> open, close; };
    const Case cases[] = {
        {"challenge dialog", [&] { challenges->dialog.ShowDailyWeeklyChallengeDialog(false); },
         [&] { challenges->dialog.HideDailyWeeklyChallengeDialog(true); }},
        {"rewards progress", [&] { challenges->rewards.ShowRewardsProgressDialog(); }, [&] { challenges->rewards.HideRewardsProgressDialog(); }},
        {"info view", [&] { shell->showInfoView("Still locked", "Replay"); }, [&] { shell->hideInfoView(); }},
        {"trophies", [&] { shell->showTrophyScreen(); }, [&] { shell->hideTrophyScreen(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.open();
        seconds(0.5f);
        daily.shouldShowDailyRewardIfTimeHasPassed();
        seconds(0.5f);
        EXPECT_FALSE(daily.isShown());
        c.close();
        seconds(1);
    }
    daily.shouldShowDailyRewardIfTimeHasPassed();
    seconds(0.5f);
    EXPECT_TRUE(daily.isShown());
}

// A daily-dialog moment stored weeks ahead (the clock was once set forward)
// counts as now: the map shows the dialog again the next day, not weeks on.
TEST_F(DialogFlow, ADailyDialogMomentFarAheadCountsAsNow) {
    DailyRewardDialog& daily = *economy->dailyRewardDialog;
    int64_t now = engine->clock().nowTicks();
    engine->settings().setString("theRewardDate", plat::ticksToText(now + 30 * plat::kTicksPerDay));
    engine->settings().save();
    // The map comes into view today: the moment counts as today's showing.
    cs->hideCalendarControl();
    cs->showCalendarControl(true, false);
    seconds(0.5f);
    EXPECT_FALSE(daily.isShown());
    // The next day the map's first display brings it.
    cs->hideCalendarControl();
    engine->virtualClock().realtime += 24 * 3600;
    cs->showCalendarControl(true, false);
    seconds(0.5f);
    EXPECT_TRUE(daily.isShown());
}

// The full dims cover the window at every shape, a wide one too: the win
// panel over the table (no bright card or button beside it) and the sign-in
// popup over the map.
TEST_F(DialogFlow, TheFullDimsCoverEveryWindowShape) {
    const std::pair<int, int> sizes[] = {{540, 960}, {1080, 1920}, {960, 540}, {1280, 720}, {1920, 1080}};
    auto coversAtEverySize = [&](SceneObject* dim) {
        ASSERT_TRUE(dim->activeInHierarchy()) << dim->name;
        for (auto [w, h] : sizes) {
            SCOPED_TRACE(dim->name + " at " + std::to_string(w) + "x" + std::to_string(h));
            engine->setScreenSize(w, h);
            seconds(0.1f);
            Rect r{};
            for (const UiItem& i : drawn())
                if (i.object == dim) r = i.rect;
            EXPECT_TRUE(r.x <= 0 && r.y <= 0 && r.x + r.width >= w && r.y + r.height >= h)
                << r.x << "," << r.y << " " << r.width << "x" << r.height;
        }
        engine->setScreenSize(1080, 1920);
        seconds(0.1f);
    };

    winLevel();
    coversAtEverySize(challenges->win.panel);
    ASSERT_TRUE(click(challenges->win.continueButton));
    seconds(1);
    ASSERT_TRUE(cs->isShown());
    // The day's reward comes up over the map first.
    if (economy->dailyRewardDialog->isShown()) pressKey(KeyEscape);
    ASSERT_FALSE(economy->dailyRewardDialog->isShown());

    ASSERT_TRUE(click(cs->loginButton));
    seconds(0.5f);
    coversAtEverySize(game->accounts->signInContainer->root);
    pressKey(KeyEscape);
    ASSERT_FALSE(game->accounts->signInContainer->shown());
}
