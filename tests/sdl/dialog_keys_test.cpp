// Every dialog of the program answers the keys a desktop player reaches for:
// Esc is its close (X, CLOSE, back), Return its main button where it has
// one, and Tab moves between a form's fields. Keys go in as the window hands
// them to the engine.
#include <functional>

#include "accounts/accounts.h"
#include "economy/buy_more_gems_dialog.h"
#include "economy/daily_reward_dialog.h"
#include "economy/fortune_wheel_manager.h"
#include "economy/lives_flow_dialogs.h"
#include "economy/lives_manager.h"
#include "economy/out_of_hints_undo_container.h"
#include "program_world.h"
#include "twentyone/twenty_one_dir.h"

using namespace plat;

class KeysOfDialogs : public ProgramWorld {
protected:
    KeysOfDialogs() : ProgramWorld("sol_keys_", true) {}
    void configure(GameConfig& config) override { config.debugKeys = true; }
    void beforeStart() override { economy->dailyRewardDialog->hooks.isFirstRun = [] { return false; }; }
    SignInContainer& signIn() { return *game->accounts->signInContainer; }
    LivesFlowDialogs& lives() { return *economy->livesFlowDialogs; }
    struct Case {
        const char* name;
        std::function<void()> open;
        std::function<bool()> shown;
    };
    // Esc until the dialog is gone (a screen with a tutorial over it takes
    // one press for each), at most `presses`.
    bool escapeCloses(const Case& c, int presses = 1) {
        for (int i = 0; i < presses && c.shown(); ++i) pressKey(KeyEscape, 1);
        return !c.shown();
    }
};

