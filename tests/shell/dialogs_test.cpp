/*
 * Opens the shell's dialogs on a simulated game and checks what they do to the state they share:
 * the game state, the clock's time scale, the stored settings and the recorded events. The Dialogs
 * fixture begins on a started level, so a test calls the shell or sets a toggle, runs frames with
 * seconds() and reads the result. Hooks are replaced by lambdas that count or record, which shows
 * a life spent or a skip asked for. Many popups shrink or slide before they become inactive, so
 * frames have to run between closing one and checking that it is gone. RulesTutorial stops short
 * of a started level, because the first deal is itself under test there.
 */
#include "platform/local/local_auth.h"
#include "shell_world.h"

// A started game on the table, with the start-up views answered.
class Dialogs : public ShellWorld {
protected:
    void SetUp() override {
        ShellWorld::SetUp();
        startOnFirstLevel();
    }
    // One draw from the stock is enough to count as a move, which is what makes leaving a level
    // cost a life. The half second lets the draw finish.
    void move() {
        shell->drawFromStock();
        seconds(0.5f);
    }
};

TEST_F(Dialogs, PopupsAnimateWhileTheGameTimeStands) {
    // The popups must run on unscaled time: the options themselves set the time scale to 0, and an
    // animation on game time would then never end.
    engine->clock().timeScale = 0;
    auto* v = shell->infoView;
    shell->showPopup(v);
    EXPECT_TRUE(v->active);
    // The small start scale is set inside showPopup itself, so it can be read before any frame has
    // run.
    EXPECT_FLOAT_EQ(v->scale.x, 0.55f);
    seconds(0.3f);
    EXPECT_FLOAT_EQ(v->scale.x, 1);
    bool done = false;
    // The callback and the deactivation come at the end of the shrinking: after 0.1 s the view is
    // still active but smaller, and after 0.3 s in all both have happened.
    shell->hidePopup(v, [&] { done = true; });
    seconds(0.1f);
    EXPECT_TRUE(v->active);
    EXPECT_LT(v->scale.x, 1);
    seconds(0.2f);
    EXPECT_TRUE(done);
    EXPECT_FALSE(v->active);
    // The calmer variant begins at 0.95, so it grows by 0.05 where the normal one grows by 0.45.
    shell->showPopupLessMotion(v);
    EXPECT_FLOAT_EQ(v->scale.x, 0.95f);
    seconds(0.35f);
    EXPECT_FLOAT_EQ(v->scale.x, 1);
    // The slide-in comes from the left to its resting place and leaves to the left.
    shell->rewardsProgressRestingXPosition = 40;
    shell->slideInPopup(v);
    EXPECT_FLOAT_EQ(v->position.x, -1000);
    seconds(0.75f);
    EXPECT_FLOAT_EQ(v->position.x, 40);
    // The view leaves further than it came from, to -1500 where the entry began at -1000, and is
    // inactive once it is there.
    shell->hideSlideInPopup(v);
    seconds(0.8f);
    EXPECT_FLOAT_EQ(v->position.x, -1500);
    EXPECT_FALSE(v->active);
}

TEST_F(Dialogs, OptionsFreezeTheTableAndCloseBackToPlay) {
    move(); // the clock runs from the first move
    ASSERT_GE(gs->actualTime, 0);
    shell->showOptions();
    EXPECT_EQ(gs->gameState, GS::overlaid);
    EXPECT_FLOAT_EQ(engine->clock().timeScale, 0);
    EXPECT_EQ(events.count("show_options_menu"), 1);
    // Three seconds of frames pass with the dialog open, and the game's time must not move from
    // this value.
    float t = gs->actualTime;
    seconds(3);
    EXPECT_FLOAT_EQ(gs->actualTime, t);
    // The table ignores a tap on the stock meanwhile.
    int waste = gs->wastePile->count();
    engine->tapWorld(gs->deckPile->position());
    seconds(0.5f);
    EXPECT_EQ(gs->wastePile->count(), waste);
    // A second opening changes nothing; neither does the retry menu.
    shell->showOptions();
    shell->showGameResetMenu();
    EXPECT_FALSE(shell->retryGameMenu->active);
    EXPECT_EQ(events.count("show_options_menu"), 1);
    shell->closeOptions();
    seconds(0.3f);
    EXPECT_FALSE(shell->optionsDialog->active);
    EXPECT_EQ(gs->gameState, GS::playing);
    EXPECT_FLOAT_EQ(engine->clock().timeScale, 1);
    seconds(1);
    // With the time scale back at 1, a second of frames adds about a second of play; the bound of
    // 0.9 leaves room for frame steps.
    EXPECT_GT(gs->actualTime, t + 0.9f);
}

