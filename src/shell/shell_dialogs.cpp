/*
 * Opens and closes the panels that lie over the table: the options, the retry menu, the leave
 * prompt, the info view and the rules tutorial. An opener that takes the table over copies
 * gs.gameState into a field of the shell and sets GS::overlaid, and its closer puts the copy back,
 * at once or in the callback given to hidePopup. The options and the leave prompt also stop the
 * clock by setting timeScale to 0, so each way out of them sets it to 1 again. The tutorial's
 * pages are kept by TutorialView, which calls back into the shell to close itself.
 */
#include "platform/log.h"
#include "prefs/remote_settings.h"
#include "shell/shell.h"

// Options: the table's time stops while they are open.
void Shell::showOptions() {
    // The first test also protects optionsGameState: were the options opened over another overlay,
    // closing them would put GS::overlaid back.
    if (gs.gameState == GS::overlaid || optionsDialog->active) return;
    SetNotificationToggleToCorrectSetting();
    gs.refreshDrawToggles();
    // The table's queue, which would end the toggles' quiet quarter second,
    // stands while the options stop the table: the shell's own ends it.
    runOnMainAfter(0.25f, [this] { gs.shouldUpdateSetCardsToDraw = true; });
    gs.analytics->logEvent("show_options_menu", "options", 1);
    // Must come before the next line, which overwrites the state that closeOptions has to restore.
    optionsGameState = gs.gameState;
    gs.gameState = GS::overlaid;
    showPopup(optionsDialog);
    engine.clock().timeScale = 0;
}

void Shell::closeOptions(std::function<void()> then) {
    if (!optionsDialog->active) return;
    // The callback gets its own copy, so a later write to optionsGameState cannot change what this
    // closing restores. The follow-up runs last, when the state is back and the clock runs again.
    GS restore = optionsGameState;
    hidePopup(optionsDialog, [this, restore, then] {
        gs.gameState = restore;
        engine.clock().timeScale = 1;
        if (then) then();
    });
}

// The mute toggle: sounds follow it and the choice is kept.
void Shell::updateForMuteSounds() {
    // Without a toggle the sounds count as on: the volume becomes 1 and 0 is stored.
    bool muted = muteSoundsToggle && muteSoundsToggle->toggle->isOn;
    gs.masterVolume = muted ? 0 : 1;
    engine.settings().setInt("muteSoundsToggleOn", muted ? 1 : 0);
    engine.settings().save();
}

// Stores an on/off option as 1 or 0 and saves at once, so the choice does not wait for another
// save.
void Shell::keepOption(const char* key, bool on) {
    engine.settings().setInt(key, on ? 1 : 0);
    engine.settings().save();
}

// Retry menu.
void Shell::showGameResetMenu() {
    if (gs.gameState == GS::overlaid) return;
    // The panels of the layers above that leave the state at game select
    // (challenges, rewards, wheel, gem shop) are overlays too: the menu
    // would open under them.
    if (!retryGameMenu->active && dialogOverTable()) return;
    resetMenu_dailyChallengeReplayButton->active = true;
    if (retryGameMenu->active) return;
    gs.analytics->logEvent("show_game_restart_menu_2");
    // Moves the number on so that an answer still under way from an earlier opening is dropped. If
    // the button asked as number 1 and the menu is opened again, the count is 2, and the late
    // answer no longer matches in askWinnable.
    ++winnableAsk_;
    winnableButton->find("Text")->text->text = "Is this deal still winnable?";
    winnableButton->button->interactable = true;
    showPopup(retryGameMenu);
    retryGameState = gs.gameState;
    gs.gameState = GS::overlaid;
    // Both buttons go off first, because the last opening may have left the other one on; then at
    // most one comes back, chosen by isWeeklyChallenge.
    mainSkipButton->active = false;
    challengeSkipButton->active = false;
    // Until the skip prompts are attached there is nothing to skip with.
    if (hooks.onSkipLevel) (gs.isWeeklyChallenge ? challengeSkipButton : mainSkipButton)->active = true;
}

// Asks the table once per opening of the menu: the button is switched off here and only
// showGameResetMenu makes it pressable again. The dots stand until the answer with the current
// number replaces them.
void Shell::askWinnable() {
    int ask = ++winnableAsk_;
    winnableButton->button->interactable = false;
    winnableButton->find("Text")->text->text = "...";
    gs.askWinnable([this, ask](const std::string& answer) {
        if (ask != winnableAsk_) return;
        winnableButton->find("Text")->text->text = answer;
    });
}

// Restores the state at once and not in a callback, since exitGameFromRetryMenuButtonSelected
// reads gs.gameState directly after this call.
void Shell::hideRetryMenu() {
    if (!retryGameMenu->active) return;
    hidePopup(retryGameMenu);
    gs.gameState = retryGameState;
}

