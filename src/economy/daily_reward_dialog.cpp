/*
 * Builds the daily dialog and decides when it appears. A check on the map compares the stored
 * moment of the last showing with the start of the current day, then opens the popup unless
 * another screen is up. Opening stores the new moment and chooses the buttons to show. The
 * handlers that leave the dialog hide it first and then call a hook for what comes next, so two
 * popups do not compete for the game state.
 */
#include "economy/daily_reward_dialog.h"

#include "economy/economy_ui.h"
#include "economy/economy_util.h"
#include "platform/datetime.h"
#include "platform/log.h"
#include "table/game_script.h"

DailyRewardDialog::DailyRewardDialog(GameScript& gs) : gs_(gs) {
    econ::Ui ui{gs.engine};
    root = ui.panel(gs.engine.scene.find("Canvas"), "DailyRewardDialog", {900, 1300});
    ui.label(root, "Title", {0, 540, 0}, 64, "WELCOME BACK!");
    ui.label(root, "Description", {0, 440, 0}, 36, "Today's challenges are ready.");
    continueButton = ui.button(root, "ContinueButton", "CONTINUE", {0, 250, 0}, {600, 130}, [this] { OnContinuePressed(false); });
    claimAndRemindMe = ui.button(root, "ClaimAndRemindMe", "CONTINUE & REMIND ME", {0, 90, 0}, {600, 130}, [this] { OnContinueAndRemindPressed(); },
                                 {0.2f, 0.5f, 0.8f, 1});
    // PLAY stands at y 170, midway between CONTINUE at 250 and the reminder button at 90, because
    // Refresh shows either PLAY alone or the other two.
    centeredPlayButton = ui.button(root, "CenteredPlayButton", "PLAY", {0, 170, 0}, {600, 150}, [this] { OnContinuePressed(false); });
    rewards_show_button = ui.button(root, "RewardsShowButton", "SPIN THE PRIZE WHEEL", {0, -80, 0}, {600, 130}, [this] { ShowPrizeWheelFromDialog(); },
                                    {0.95f, 0.65f, 0.1f, 1});
    freeGemsButton = ui.button(root, "FreeGemsButton", "FREE GEMS (VIDEO)", {0, -240, 0}, {600, 120}, [this] { ShowAdForGems(); },
                               {0.85f, 0.55f, 0.1f, 1});
    noThanksNoFreeGemsButton = ui.button(root, "NoThanksButton", "NO THANKS", {0, -400, 0}, {400, 100}, [this] { NoThanksJustClose(); },
                                         {0.35f, 0.35f, 0.42f, 1});
    backButton = ui.button(root, "BackButton", "X", {380, 570, 0}, {90, 90}, [this] { NoThanksJustClose(); }, {0.35f, 0.35f, 0.42f, 1});
    // Return: CONTINUE, or PLAY where that stands in its place.
    root->dialogKeys = plat::buttonKeys(backButton);
    // The button is chosen when the key is pressed, so the key follows whatever Refresh last
    // showed.
    root->dialogKeys->main = [this] { plat::pressButton(centeredPlayButton->activeInHierarchy() ? centeredPlayButton : continueButton); };
    // The free spin can open or close while the dialog is up, so the wheel button is checked again
    // on each update.
    updateId_ = gs.engine.addUpdate([this] {
        if (isShown()) econ::show(rewards_show_button, mapShown() && hooks.isFreeSpinOfTheDayOpen && hooks.isFreeSpinOfTheDayOpen());
    });
}

// The update callback captures this, so it must be gone before the object is.
DailyRewardDialog::~DailyRewardDialog() { gs_.engine.removeCallback(updateId_); }

bool DailyRewardDialog::mapShown() const { return gs_.cs && gs_.cs->isShown(); }
bool DailyRewardDialog::isShown() const { return econ::shown(root); }

void DailyRewardDialog::OnEnable() {
    gs_.analytics->logEvent("show_daily_reward_dialog");
    econ::show(rewards_show_button, mapShown() && hooks.isFreeSpinOfTheDayOpen && hooks.isFreeSpinOfTheDayOpen());
    // The moment is stored on showing, not on closing, so a dialog that was dismissed or cut off
    // by quitting still counts for today.
    gs_.engine.settings().setString(rewardKey, plat::ticksToText(econ::nowTicks(gs_)));
    gs_.engine.settings().save();
}