TEST_F(Dialogs, LeftHandedFromTheOptionsMovesTheStockAndIsKept) {
    shell->showOptions();
    // Setting the toggle runs its handler at once, so the piles have moved and the setting is
    // stored without any frame. The stock changes sides from 150 to -150.
    gs->leftHandedToggle->toggle->set(true);
    EXPECT_FLOAT_EQ(gs->deckPile->gameobject->position.x, -150);
    EXPECT_FLOAT_EQ(gs->wastePile->gameobject->position.x, -60);
    EXPECT_FLOAT_EQ(gs->suitPile[0]->gameobject->position.x, 0);
    EXPECT_EQ(settings().getInt("leftHandToggleOn"), 1);
    gs->leftHandedToggle->toggle->set(false);
    EXPECT_FLOAT_EQ(gs->deckPile->gameobject->position.x, 150);
    EXPECT_EQ(settings().getInt("leftHandToggleOn"), 0);
}

TEST_F(Dialogs, DrawTogglesOfTheOptionsSetTheModeWithoutMarkingTheGame) {
    shell->showOptions();
    seconds(0.3f); // the refresh's quiet quarter second
    // The two draw toggles exclude each other: turning one on turns the other off and updates the
    // store and cardsToDraw in the same call. The flag for a change during this round stays false.
    gs->draw3Toggle->toggle->set(true);
    EXPECT_FALSE(gs->draw1Toggle->toggle->isOn);
    EXPECT_EQ(settings().getInt("isDraw3"), 1);
    EXPECT_EQ(gs->cardsToDraw, 3);
    EXPECT_FALSE(gs->changedSetCardsToDrawThisRound);
    gs->draw1Toggle->toggle->set(true);
    EXPECT_FALSE(gs->draw3Toggle->toggle->isOn);
    EXPECT_EQ(settings().getInt("isDraw3"), 0);
    // Reopened, the toggles follow the store without changing it.
    shell->closeOptions();
    seconds(0.5f);
    // The store is changed while the dialog is closed, so only a refresh on opening can turn the
    // draw-three toggle on. The value must still be 1 afterwards, since a refresh that fired the
    // handlers could write back.
    settings().setInt("isDraw3", 1);
    shell->showOptions();
    EXPECT_TRUE(gs->draw3Toggle->toggle->isOn);
    EXPECT_EQ(settings().getInt("isDraw3"), 1);
}

TEST_F(Dialogs, MuteFollowsItsToggle) {
    shell->showOptions();
    // On means muted: the stored 1 goes with a volume of 0, and the stored 0 with a volume of 1.
    shell->muteSoundsToggle->toggle->set(true);
    EXPECT_FLOAT_EQ(gs->masterVolume, 0);
    EXPECT_EQ(settings().getInt("muteSoundsToggleOn"), 1);
    shell->muteSoundsToggle->toggle->set(false);
    EXPECT_FLOAT_EQ(gs->masterVolume, 1);
    EXPECT_EQ(settings().getInt("muteSoundsToggleOn"), 0);
}