// Takes one of three ways out: the table's own lives menu if that hook is attached, straight to
// the calendar if leaving costs nothing, or else the leave prompt, which ends in
// leaveGameConfirmed or leaveGameCancelled.
void Shell::exitGameFromRetryMenuButtonSelected() {
    if (isMapShown()) return;
    // With the lives dialogs attached the table takes the player through them.
    if (gs.hooks.showingOutOfLivesMenu) {
        hideRetryMenu();
        gs.exitGameFromRetryMenuButtonSelected();
        return;
    }
    // A table without saveRestore counts as one where no move was made, so leaving it is not asked
    // about.
    bool noMoves = !gs.saveRestore || !gs.saveRestore->HasMadeMoves();
    if (noMoves || (hooks.hasUnlimitedLives && hooks.hasUnlimitedLives())) {
        hideRetryMenu();
        returnToCalendar();
        return;
    }
    hideRetryMenu();
    // The retry menu is closed by now, so an overlaid state here belongs to something else. The
    // prompt then stays away, as it does when a lives dialog is already up.
    bool shown = hooks.livesDialogsShown ? hooks.livesDialogsShown() : leaveGameDialog->active;
    if (gs.gameState == GS::overlaid || shown) return;
    gs.refreshDrawToggles();
    gs.gameState = GS::overlaid;
    // Taken from retryGameState because gs.gameState is already overlaid. The trophy screen keeps
    // its state in the same field, so the two must not be open together.
    dailyChallengePromptState = retryGameState;
    showPopup(leaveGameDialog);
    engine.clock().timeScale = 0;
}

// N: a new random game; on a level or a challenge that means leaving it,
// which goes the game menu's way out (asked, and paid with a life after a move).
void Shell::newGameKey() {
    if (!gs.levelOnTable()) {
        gs.resetGame();
        return;
    }
    // The key works without the retry menu, and then hideRetryMenu changes nothing. Without this
    // line the leave prompt would later restore the state of some earlier opening of the menu.
    retryGameState = gs.gameState;
    exitGameFromRetryMenuButtonSelected();
}

// The player agreed to leave: the clock runs again and a life is paid before the way back to the
// calendar. The saved state is not restored here, unlike in leaveGameCancelled, where the game
// goes on.
void Shell::leaveGameConfirmed() {
    if (!leaveGameDialog->active) return;
    hidePopup(leaveGameDialog);
    engine.clock().timeScale = 1;
    if (hooks.useLife) hooks.useLife();
    returnToCalendar();
}

void Shell::leaveGameCancelled() {
    if (!leaveGameDialog->active) return;
    GS restore = dailyChallengePromptState;
    hidePopup(leaveGameDialog);
    gs.gameState = restore;
    engine.clock().timeScale = 1;
}

// More games.
void Shell::showMoreGamesMenu() {
    if (isMapShown()) return;
    // This menu is shown without showPopup, so it is set active and to full scale by hand. It
    // leaves the game state alone, and hiding it only has to switch it off.
    moreGamesMenu->active = true;
    moreGamesMenu->scale = {1, 1, 1};
    gs.analytics->logEvent("show_more_games_menu");
}

void Shell::hideMoreGamesMenu() {
    moreGamesMenu->active = false;
    gs.analytics->logEvent("hide_more_games_menu");
}

// Info view: a title and a text.
void Shell::showInfoView(const std::string& title, const std::string& desc) {
    // A second call while the view is up is dropped, texts included. It would otherwise save the
    // overlaid state as the one to return to.
    if (infoView->active) return;
    infoGameState = gs.gameState;
    infoView->find("Prompt")->text->text = title;
    infoView->find("Description")->text->text = desc;
    fadeCalendar(0, 0.15f);
    if (hooks.setMapInputDisabled) hooks.setMapInputDisabled(true);
    showPopup(infoView, [this] { gs.gameState = GS::overlaid; });
}

// Made to be called again and again: a press is found by comparing the button with its state at
// the previous call. Down, down, up, down gives two retries, not three.
void Shell::tellAboutSaves() {
    // The player's next action (a press) writes what is still unsaved.
    bool down = engine.input().mouseButton(0);
    if (down && !pointerWasDown_) engine.saves.retryPending();
    pointerWasDown_ = down;
    // After the start's own prompts had their moment, never over a dialog.
    if (engine.clock().realtime < 1.0) return;
    // The notices are taken only after this check, so one that arrives under a dialog is not used
    // up and is told by a later call. An entry may be null and is then skipped.
    for (plat::SceneObject* d : {optionsDialog, retryGameMenu, leaveGameDialog, moreGamesMenu, infoView, tutorialView.view, trophyView,
                                 privacyPolicyView.view, introTutorialView.view, returnToGameView.view})
        if (d && d->active) return;
    // An unreadable file is told first, and at most one notice per call. A write failure waits
    // until this info view is closed, as the view is in the list above.
    if (auto name = engine.saves.takeUnreadableNotice()) {
        plat::Log::write("told the player: progress file could not be read (" + *name + ")");
        showInfoView("Your progress", "The progress file could not be read. It is kept as " + *name +
                                          " in the game's folder.\nYour progress starts again here; signed in, "
                                          "your crowns come back from your account.");
    } else if (engine.saves.takeFailureNotice()) {
        plat::Log::write("told the player: progress cannot be saved");
        showInfoView("Progress cannot be saved",
                     "The game's folder cannot be written (the disk may be full or read-only).\nYour progress is kept "
                     "while the game runs and saved again at your next move.");
    }
}