void DailyRewardDialog::Refresh() {
    dailyRewardNotificationOn = gs_.engine.settings().getInt("notificationToggle", 0) == 1;
    // All three are hidden first, so a changed reminder setting cannot leave PLAY on top of the
    // other two.
    for (auto* b : {centeredPlayButton, claimAndRemindMe, continueButton}) econ::show(b, false);
    econ::show(freeGemsButton, hooks.isDailyGemsVideoReady && hooks.isDailyGemsVideoReady());
    if (dailyRewardNotificationOn) econ::show(centeredPlayButton, true);
    else {
        econ::show(claimAndRemindMe, true);
        econ::show(continueButton, true);
    }
}

void DailyRewardDialog::hideDailyCrownScreen() {
    if (!isShown()) return;
    // At once: the challenge dialog that follows fades the map out again.
    gs_.setCalendarAlpha(1);
    // The state goes back only if it is still overlaid; a state set meanwhile by a dialog that
    // followed is kept.
    econ::hidePopup(gs_.engine, root, [this] {
        if (gs_.gameState == GameScript::GameState::overlaid) gs_.gameState = gs_.calendarGameState;
    });
}

void DailyRewardDialog::OnContinuePressed(bool) {
    hideDailyCrownScreen();
    if (hooks.showDailyWeeklyChallengeDialog) hooks.showDailyWeeklyChallengeDialog(false);
}

void DailyRewardDialog::OnContinueAndRemindPressed() {
    // The challenge dialog is asked for first and the reminder prompt after it.
    OnContinuePressed(true);
    if (hooks.turnOnNotificationsFromDialog) hooks.turnOnNotificationsFromDialog();
}

void DailyRewardDialog::ShowAdForGems() {
    hideDailyCrownScreen();
    if (hooks.showDailyGemsVideo) hooks.showDailyGemsVideo();
    gs_.analytics->logEvent("show_ad_for_gems_daily");
}

void DailyRewardDialog::NoThanksJustClose() {
    hideDailyCrownScreen();
    gs_.analytics->logEvent("no_thanks_daily_challenge");
}

void DailyRewardDialog::ShowPrizeWheelFromDialog() {
    hideDailyCrownScreen();
    if (hooks.showPrizeWheel) hooks.showPrizeWheel();
}

void DailyRewardDialog::shouldShowDailyRewardIfTimeHasPassed() {
    if (hooks.readyToShowDailyChallenge) hooks.readyToShowDailyChallenge();
    // Until the start-up says otherwise: a first run lasts until the intro
    // tutorial was completed once.
    bool firstRun = hooks.isFirstRun ? hooks.isFirstRun() : gs_.engine.settings().getInt("tute_complete", 0) != 5;
    // The refresh hook above has run by now even when the dialog stays away. If no moment can be
    // read below, the dialog counts as due.
    if (firstRun || !mapShown()) return;
    auto& settings = gs_.engine.settings();
    if (auto shownAt = econ::readMoment(settings.getString(rewardKey))) {
        int64_t now = econ::nowTicks(gs_);
        // A moment more than a day ahead (a clock once set forward) counts
        // as now, as the lives' moment does: the dialog is back tomorrow,
        // not when the clock reaches it.
        if (*shownAt - now > plat::kTicksPerDay) {
            shownAt = now;
            settings.setString(rewardKey, plat::ticksToText(now));
            settings.save();
        }
        // Integer division cuts now down to the start of its day. Counted in days, now 10.6 gives
        // today 10: a showing at 10.2 blocks the dialog, one at 9.9 lets it through. A moment of
        // 13.0 was set to 10.6 above, so it blocks too.
        int64_t today = now / plat::kTicksPerDay * plat::kTicksPerDay;
        if (today <= *shownAt) return;
    }
    showDailyCrownRewardDialog();
}

void DailyRewardDialog::showDailyCrownRewardDialog() {
    // Returning here stores no moment, so a later call on the same day can still show the dialog.
    if (hooks.otherScreenShown && hooks.otherScreenShown()) {
        plat::Log::write("not showing daily reward dialog");
        return;
    }
    // An open dialog only gets its buttons refreshed; OnEnable is skipped, so the event is not
    // logged twice.
    if (isShown()) {
        Refresh();
        gs_.fadeCalendarAlpha(0, 0.15f);
        return;
    }
    gs_.fadeCalendarAlpha(0, 0.15f);
    econ::showPopup(gs_.engine, root, [this] { gs_.gameState = GameScript::GameState::overlaid; });
    OnEnable();
    Refresh();
}