// Sign-out is offered while the authentication service has a user.
TEST_F(Dialogs, SignOutGoesToTheAccountsHook) {
    plat::local::LocalAuth::Options fast;
    // Low limits keep the work of creating the account small.
    fast.opsLimit = 1;
    fast.memLimit = 8192;
    plat::local::LocalAuth auth(*engine, dir_.string(), (dir_ / "cloud").string(), engine->timers(), fast);
    engine->services.auth = &auth;
    int signOuts = 0;
    shell->hooks.onSignOut = [&] { ++signOuts; };
    shell->showOptions();
    seconds(0.1f);
    EXPECT_FALSE(shell->signOutButton->button->interactable);
    auto signUp = auth.createUserWithEmailAndPassword("pat@example.com", "secret-pass");
    // The sign-up completes while frames run. The assertion stops the test if it does not, as the
    // button checks below need a user.
    ASSERT_TRUE(engine->stepUntil([&] { return signUp.isCompleted(); }, 600));
    // The options stay open during the sign-up, so the button has to notice the new user from the
    // frame loop and not only when the dialog opens.
    seconds(0.1f);
    EXPECT_TRUE(shell->signOutButton->button->interactable);
    shell->signOutButton->button->click();
    EXPECT_EQ(signOuts, 1);
    // auth is a local and is destroyed before the fixture is torn down, so the engine must let go
    // of its address first.
    engine->services.auth = nullptr;
}

TEST_F(Dialogs, LeavingWithoutMovesReturnsToTheMapForFree) {
    int skips = 0;
    // The retry menu offers a skip button only when this hook is attached. On an ordinary level it
    // is mainSkipButton.
    shell->hooks.onSkipLevel = [&] { ++skips; };
    shell->showGameResetMenu();
    EXPECT_EQ(gs->gameState, GS::overlaid);
    EXPECT_TRUE(shell->mainSkipButton->active);
    EXPECT_FALSE(shell->challengeSkipButton->active);
    EXPECT_EQ(events.count("show_game_restart_menu_2"), 1);
    // No card has been moved, so the exit goes to the map without opening leaveGameDialog.
    shell->exitGameFromRetryMenuButtonSelected();
    seconds(0.3f);
    EXPECT_TRUE(cs->isShown());
    EXPECT_FALSE(shell->leaveGameDialog->active);
    // Two states are kept apart here: the calendar's goes to gameSelect while the table's own
    // returns to playing.
    EXPECT_EQ(gs->calendarGameState, GS::gameSelect);
    EXPECT_EQ(gs->gameState, GS::playing);
    // On the map the exit does nothing.
    shell->exitGameFromRetryMenuButtonSelected();
    EXPECT_FALSE(shell->leaveGameDialog->active);
}

TEST_F(Dialogs, LeavingAfterAMoveAsksFirstBecauseItCostsALife) {
    int livesUsed = 0;
    shell->hooks.useLife = [&] { ++livesUsed; };
    move();
    shell->showGameResetMenu();
    shell->exitGameFromRetryMenuButtonSelected();
    EXPECT_TRUE(shell->leaveGameDialog->active);
    EXPECT_FALSE(cs->isShown());
    EXPECT_EQ(gs->gameState, GS::overlaid);
    EXPECT_FLOAT_EQ(engine->clock().timeScale, 0);
    // Cancelling goes straight back to the table, not to the retry menu: time runs again and no
    // life is spent.
    shell->leaveGameCancelled();
    seconds(0.3f);
    EXPECT_FALSE(shell->leaveGameDialog->active);
    EXPECT_EQ(gs->gameState, GS::playing);
    EXPECT_FLOAT_EQ(engine->clock().timeScale, 1);
    EXPECT_FALSE(cs->isShown());
    EXPECT_EQ(livesUsed, 0);

    // The move made before the cancel still counts, so the same two calls ask again. Confirming
    // spends exactly one life, at once, and the saved game file is gone by the time the map is up.
    shell->showGameResetMenu();
    shell->exitGameFromRetryMenuButtonSelected();
    shell->leaveGameConfirmed();
    EXPECT_EQ(livesUsed, 1);
    seconds(0.3f);
    EXPECT_TRUE(cs->isShown());
    EXPECT_FALSE(plat::Files::exists(engine->files.path("/gameState.dat")));
}

// With unlimited lives leaving costs nothing, so nothing asks first.
TEST_F(Dialogs, LeavingWithUnlimitedLivesIsFree) {
    int livesUsed = 0;
    shell->hooks.useLife = [&] { ++livesUsed; };
    shell->hooks.hasUnlimitedLives = [] { return true; };
    move();
    shell->showGameResetMenu();
    shell->exitGameFromRetryMenuButtonSelected();
    EXPECT_FALSE(shell->leaveGameDialog->active);
    seconds(0.3f);
    EXPECT_TRUE(cs->isShown());
    EXPECT_EQ(livesUsed, 0);
}

