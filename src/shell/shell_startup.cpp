/*
 * Brings the shell up and runs the prompts that belong to a start: the privacy consent, the intro
 * tutorial and the return-to-game question. Start goes through its steps in order, and
 * completeGameStartAfterFade then decides from the map and isFirstRun which prompt the player
 * meets. Work that has to wait goes to the main queue on the shell's own lane. Progress through
 * these prompts is kept in the settings, so the next start reads what this one stored.
 */
#include "platform/datetime.h"
#include "platform/log.h"
#include "platform/service_client.h"
#include "platform/push_messaging.h"
#include "prefs/remote_settings.h"
#include "shell/shell.h"

namespace {
// Half an hour in ticks. It is added when the moment is stored, so the stored text is when the
// prompt falls due, not when the game began.
constexpr int64_t kReturnPromptDelay = 30 * 60 * plat::kTicksPerSecond;
}

void Shell::runOnMainAfter(float delay, std::function<void()> action) {
    // The delay comes in seconds and is posted in whole milliseconds, the rest cut off: 0.25
    // becomes 250.
    engine.mainQueue.postAfter(static_cast<int>(delay * 1000), std::move(action), {.lane = mainLane});
}

// The order matters: logFirstRun sets isFirstRun and createPiles builds the table before
// completeGameStartAfterFade starts a game and picks the first screen. The push handlers are
// attached before the hosted services are started.
void Shell::Start() {
    // 1. Push messages.
    if (auto* push = engine.services.push) {
        push->tokenReceived = [this](const std::string& t) { OnTokenReceived(t); };
        push->messageReceived = [this](const plat::PushMessage& m) { OnMessageReceived(m); };
    }
    // 2. Hosted services and the remote settings.
    InitializeCloudAndStart();
    // 3.-4. First run or return visit.
    logFirstRun();
    // 5. Statistics and the seed list.
    gs.loadGameStats();
    gs.loadWinningGames();
    // 6. The reminder time shown in the options.
    std::string t = engine.settings().getString("notificationTime", "");
    selectedTimeString1 = t.empty() ? "N/A" : t;
    // 7. Account services: the results back end is the accounts' own.
    // 8.-10. The table.
    gs.isGameWon = false;
    gs.gameState = GS::playing;
    gs.createPiles();
    gs.actualTime = -1;
    // 11. Options, and the first screen.
    completeGameStartAfterFade();
    // 12.-13.
    if (gs.hooks.updateTextForHintUndoButton) gs.hooks.updateTextForHintUndoButton();
    countGameOpen();
}

void Shell::InitializeCloudAndStart() {
    plat::ServiceClient* client = engine.services.client;
    // Having no client counts as available, so the start goes on without a repair.
    std::string status = client ? client->dependencyStatus() : plat::ServiceClient::kAvailable;
    if (status == plat::ServiceClient::kAvailable) {
        InitializeCloudComponents();
        return;
    }
    plat::Log::write("Dependencies not available: " + status + "; trying to fix");
    // The repair completes on the client's worker; what follows runs on the
    // main thread (and not at all once the shell is gone: its lane is closed).
    client->fixDependencies().continueWith([this, client, main = &engine.mainQueue, lane = mainLane](const plat::Task<void>&) {
        std::string again = client->dependencyStatus();
        // The queue and the lane were copied into the callback, so the worker need not reach
        // through this for them. The shell's members are touched only inside the posted task.
        main->post([this, again] {
            if (again == plat::ServiceClient::kAvailable) {
                InitializeCloudComponents();
                return;
            }
            plat::Log::write("Could not resolve all dependencies: " + again);
            // The status and the reason are set before quit, so they are in place when the engine
            // begins to stop.
            engine.exitStatus = 3;
            engine.exitReason = "the embedded services' cloud folder is " + again + " and could not be made usable";
            engine.quit();
        }, {.lane = lane});
    });
}