void Shell::hideInfoView() {
    if (!infoView->active) return;
    plat::Log::write("hide info view");
    fadeCalendar(1, 0.25f);
    GS restore = infoGameState;
    // The map takes input again only in the callback, together with the restored state, so no
    // press reaches it while the view is still closing.
    hidePopup(infoView, [this, restore] {
        gs.gameState = restore;
        if (hooks.setMapInputDisabled) hooks.setMapInputDisabled(false);
    });
}

// Rules tutorial.
void Shell::showTutorialFirstRun() {
    auto& st = engine.settings();
    if (st.getInt(gs.tutorialKey, 0) != 5) {
        // Marked before the view opens, so a tutorial left halfway is not brought up by this
        // method again.
        st.setInt(gs.tutorialKey, 5);
        showTutorialView();
    }
    st.save();
}

void Shell::showTutorialView() {
    if (tutorialView.view->active) return;
    if (hooks.isLevelSkipPromptShown && hooks.isLevelSkipPromptShown()) return;
    tutorialGameState = gs.gameState;
    tutorialView.OnEnable();
    showPopup(tutorialView.view, [this] { gs.gameState = GS::overlaid; });
}

void Shell::closeTutorialView() {
    if (!tutorialView.view->active) return;
    GS restore = tutorialGameState;
    hidePopup(tutorialView.view, [this, restore] { gs.gameState = restore; });
}

// The page numbers are part of the texts, while the paging uses the size of the list. Adding or
// removing a page therefore means renumbering the texts by hand.
TutorialView::TutorialView(Shell& shell) : shell_(shell) {
    instructions = {
        "1/5 : Here is how solitaire is played: Seven piles of cards are laid out from left to right, each pile containing one more card than the pile before it",
        "2/5 : The top card of each pile is face-up & remaining cards used as the dealing pile. The game starts when the 1st move is made",
        "3/5 : To make a move, tap or drag a card from one of the seven piles or tap the dealing pile",
        "4/5 : When placing cards on one of the seven piles, you'll create fanned stacks of cards in descending rank & alternating colors",
        "5/5 : You can move full or partial groups of cards in order to access others ultimately completing the four stacks",
    };
}

void TutorialView::OnEnable() {
    // Only the first opening sets the page. Later ones count on closeDialog having gone back to
    // the first page.
    if (enabledOnce) return;
    enabledOnce = true;
    resetToFirstTutorial();
}

void TutorialView::resetToFirstTutorial() {
    currInstruction = 0;
    updateText();
}

void TutorialView::nextTutorial() {
    // The size is cast to int before the subtraction, so the comparison is signed. With five pages
    // the index stops at 4.
    if (currInstruction < static_cast<int>(instructions.size()) - 1) ++currInstruction;
    updateText();
}

void TutorialView::prevTutorial() {
    if (currInstruction > 0) --currInstruction;
    updateText();
}

// Sets both arrows and the button text to the middle-page case first, then corrects them at the
// ends, so nothing remains from the page before. The finished event is logged at every arrival on
// the last page, also after paging back and forward.
void TutorialView::updateText() {
    left->button->interactable = true;
    right->button->interactable = true;
    doneButtonText->text->text = "SKIP";
    if (currInstruction == 0) left->button->interactable = false;
    if (currInstruction == static_cast<int>(instructions.size()) - 1) {
        right->button->interactable = false;
        doneButtonText->text->text = "CLOSE";
        shell_.gs.analytics->logEvent("tutorial_finished", "TUTORIAL_COMPLETE", 1);
    }
    mainText->text->text = instructions[static_cast<size_t>(currInstruction)];
}

void TutorialView::closeDialog() {
    // Logged before the reset, or the index in the event would be 0 whatever page the player left
    // from.
    shell_.gs.analytics->logEvent("tutorial_closed", "INSTRUCTION_" + std::to_string(currInstruction), 1);
    resetToFirstTutorial();
    shell_.closeTutorialView();
}

// Win screen.
void Shell::deactivateWinDialog() {
    if (gs.winDialog) gs.winDialog->active = false;
}

void Shell::ShowDailyChallengeAndCalendarFromWinScreen() {
    if (hooks.showCalendarControl) hooks.showCalendarControl(false, true);
    else if (gs.cs) gs.cs->shown = true;
    gs.calendarGameState = GS::gameSelect;
}