TEST_F(Dialogs, RetryMenuOfAChallengeShowsTheChallengeSkip) {
    // No skip prompts attached: no skip button.
    shell->showGameResetMenu();
    EXPECT_FALSE(shell->challengeSkipButton->active || shell->mainSkipButton->active);
    // The menu is closed first, so that the next opening chooses its buttons with the hook and the
    // challenge flag in place.
    shell->hideRetryMenu();
    seconds(0.3f);
    int skips = 0;
    shell->hooks.onSkipLevel = [&] { ++skips; };
    gs->isWeeklyChallenge = true;
    shell->showGameResetMenu();
    EXPECT_TRUE(shell->challengeSkipButton->active);
    EXPECT_FALSE(shell->mainSkipButton->active);
    shell->challengeSkipButton->button->click();
    EXPECT_EQ(skips, 1);
    // The click closes the menu as well as calling the hook, so the state is back to playing
    // without a frame.
    EXPECT_EQ(gs->gameState, GS::playing);
}

TEST_F(Dialogs, TheFrameLoopOpensTheRetryMenuInGameSelect) {
    // No show call is made: the state alone makes the next frames open the menu.
    gs->gameState = GS::gameSelect;
    seconds(0.1f);
    EXPECT_TRUE(shell->retryGameMenu->active);
    EXPECT_EQ(gs->gameState, GS::overlaid);
    shell->hideRetryMenu();
    // Hiding restores the state saved on opening, here gameSelect and not playing. It is read
    // before another frame can act on it.
    EXPECT_EQ(gs->gameState, GS::gameSelect);
}

TEST_F(Dialogs, InfoViewShowsItsTextsAndRestoresTheState) {
    bool mapInput = true;
    // The hook is told whether input is disabled; the lambda turns that round, so mapInput is true
    // while the map takes input.
    shell->hooks.setMapInputDisabled = [&](bool d) { mapInput = !d; };
    shell->showInfoView("Locked", "Win the levels before this one first.");
    EXPECT_EQ(shell->infoView->find("Prompt")->text->text, "Locked");
    EXPECT_EQ(shell->infoView->find("Description")->text->text, "Win the levels before this one first.");
    EXPECT_FALSE(mapInput);
    seconds(0.3f);
    EXPECT_EQ(gs->gameState, GS::overlaid);
    // A second opening keeps the first texts and the saved state.
    shell->showInfoView("Other", "");
    EXPECT_EQ(shell->infoView->find("Prompt")->text->text, "Locked");
    // Had the second opening saved the state again, it would have saved overlaid, and closing
    // would leave the table stuck there. Getting playing back shows that the first saved state was
    // kept.
    shell->hideInfoView();
    seconds(0.3f);
    EXPECT_EQ(gs->gameState, GS::playing);
    EXPECT_TRUE(mapInput);
    EXPECT_FALSE(shell->infoView->active);
}

TEST_F(Dialogs, MoreGamesOnlyFromTheTable) {
    shell->showMoreGamesMenu();
    EXPECT_TRUE(shell->moreGamesMenu->active);
    // This menu closes without an animation, so it can be checked at once.
    shell->hideMoreGamesMenu();
    EXPECT_FALSE(shell->moreGamesMenu->active);
    EXPECT_EQ(events.count("show_more_games_menu"), 1);
    EXPECT_EQ(events.count("hide_more_games_menu"), 1);
    // Setting the flag puts the map up directly, without leaving the game through the retry menu.
    cs->shown = true;
    shell->showMoreGamesMenu();
    EXPECT_FALSE(shell->moreGamesMenu->active);
}

// Leaves the start-up to each test, so that a test can set the stored tutorial value before
// anything is dealt.
class RulesTutorial : public ShellWorld {};