void Shell::InitializeCloudComponents() {
    remoteConfigTask = gs.InitializeRemoteConfig();
    // The task's outcome is not looked at: the flag says that the attempt has ended, not that
    // remote settings arrived.
    remoteConfigTask.continueWith([this](const plat::Task<void>&) { cloudInitialized = true; });
}

void Shell::logFirstRun() {
    auto& st = engine.settings();
    if (st.getInt("freshInstall", 0) == 5) {
        // A returning player who never finished the intro still counts as a first run.
        // DoneWithTutorial stores the 5 that ends this.
        isFirstRun = st.getInt("tute_complete", 0) != 5;
        gs.analytics->attributionEvent("return_visit", {});
        gs.analytics->logEvent("return_visit", "Awesome", 1);
    } else {
        st.setInt("freshInstall", 5);
        isFirstRun = true;
        gs.analytics->logEvent("fresh_install", "FRESH", 1);
        gs.analytics->attributionEvent("fresh_install", {});
    }
    st.save();
}

void Shell::countGameOpen() {
    auto& st = engine.settings();
    // The first start counts as 1. The new count is saved before the hook runs, so the hook
    // already finds it in the settings.
    gameOpenCount = st.getInt("gameOpenCounter", 0) + 1;
    st.setInt("gameOpenCounter", gameOpenCount);
    st.save();
    if (hooks.onRateGameInit) hooks.onRateGameInit();
}

void Shell::completeGameStartAfterFade() {
    auto& st = engine.settings();
    // 1. Options as stored. The toggles are set quietly: their handlers
    // would store and flip what is being restored.
    if (gs.leftHandedToggle) gs.leftHandedToggle->toggle->isOn = st.getInt("leftHandToggleOn", 0) == 1;
    smartHintsToggle->toggle->isOn = gs.smartHintsOn();
    winnableDealsToggle->toggle->isOn = gs.winnableDealsOn();
    // The volume starts at full and the stored choice then lowers it. It follows the setting even
    // when there is no mute toggle to show it.
    gs.masterVolume = 1;
    if (muteSoundsToggle) muteSoundsToggle->toggle->isOn = false;
    if (st.getInt("muteSoundsToggleOn", 0) == 1) {
        if (muteSoundsToggle) muteSoundsToggle->toggle->isOn = true;
        gs.masterVolume = 0;
    }
    // 2.
    gs.updateForLeftRightHand();
    // 3. The first screen.
    gs.initGame();
    // Asked only after initGame, which has set up the first screen. On the map a first run gets
    // the intro tutorial; on the table the player may be asked whether to go on with the game
    // there.
    if (isMapShown()) {
        if (isFirstRun) {
            gs.hasShownTutorial = true;
            ShowFirstRunTutorial();
        }
    } else {
        std::string label = gs.levelHeader && gs.levelHeader->text ? gs.levelHeader->text->text : "";
        ShowResumeGameView(label);
    }
    ShowPrivacyPolicy();
    // 4.-5. The menu bar of the window's shape is the one left visible.
    gs.applyLayout();
}

// Privacy-policy consent.

void Shell::ShowPrivacyPolicy() {
    // The consent is tested when the delay is over, not at the call, so an acceptance in between
    // still counts. A first run asks for this twice, here and through ShowFirstRunTutorial; both
    // show the same view and the loaded event is logged once.
    runOnMainAfter(0.25f, [this] {
        // The stored number must equal policy_reset_int, so changing that constant makes every
        // player accept again.
        if (engine.settings().getInt("accepted_privacy_policy", 0) == PrivacyPolicyView::policy_reset_int) return;
        if (!privacyPolicyView.created) {
            privacyPolicyView.created = true;
            gs.analytics->logEvent("privacy_policy_loaded");
        }
        privacyPolicyView.view->active = true;
        privacyPolicyView.view->scale = {1, 1, 1};
        if (isMapShown()) fadeCalendar(0, 0.15f);
    });
}