// Over the map: each dialog opened the way the program opens it, and Esc
// leaves the map as it was, with nothing in front of it.
TEST_F(KeysOfDialogs, EscClosesEachDialogOverTheMap) {
    ASSERT_TRUE(cs->isShown());
    DailyRewardDialog& daily = *economy->dailyRewardDialog;
    const Case cases[] = {
        {"start prompt", [&] { cs->prepareGameOfSelectedIndex(0, 0, false); }, [&] { return cs->startPromptShown(); }},
        {"challenge dialog", [&] { challenges->dialog.ShowDailyWeeklyChallengeDialog(false); }, [&] { return challenges->dialog.visible(); }},
        {"rewards", [&] { challenges->rewards.ShowRewardsProgressDialog(); }, [&] { return challenges->rewards.visible(); }},
        {"prize wheel", [&] { economy->prizeWheel->ShowPrizeWheel(); }, [&] { return economy->prizeWheel->isShown(); }},
        {"gem shop", [&] { economy->buyMoreGems->ShowBuyMoreGemsDialogFromCalendar(); },
         [&] { return economy->buyMoreGems->root->activeInHierarchy(); }},
        {"daily reward", [&] { daily.shouldShowDailyRewardIfTimeHasPassed(); }, [&] { return daily.isShown(); }},
        {"sign-in popup", [&] { cs->ShowLoginOptions(); }, [&] { return signIn().shown(); }},
        {"info view", [&] { shell->showInfoView("Still locked", "Win the level before."); }, [&] { return shell->infoView->active; }},
        {"trophies", [&] { shell->showTrophyScreen(); }, [&] { return shell->trophyShown(); }},
        {"twenty one", [&] { game->twentyOne->Show(); }, [&] { return game->twentyOne->twentOneContainer->activeInHierarchy(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.open();
        seconds(1);
        ASSERT_TRUE(c.shown());
        EXPECT_TRUE(escapeCloses(c, 3));
        seconds(1);
        EXPECT_TRUE(cs->isShown());
        EXPECT_EQ(engine->scene.frontDialog(), nullptr);
        EXPECT_FLOAT_EQ(gs->calendarAlpha, 1);
    }
}

// On the bare map Left and Right turn the velmarks as its < and > do: on to
// the next one (still locked, so its note comes up and takes the keys until
// Esc), back to the first, and no further back than that; with a dialog in
// front the keys leave the map alone.
TEST_F(KeysOfDialogs, ArrowsTurnTheVelmarksOnTheBareMap) {
    ASSERT_TRUE(cs->isShown());
    ASSERT_EQ(engine->scene.frontDialog(), nullptr);
    ASSERT_EQ(cs->currentVelmarkIndex, 0);
    pressKey(KeyRight, 1);
    EXPECT_EQ(cs->currentVelmarkIndex, 1);
    ASSERT_TRUE(shell->infoView->active);
    pressKey(KeyLeft, 1);
    EXPECT_EQ(cs->currentVelmarkIndex, 1);
    pressKey(KeyEscape, 1);
    ASSERT_EQ(engine->scene.frontDialog(), nullptr);
    pressKey(KeyLeft, 1);
    EXPECT_EQ(cs->currentVelmarkIndex, 0);
    pressKey(KeyLeft, 1);
    EXPECT_EQ(cs->currentVelmarkIndex, 0);
    economy->prizeWheel->ShowPrizeWheel();
    seconds(1);
    ASSERT_TRUE(economy->prizeWheel->isShown());
    pressKey(KeyRight, 1);
    EXPECT_EQ(cs->currentVelmarkIndex, 0);
}

// Over a level: Esc closes the dialog and the game goes on; on the bare
// table it opens the options.
TEST_F(KeysOfDialogs, EscClosesEachDialogOverTheTable) {
    playLevel();
    pressKey('D');
    const Case cases[] = {
        {"options", [&] { pressKey(KeyEscape, 0); }, [&] { return shell->optionsDialog->active; }},
        {"game menu", [&] { ASSERT_TRUE(click(gs->portraitMenu->find("MenuButton"))); }, [&] { return shell->retryGameMenu->active; }},
        {"use-life dialog", [&] { pressKey('N', 0); }, [&] { return lives().isShown(); }},
        {"more games", [&] { shell->showMoreGamesMenu(); }, [&] { return shell->moreGamesMenu->active; }},
        {"how to play", [&] { shell->showTutorialView(); }, [&] { return shell->tutorialView.view->active; }},
        {"hint refill", [&] { economy->hintsUndoDialog->ShowOutOfHintsDialog(); },
         [&] { return economy->hintsUndoDialog->root->activeInHierarchy(); }},
        // Last: it takes the lives away.
        {"out-of-lives dialog",
         [&] {
             while (economy->lives->numberOfLivesLeft > 0) economy->lives->useLife();
             pressKey('N', 0);
         },
         [&] { return lives().outOfLivesDialog.root->activeInHierarchy(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.open();
        seconds(1);
        ASSERT_TRUE(c.shown());
        EXPECT_TRUE(escapeCloses(c));
        seconds(1);
        EXPECT_FALSE(cs->isShown());
        EXPECT_EQ(gs->gameState, GS::playing);
        EXPECT_FLOAT_EQ(engine->clock().timeScale, 1);
        EXPECT_EQ(engine->scene.frontDialog(), nullptr);
    }
}

// Return presses the dialog's main button: PLAY deals the level, USE LIFE
// pays a life and leaves, the daily dialog's CONTINUE leads to the
// challenges, the win panel's NEXT GAME and its Esc MAP close it.
TEST_F(KeysOfDialogs, ReturnPressesTheMainButton) {
    cs->prepareGameOfSelectedIndex(0, 0, false);
    seconds(1);
    pressKey(KeyReturn, 2);
    EXPECT_FALSE(cs->startPromptShown());
    EXPECT_FALSE(cs->isShown());
    EXPECT_TRUE(gs->levelOnTable());
    EXPECT_EQ(gs->gameState, GS::playing);

    int full = economy->lives->numberOfLivesLeft;
    pressKey('D');
    pressKey('N');
    ASSERT_TRUE(lives().isShown());
    pressKey(KeyReturn, 2);
    EXPECT_FALSE(lives().isShown());
    EXPECT_TRUE(cs->isShown());
    EXPECT_EQ(economy->lives->numberOfLivesLeft, full - 1);

    DailyRewardDialog& daily = *economy->dailyRewardDialog;
    daily.shouldShowDailyRewardIfTimeHasPassed();
    seconds(0.5f);
    ASSERT_TRUE(daily.isShown());
    pressKey(KeyReturn, 1);
    EXPECT_FALSE(daily.isShown());
    EXPECT_TRUE(challenges->dialog.visible());
    pressKey(KeyEscape, 1);
    EXPECT_FALSE(challenges->dialog.visible());

    for (int key : {KeyEscape, KeyReturn}) {
        SCOPED_TRACE(key == KeyEscape ? "Esc" : "Return");
        playLevel();
        ASSERT_NO_FATAL_FAILURE(winNow());
        pressKey(key, 2);
        EXPECT_FALSE(challenges->win.panel->active);
        // MAP shows the map; NEXT GAME deals the next level.
        if (key == KeyEscape) {
            EXPECT_TRUE(cs->isShown());
        } else {
            EXPECT_FALSE(cs->isShown());
            EXPECT_EQ(cs->currentLevelIndex, 1);
            EXPECT_TRUE(gs->levelOnTable());
            EXPECT_EQ(gs->gameState, GS::playing);
        }
    }
}

// In the sign-in popup's forms Tab moves between the fields (Shift+Tab
// back), typing goes to the field it reached, Return submits and Esc goes
// back to the options page, then closes the popup.
TEST_F(KeysOfDialogs, TabMovesBetweenAFormsFieldsAndReturnSubmits) {
    cs->ShowLoginOptions();
    seconds(0.5f);
    ASSERT_TRUE(click(signIn().signInOptionsDialog->find("LoginButton")));
    LoginDialog& login = signIn().loginDialog;
    EXPECT_EQ(engine->focusedField(), nullptr);
    pressKey(KeyTab, 0.1f);
    EXPECT_EQ(engine->focusedField(), login.emailField);
    pressKey(KeyTab, 0.1f);
    EXPECT_EQ(engine->focusedField(), login.passwordField);
    pressKey(KeyTab, 0.1f);
    EXPECT_EQ(engine->focusedField(), login.emailField);
    engine->virtualInput().keysHeld.insert(KeyShift);
    pressKey(KeyTab, 0.1f);
    engine->virtualInput().keysHeld.erase(KeyShift);
    EXPECT_EQ(engine->focusedField(), login.passwordField);

    engine->focusedField()->inputField->setText("wrong-pass");
    pressKey(KeyTab, 0.1f);
    engine->focusedField()->inputField->setText("nobody@example.com");
    pressKey(KeyReturn, 0);
    ASSERT_TRUE(engine->stepUntil([&] { return login.errorShown(); }, 600));
    EXPECT_TRUE(signIn().shown());

    pressKey(KeyEscape);
    EXPECT_FALSE(login.root->activeInHierarchy());
    EXPECT_TRUE(signIn().signInOptionsDialog->activeInHierarchy());
    // The field behind the closed form takes no more typing.
    EXPECT_EQ(engine->focusedField(), nullptr);
    pressKey(KeyEscape, 1);
    EXPECT_FALSE(signIn().shown());
    EXPECT_TRUE(cs->isShown());
}

// The rewarded video and the offerwall over the gem shop: Esc is their
// CLOSE. A video closed before its end grants nothing and leaves the shop
// as it was; one closed after its end keeps what it granted.
TEST_F(KeysOfDialogs, EscClosesTheRewardedVideoAndTheOfferwall) {
    economy->buyMoreGems->ShowBuyMoreGemsDialogFromCalendar();
    seconds(1);
    ASSERT_TRUE(economy->buyMoreGems->root->activeInHierarchy());
    SceneObject* ads = nullptr;
    struct VideoCase {
        const char* name;
        float watched;
        int granted;
    };
    for (const VideoCase& c : {VideoCase{"early", 2, 0}, VideoCase{"after its end", 7, 10}}) {
        SCOPED_TRACE(c.name);
        int before = economy->inventory->NumGemsAvailable();
        ASSERT_TRUE(economy->buyMoreGems->free_gems_button->activeInHierarchy());
        ASSERT_TRUE(click(economy->buyMoreGems->free_gems_button));
        seconds(0.2f);
        ads = engine->scene.find("AdCanvas");
        ASSERT_NE(ads, nullptr);
        SceneObject* video = ads->find("AdVideoOverlay");
        ASSERT_NE(video, nullptr);
        ASSERT_TRUE(video->activeInHierarchy());
        seconds(c.watched);
        pressKey(KeyEscape, 1);
        EXPECT_FALSE(video->activeInHierarchy());
        seconds(6); // a countdown still running would grant now
        EXPECT_EQ(economy->inventory->NumGemsAvailable(), before + c.granted);
        EXPECT_TRUE(economy->buyMoreGems->root->activeInHierarchy()) << "one Esc closes only the video";
    }
    economy->buyMoreGems->FreeGemsOfferWallClicked();
    seconds(0.5f);
    SceneObject* wall = ads->find("AdOfferwallOverlay");
    ASSERT_NE(wall, nullptr);
    ASSERT_TRUE(wall->activeInHierarchy());
    pressKey(KeyEscape, 1);
    EXPECT_FALSE(wall->activeInHierarchy());
    EXPECT_TRUE(economy->buyMoreGems->root->activeInHierarchy());
    pressKey(KeyEscape, 1);
    EXPECT_FALSE(economy->buyMoreGems->root->activeInHierarchy());
    EXPECT_TRUE(cs->isShown());
}