TEST_F(RulesTutorial, OpensAfterTheFirstDealEverAndNeverAgainOnItsOwn) {
    boot();
    acceptAndFinishTutorial();
    playLevel(0, 0); // 2 s: past the 1.5 s
    seconds(0.5f);
    ASSERT_TRUE(shell->tutorialView.view->active);
    EXPECT_EQ(gs->gameState, GS::overlaid);
    EXPECT_EQ(settings().getInt(gs->tutorialKey), 5);
    shell->tutorialView.closeDialog();
    seconds(0.3f);
    EXPECT_FALSE(shell->tutorialView.view->active);
    EXPECT_EQ(gs->gameState, GS::playing);
    // A new deal gets two seconds, longer than the 1.5 s delay of the first opening, so a tutorial
    // that was going to open would be up by now.
    gs->resetGame();
    seconds(2);
    EXPECT_FALSE(shell->tutorialView.view->active);
    // The help control opens it at any time.
    shell->showTutorialView();
    seconds(0.3f);
    EXPECT_TRUE(shell->tutorialView.view->active);
}

TEST_F(RulesTutorial, StepsStayWithinTheFiveAndTheButtonsFollow) {
    boot();
    acceptAndFinishTutorial();
    // This is the value the first showing stores, so the tutorial counts as seen and only the call
    // below opens it.
    settings().setInt(gs->tutorialKey, 5);
    shell->showTutorialView();
    auto& t = shell->tutorialView;
    EXPECT_EQ(t.currInstruction, 0);
    EXPECT_FALSE(t.left->button->interactable);
    EXPECT_TRUE(t.right->button->interactable);
    EXPECT_EQ(t.doneButtonText->text->text, "SKIP");
    // The text counts from 1 and the index from 0: index 0 reads 1/5 and index 4 reads 5/5.
    EXPECT_EQ(t.mainText->text->text.substr(0, 5), "1/5 :");
    t.prevTutorial();
    EXPECT_EQ(t.currInstruction, 0);
    // From 0, four calls reach index 4 and the last two stay there. Calls four, five and six each
    // show the last step, which gives the three finished events counted below.
    for (int i = 0; i < 6; ++i) t.nextTutorial();
    EXPECT_EQ(t.currInstruction, 4);
    EXPECT_FALSE(t.right->button->interactable);
    EXPECT_TRUE(t.left->button->interactable);
    EXPECT_EQ(t.doneButtonText->text->text, "CLOSE");
    EXPECT_EQ(t.mainText->text->text.substr(0, 5), "5/5 :");
    // Each showing of the last step counts as finishing.
    EXPECT_EQ(events.count("tutorial_finished"), 3);
    // The closing event carries the index that was showing, 4, so it has to be sent before the
    // index goes back to 0.
    t.closeDialog();
    ASSERT_FALSE(events.events.empty());
    EXPECT_EQ(events.events.back().name, "tutorial_closed");
    EXPECT_EQ(events.events.back().param, "INSTRUCTION_4");
    EXPECT_EQ(t.currInstruction, 0);
}

TEST_F(Dialogs, WithTheTablesLivesPathLeavingAfterAMoveOpensItsDialogs) {
    // Keeps the argument of each call, so both the number of calls and the exitToMap value can be
    // checked. The second hook reports the dialogs as shown once there has been a call.
    std::vector<bool> opened;
    gs->hooks.showingOutOfLivesMenu = [&](bool exitToMap) { opened.push_back(exitToMap); };
    gs->hooks.livesDialogsShown = [&] { return !opened.empty(); };
    // Without moves leaving is free and goes straight to the map.
    shell->showGameResetMenu();
    shell->exitGameFromRetryMenuButtonSelected();
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(cs->isShown());
    seconds(0.3f);
    EXPECT_FALSE(shell->retryGameMenu->active);

    // Takes the map down by hand and starts the next level, so that the second half has a fresh
    // game with one move in it.
    cs->shown = false;
    gs->gameState = GS::playing;
    playLevel(0, 1);
    move();
    shell->showGameResetMenu();
    shell->exitGameFromRetryMenuButtonSelected();
    // With this hook attached it is called once, with true, in place of leaveGameDialog. The map
    // stays away because the decision to leave now lies with those dialogs.
    EXPECT_EQ(opened, (std::vector<bool>{true}));
    EXPECT_FALSE(shell->leaveGameDialog->active);
    EXPECT_FALSE(cs->isShown());
}