void Shell::ClosePrivacyPolicy() {
    // The map stays faded while the intro tutorial is still up; HideFirstRunTutorial brings it
    // back later.
    if (isMapShown() && !introTutorialView.view->active) fadeCalendar(1, 0.15f);
    privacyPolicyView.view->active = false;
}

void Shell::OpenPrivacyPolicy() { privacyPolicyView.linkToPrivacyPolicy(); }

void PrivacyPolicyView::ToggleAcceptToggle() { acceptButton->button->interactable = acceptToggle->toggle->isOn; }

void PrivacyPolicyView::ContinueButton() {
    // Tested again although ToggleAcceptToggle governs the button, so consent is never stored with
    // the toggle off.
    if (!acceptToggle->toggle->isOn) return;
    shell_.gs.analytics->logEvent("accepted_privacy_policy");
    shell_.engine.settings().setInt("accepted_privacy_policy", policy_reset_int);
    shell_.engine.settings().save();
    shell_.ClosePrivacyPolicy();
}

void PrivacyPolicyView::linkToPrivacyPolicy() {
    shell_.gs.analytics->logEvent("open_privacy_url");
    std::string url = shell_.gs.remoteSettings ? shell_.gs.remoteSettings->privacyPolicy() : "";
    // Only a web address goes to the system browser.
    if (url.rfind("https://", 0) != 0 && url.rfind("http://", 0) != 0) {
        // The searches above start at position 0 and can match only there: a scheme further inside
        // the text does not count, nor does one in capitals.
        plat::Log::write("privacy policy address is not a web address");
        return;
    }
    shell_.engine.openUrl(url);
}

// Intro tutorial.

void Shell::ShowFirstRunTutorial() {
    ShowPrivacyPolicy();
    if (isMapShown()) fadeCalendar(0, 0.15f);
    introTutorialView.view->active = true;
    // Only the first showing sets a page. A later one finds the view on the page where it was
    // left.
    if (!introTutorialView.created) {
        introTutorialView.created = true;
        introTutorialView.GotToScreen(introTutorialView.currentIndex);
        gs.analytics->logEvent("intro_tutorial_loaded");
    }
}

void Shell::HideFirstRunTutorial() {
    if (isMapShown()) fadeCalendar(1, 0.15f);
    introTutorialView.view->active = false;
}

// Clears all three pages before showing one. Running fades are killed first, or an old one could
// go on raising the alpha of a page that is now hidden. Any index outside 1 to 3 leaves every page
// and the back button hidden.
void IntroTutorialView::GotToScreen(int index) {
    currentIndex = index;
    auto& tw = shell_.engine.tweens;
    plat::SceneObject* screens[3] = {screen_1, screen_2, screen_3};
    for (auto* s : screens) {
        tw.killAll(s, false);
        s->active = false;
        if (s->image) s->image->color.a = 0;
    }
    backButton->active = false;
    if (index < 1 || index > 3) return;
    plat::SceneObject* s = screens[index - 1];
    s->active = true;
    if (index > 1) backButton->active = true;
    // Unscaled, so the page also fades in while the clock's timeScale is 0.
    tw.fade(shell_.engine.scene.refOf(s), 1, 0.5f)->unscaled();
    shell_.gs.analytics->logEvent("intro_tutorial_step_" + std::to_string(index));
}

void IntroTutorialView::GoBack() {
    // The back button is active only from page 2 on, so a press on it leads to page 1 at the
    // lowest.
    GotToScreen(currentIndex - 1);
    shell_.gs.analytics->logEvent("intro_tutorial_back");
}

void IntroTutorialView::DoneWithTutorial() {
    // logFirstRun reads this value at the next start. isFirstRun is cleared as well, so the
    // present run agrees with it.
    shell_.engine.settings().setInt("tute_complete", 5);
    shell_.engine.settings().save();
    shell_.isFirstRun = false;
    shell_.HideFirstRunTutorial();
    shell_.gs.analytics->attributionEvent("af_tutorial_completion", {});
    shell_.gs.analytics->logEvent("intro_tutorial_complete");
}

// Return-to-game prompt.

void Shell::SetTimeOfStartOfGameToShowReturnPrompt() {
    engine.settings().setString(ReturnToGameView::time_key, plat::ticksToText(engine.clock().nowTicks() + kReturnPromptDelay));
    engine.settings().save();
}

bool Shell::ShouldShowReturnToGamePrompt() {
    auto& st = engine.settings();
    // Without the key it returns before storing one, so the first moment has to come from a direct
    // call of SetTimeOfStartOfGameToShowReturnPrompt.
    if (!st.hasKey(ReturnToGameView::time_key)) return false;
    // An unreadable moment counts as long past.
    int64_t stored = plat::ticksFromText(st.getString(ReturnToGameView::time_key, "")).value_or(0);
    // The old moment is read before the next line replaces it, so asking also starts a new half
    // hour. Stored at 12:00, the moment is 12:30: a start at 12:20 gives no prompt and moves it to
    // 12:50, and a start at 13:00 then shows the prompt.
    int64_t diff = engine.clock().nowTicks() - stored;
    SetTimeOfStartOfGameToShowReturnPrompt();
    return diff >= 0;
}

void Shell::ShowResumeGameView(const std::string& levelInfo) {
    if (!ShouldShowReturnToGamePrompt()) return;
    // The label is captured as a copy, because the caller's string is gone by the time the action
    // runs.
    runOnMainAfter(0.25f, [this, levelInfo] {
        gs.analytics->logEvent("show_return_to_game_view");
        returnToGameView.view->active = true;
        returnToGameView.view->scale = {1, 1, 1};
        returnToGameView.levelInfoText->text->text = levelInfo;
    });
}

void Shell::HideResumeGameView() { returnToGameView.view->active = false; }

void Shell::ExitFromResumeGameView() {
    HideResumeGameView();
    returnToCalendar();
}

void ReturnToGameView::ReturnToGame() {
    shell_.gs.analytics->logEvent("return_to_game_from_resume");
    shell_.HideResumeGameView();
}

void ReturnToGameView::ExitGame() {
    shell_.gs.analytics->logEvent("exit_game_from_resume");
    shell_.ExitFromResumeGameView();
}

void Shell::returnToCalendar() {
    if (gs.levelHeader) gs.levelHeader->active = false;
    // The table discards the game and shows the map through its own hook.
    bool mapHook = static_cast<bool>(gs.hooks.onShowCalendar);
    // Whether the table has its own map hook was noted before this call. The shell's control is
    // used only without one, so the map is not shown twice.
    gs.returnToCalendar();
    if (!mapHook && hooks.showCalendarControl) hooks.showCalendarControl(true, false);
}

// New day: only the day of the month is compared.
bool Shell::isNewDay() {
    // Asking also records the day: the first call on the 6th after one on the 5th returns true and
    // stores the present time, and the next call that day returns false. A stored time that cannot
    // be read counts as a new day.
    auto& st = engine.settings();
    int64_t now = engine.clock().nowTicks();
    if (st.getInt("hasSetLastTime", 0) == 5) {
        auto last = plat::ticksFromText(st.getString("newDayTime", ""));
        if (last && plat::civilFromTicks(*last).day == plat::civilFromTicks(now).day) return false;
    }
    if (st.getInt("hasSetLastTime", 0) != 5) st.setInt("hasSetLastTime", 5);
    st.setString("newDayTime", plat::ticksToText(now));
    st.save();
    return true;
}

void Shell::OnApplicationPause(bool pauseStatus) {
    plat::Log::write(std::string("OnApplicationPause: ") + (pauseStatus ? "True" : "False"));
    // The ads hook hears of both pausing and resuming, while the activation event is sent only on
    // resuming.
    if (hooks.onAdsPause) hooks.onAdsPause(pauseStatus);
    if (!pauseStatus) gs.analytics->socialEvent("activate_app");
}
