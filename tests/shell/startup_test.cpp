#include "platform/service_client.h"
#include "shell_world.h"
#include "table/save_restore.h"

namespace {
// Matches outlet and name together, because the same event name can go to several outlets and a
// count by name would not tell them apart.
bool sent(const plat::RecordingAnalytics& a, const std::string& outlet, const std::string& name) {
    for (auto& e : a.events)
        if (e.outlet == outlet && e.name == name) return true;
    return false;
}
} // namespace

class StartUp : public ShellWorld {};

TEST_F(StartUp, FirstStartShowsTheConsentOverTheMapWithTheTutorialBehind) {
    boot();
    EXPECT_EQ(settings().getInt("freshInstall"), 5);
    EXPECT_TRUE(shell->isFirstRun);
    EXPECT_TRUE(sent(events, "analytics", "fresh_install"));
    EXPECT_TRUE(sent(events, "attribution", "fresh_install"));
    EXPECT_FALSE(sent(events, "analytics", "return_visit"));
    EXPECT_TRUE(cs->isShown());
    EXPECT_TRUE(gs->hasShownTutorial);
    EXPECT_TRUE(shell->introTutorialView.view->active);
    // The consent waits a quarter of a second.
    seconds(0.2f);
    // 0.2 s is 12 frames, short of the quarter second; the 6 frames that follow bring it to 0.3 s
    // and past it.
    EXPECT_FALSE(shell->privacyPolicyView.view->active);
    seconds(0.1f);
    auto& pp = shell->privacyPolicyView;
    ASSERT_TRUE(pp.view->active);
    // A higher sort order is drawn later, which puts the consent on top of the tutorial although
    // both are active.
    EXPECT_GT(pp.view->sortOrder, shell->introTutorialView.view->sortOrder);
    EXPECT_EQ(events.count("privacy_policy_loaded"), 1);
    EXPECT_FLOAT_EQ(gs->calendarAlpha, 0);

    // Continue works only with the toggle on.
    EXPECT_FALSE(pp.acceptButton->button->interactable);
    // A click on a button that is not interactable has to be ignored, so the view stays open.
    pp.acceptButton->button->click();
    EXPECT_TRUE(pp.view->active);
    pp.acceptToggle->toggle->set(true);
    EXPECT_TRUE(pp.acceptButton->button->interactable);
    pp.acceptButton->button->click();
    EXPECT_FALSE(pp.view->active);
    // The accepted policy number is stored rather than a plain yes, which lets a later start
    // notice that the number has changed.
    EXPECT_EQ(settings().getInt("accepted_privacy_policy"), PrivacyPolicyView::policy_reset_int);
    // The tutorial is still open: the map stays faded.
    seconds(0.5f);
    EXPECT_FLOAT_EQ(gs->calendarAlpha, 0);

    auto& it = shell->introTutorialView;
    EXPECT_TRUE(it.screen_1->active);
    EXPECT_FALSE(it.backButton->active);
    // Screens are numbered from 1 to 3, and the back button is hidden on the first.
    it.GotToScreen(2);
    EXPECT_TRUE(it.screen_2->active);
    EXPECT_FALSE(it.screen_1->active);
    EXPECT_TRUE(it.backButton->active);
    it.GoBack();
    EXPECT_EQ(it.currentIndex, 1);
    EXPECT_TRUE(it.screen_1->active);
    // Visits the third screen so that its step event is sent too; DoneWithTutorial would close the
    // view from another screen as well.
    it.GotToScreen(3);
    it.DoneWithTutorial();
    EXPECT_FALSE(it.view->active);
    EXPECT_FALSE(shell->isFirstRun);
    EXPECT_EQ(settings().getInt("tute_complete"), 5);
    EXPECT_TRUE(sent(events, "attribution", "af_tutorial_completion"));
    for (const char* e : {"intro_tutorial_loaded", "intro_tutorial_step_1", "intro_tutorial_step_2", "intro_tutorial_step_3",
                          "intro_tutorial_back", "intro_tutorial_complete"})
        EXPECT_TRUE(sent(events, "analytics", e)) << e;
    seconds(0.5f);
    // The map fades in only now that both the consent and the tutorial are closed.
    EXPECT_FLOAT_EQ(gs->calendarAlpha, 1);
    EXPECT_TRUE(cs->isShown());
}

TEST_F(StartUp, IntroScreensOutsideTheirRangeLeaveEverythingHidden) {
    boot();
    auto& it = shell->introTutorialView;
    // 0 and 4 lie just outside the valid range 1 to 3. Such an index hides the screens and the
    // back button instead of keeping the last one visible.
    for (int index : {0, 4, -1}) {
        it.GotToScreen(index);
        EXPECT_FALSE(it.screen_1->active || it.screen_2->active || it.screen_3->active || it.backButton->active) << index;
    }
    // Back from the first screen goes to no screen at all.
    it.GotToScreen(1);
    it.GoBack();
    // GoBack takes one off the index without stopping at 1, and 0 is a number with no screen.
    EXPECT_EQ(it.currentIndex, 0);
    EXPECT_FALSE(it.screen_1->active);
}

TEST_F(StartUp, SecondStartBeforeTheTutorialIsDoneShowsItAgain) {
    boot();
    seconds(0.5f);
    shell->privacyPolicyView.acceptToggle->toggle->set(true);
    shell->privacyPolicyView.ContinueButton();
    // Quits with the consent given but the tutorial still open, so the two can be told apart on
    // the next start.
    restart(start() + minutes(60));
    EXPECT_TRUE(sent(events, "analytics", "return_visit"));
    EXPECT_TRUE(sent(events, "attribution", "return_visit"));
    EXPECT_FALSE(sent(events, "analytics", "fresh_install"));
    // isFirstRun follows the unfinished tutorial, not the installation: it is still true on a
    // start that reports a return visit.
    EXPECT_TRUE(shell->isFirstRun);
    EXPECT_TRUE(shell->introTutorialView.view->active);
    // The policy was accepted: no consent this time.
    seconds(0.5f);
    EXPECT_FALSE(shell->privacyPolicyView.view->active);

    shell->introTutorialView.DoneWithTutorial();
    restart(start() + minutes(120));
    EXPECT_FALSE(shell->isFirstRun);
    EXPECT_FALSE(shell->introTutorialView.view->active);
    // Counts one boot and two restarts.
    EXPECT_EQ(settings().getInt("gameOpenCounter"), 3);
}

TEST_F(StartUp, ARaisedPolicyVersionAsksAgain) {
    boot();
    acceptAndFinishTutorial();
    // Storing one less than the current number has the same effect as raising the policy number
    // after the player accepted.
    settings().setInt("accepted_privacy_policy", PrivacyPolicyView::policy_reset_int - 1);
    // Saved before the restart, which destroys the engine holding these settings.
    settings().save();
    restart(start() + minutes(5));
    seconds(0.5f);
    EXPECT_TRUE(shell->privacyPolicyView.view->active);
}

TEST_F(StartUp, RestoredGameTenMinutesLaterHasNoPrompt) {
    boot();
    acceptAndFinishTutorial();
    playLevel(0, 0);
    shell->drawFromStock();
    // The restart below is meant to find a saved game, so a move must have been made first.
    ASSERT_TRUE(gs->saveRestore->HasMadeMoves());
    // Starting the level put the prompt's moment about 30 minutes ahead, so after 10 minutes it is
    // not yet reached.
    restart(start() + minutes(10));
    EXPECT_FALSE(cs->isShown());
    seconds(1);
    EXPECT_FALSE(shell->returnToGameView.view->active);
    EXPECT_EQ(events.count("show_return_to_game_view"), 0);
    // The moment moved on to half an hour from this start.
    int64_t stored = plat::ticksFromText(settings().getString("time_last_played")).value_or(0);
    // The first start is at 10:00 and this one at 10:10, so the new moment is 10:40. Unreadable
    // text would become 0 and fail here.
    EXPECT_EQ(stored, start() + minutes(10) + minutes(30));
    // The one card drawn before quitting is back on the waste pile, so the game was restored and
    // not dealt anew.
    EXPECT_EQ(gs->wastePile->count(), 1);
}

TEST_F(StartUp, RestoredGameTwoHoursLaterShowsThePromptWithItsLevel) {
    boot();
    acceptAndFinishTutorial();
    playLevel(2, 4);
    shell->drawFromStock();
    restart(start() + minutes(120));
    EXPECT_FALSE(cs->isShown());
    seconds(0.2f);
    EXPECT_FALSE(shell->returnToGameView.view->active);
    seconds(0.1f);
    ASSERT_TRUE(shell->returnToGameView.view->active);
    // playLevel counts from 0 and the label from 1, so (2, 4) reads 3 : 5. The text has survived
    // the restart.
    EXPECT_EQ(shell->returnToGameView.levelInfoText->text->text, "VELMARK 3 : 5");
    EXPECT_EQ(events.count("show_return_to_game_view"), 1);
    EXPECT_EQ(engine->title(), "Solitaire - VELMARK 3 : 5");
    // The prompt stops the table: a tap on the stock does nothing.
    engine->tapWorld(gs->deckPile->position());
    seconds(0.5f);
    // Still the single card from before the restart; a tap that got through would have made it
    // two.
    EXPECT_EQ(gs->wastePile->count(), 1);

    shell->returnToGameView.ReturnToGame();
    EXPECT_FALSE(shell->returnToGameView.view->active);
    EXPECT_EQ(events.count("return_to_game_from_resume"), 1);
    EXPECT_FALSE(cs->isShown());
}

TEST_F(StartUp, LeavingFromThePromptDiscardsTheGame) {
    boot();
    acceptAndFinishTutorial();
    playLevel(0, 1);
    shell->drawFromStock();
    // The path is taken before the restart replaces the engine, and stays right because the folder
    // is the same.
    std::string file = engine->files.path("/gameState.dat");
    ASSERT_TRUE(plat::Files::exists(file));
    // 45 minutes is past the 30 minute moment, so the prompt opens.
    restart(start() + minutes(45));
    seconds(0.5f);
    ASSERT_TRUE(shell->returnToGameView.view->active);
    shell->returnToGameView.ExitGame();
    EXPECT_FALSE(shell->returnToGameView.view->active);
    EXPECT_TRUE(cs->isShown());
    EXPECT_FALSE(plat::Files::exists(file));
    EXPECT_EQ(gs->calendarGameState, GS::gameSelect);
    EXPECT_EQ(events.count("exit_game_from_resume"), 1);
    EXPECT_EQ(events.count("go_back_to_challenge"), 1);
    // With the saved file deleted there is no game to restore, so this start opens on the map.
    restart(start() + minutes(50));
    EXPECT_TRUE(cs->isShown());
}

TEST_F(StartUp, ReturnPromptMoments) {
    boot();
    // No stored moment: no prompt and nothing stored.
    settings().deleteKey("time_last_played");
    EXPECT_FALSE(shell->ShouldShowReturnToGamePrompt());
    EXPECT_FALSE(settings().hasKey("time_last_played"));
    struct Case { int64_t storedOffset; bool prompt; };
    // The prompt is due once now has reached the stored moment: a minute ahead gives no, exactly
    // now gives yes, a minute past gives yes.
    for (Case c : {Case{minutes(1), false}, Case{0, true}, Case{-minutes(1), true}}) {
        int64_t now = engine->clock().nowTicks();
        settings().setString("time_last_played", plat::ticksToText(now + c.storedOffset));
        EXPECT_EQ(shell->ShouldShowReturnToGamePrompt(), c.prompt) << c.storedOffset;
        // The moment moves to 30 minutes from now whatever the answer was. No frame runs inside
        // the loop, so now is still exact.
        EXPECT_EQ(plat::ticksFromText(settings().getString("time_last_played")), now + minutes(30));
    }
    // Text that is no moment counts as long past.
    settings().setString("time_last_played", "soon");
    EXPECT_TRUE(shell->ShouldShowReturnToGamePrompt());
}

struct WeeklyLabel { int index; const char* label; };
class WeeklyLabels : public ShellWorld, public ::testing::WithParamInterface<WeeklyLabel> {};

TEST_P(WeeklyLabels, ARestoredChallengeGameNamesItsPlace) {
    boot();
    acceptAndFinishTutorial();
    // Sets up the challenge by hand instead of through playLevel, which would start a velmark
    // level, and so has to store the prompt's moment itself below.
    cs->shown = false;
    gs->isWeeklyChallenge = true;
    gs->weeklyChallengeIndex = GetParam().index;
    gs->resetGame(gs->winningGames[3], true);
    shell->SetTimeOfStartOfGameToShowReturnPrompt();
    seconds(1);
    shell->drawFromStock();
    restart(start() + minutes(180));
    seconds(0.5f);
    ASSERT_TRUE(shell->returnToGameView.view->active);
    // The restart made a new GameScript, so the challenge flag and index behind this label must
    // have come from storage.
    EXPECT_EQ(shell->returnToGameView.levelInfoText->text->text, GetParam().label);
}
// The number shown is the index plus 1. The total changes between index 4, the last of 5, and
// index 5, which reads 6 of 10 and does not start again at 1.
INSTANTIATE_TEST_SUITE_P(Index, WeeklyLabels,
                         ::testing::Values(WeeklyLabel{5, "Challenge 6 of 10"}, WeeklyLabel{4, "Challenge 5 of 5"},
                                           WeeklyLabel{0, "Challenge 1 of 5"}, WeeklyLabel{9, "Challenge 10 of 10"}));

struct ScreenRetina { int w, h, retina; };
class Retina : public ShellWorld, public ::testing::WithParamInterface<ScreenRetina> {};
TEST_P(Retina, FollowsTheSmallerSide) {
    boot(start(), GetParam().w, GetParam().h);
    EXPECT_EQ(gs->retina, GetParam().retina);
}
// 1280 x 720 gives 2 because of its height, and 319 x 900 stays at 1 however tall it is. A smaller
// side of 640 is already enough for 2.
INSTANTIATE_TEST_SUITE_P(Sizes, Retina,
                         ::testing::Values(ScreenRetina{1080, 1920, 3}, ScreenRetina{300, 500, 1}, ScreenRetina{1280, 720, 2},
                                           ScreenRetina{319, 900, 1}, ScreenRetina{640, 960, 2}));

struct DayCase { plat::CivilTime last, now; bool newDay; };
class NewDay : public ShellWorld, public ::testing::WithParamInterface<DayCase> {};
TEST_P(NewDay, ComparesTheDayOfTheMonth) {
    const DayCase& c = GetParam();
    boot(plat::ticksFromCivil(c.now));
    // The flag says that a time was recorded and the text holds it. Both are written after boot so
    // that the case's own day is what gets compared.
    settings().setInt("hasSetLastTime", 5);
    settings().setString("newDayTime", plat::ticksToText(plat::ticksFromCivil(c.last)));
    EXPECT_EQ(shell->isNewDay(), c.newDay);
    int64_t stored = plat::ticksFromText(settings().getString("newDayTime")).value_or(-1);
    // A new day overwrites the record with the current time; on the same day the old record is
    // left as it was.
    EXPECT_EQ(stored, c.newDay ? engine->clock().nowTicks() : plat::ticksFromCivil(c.last));
    // Asked again the same day: no longer new.
    EXPECT_FALSE(shell->isNewDay());
}
// Only the day number decides, not the time elapsed: two minutes across midnight, 31 to 1, are a
// new day, while 23 hours within the 2nd are not.
INSTANTIATE_TEST_SUITE_P(
    Days, NewDay,
    ::testing::Values(DayCase{{2026, 12, 31, 9, 0, 0}, {2027, 1, 31, 8, 0, 0}, false},   // a month apart, same number
                      DayCase{{2026, 12, 31, 23, 59, 0}, {2027, 1, 1, 0, 1, 0}, true},  // across the year
                      DayCase{{2026, 3, 2, 0, 0, 0}, {2026, 3, 2, 23, 0, 0}, false},
                      DayCase{{2026, 2, 28, 12, 0, 0}, {2026, 3, 1, 12, 0, 0}, true}));

TEST_F(NewDay, NoRecordOrAnUnreadableOneIsANewDay) {
    boot();
    // With no record the answer is yes, and the call also writes the time and its flag, which is
    // why asking again says no.
    EXPECT_TRUE(shell->isNewDay());
    EXPECT_EQ(settings().getInt("hasSetLastTime"), 5);
    EXPECT_FALSE(shell->isNewDay());
    settings().setString("newDayTime", "yesterday");
    EXPECT_TRUE(shell->isNewDay());
}

// The hosted-services client of a test: a status and what the repair makes of it.
struct FakeClient : plat::ServiceClient {
    std::string status, afterRepair;
    // The task handed out by fixDependencies stays pending until the test calls setResult, so the
    // state during a repair can be checked as well.
    plat::TaskSource<void> repair;
    int repairs = 0;
    std::string dependencyStatus() override { return status; }
    plat::Task<void> fixDependencies() override {
        ++repairs;
        return repair.task();
    }
};

TEST_F(StartUp, ServicesThatStayUnavailableEndTheProgramWithTheirStatus) {
    FakeClient client;
    client.status = "missing";
    // boot() runs this just before Shell::Start, so the client is in place when the start asks for
    // its status.
    beforeStart = [&] { engine->services.client = &client; };
    boot();
    EXPECT_EQ(client.repairs, 1);
    // While the repair is pending the program keeps running; the decision to quit falls after it
    // ends.
    EXPECT_FALSE(engine->quitRequested);
    client.repair.setResult(); // still missing
    seconds(0.1f);
    EXPECT_TRUE(engine->quitRequested);
    EXPECT_NE(engine->exitStatus, 0);
    EXPECT_TRUE(plat::Log::contains("Could not resolve all dependencies: missing"));
    EXPECT_FALSE(shell->cloudInitialized);
}

TEST_F(StartUp, RepairedServicesStartTheRemoteSettings) {
    FakeClient client;
    client.status = "missing";
    beforeStart = [&] { engine->services.client = &client; };
    boot();
    // Changed before the repair finishes, because the status is read again at that point and would
    // otherwise still say missing.
    client.status = plat::ServiceClient::kAvailable;
    client.repair.setResult();
    seconds(0.1f);
    EXPECT_FALSE(engine->quitRequested);
    EXPECT_EQ(engine->exitStatus, 0);
    // No remote settings in this world: the task ends at once and the flag is set.
    EXPECT_TRUE(shell->cloudInitialized);
}

TEST_F(StartUp, OptionsAreRestoredAtStart) {
    boot();
    settings().setInt("leftHandToggleOn", 1);
    settings().setInt("muteSoundsToggleOn", 1);
    settings().save();
    restart(start() + minutes(1));
    EXPECT_TRUE(gs->leftHandedToggle->toggle->isOn);
    EXPECT_TRUE(shell->muteSoundsToggle->toggle->isOn);
    EXPECT_FLOAT_EQ(gs->masterVolume, 0);
    // The left-handed option moves the stock to the other side, from x 150 to -150, so the toggle
    // was applied to the layout and not just shown as on.
    EXPECT_FLOAT_EQ(gs->deckPile->gameobject->position.x, -150);
    // Restoring did not flip what was stored.
    EXPECT_EQ(settings().getInt("muteSoundsToggleOn"), 1);
}

TEST_F(StartUp, PauseAndResumeAreLoggedAndResumeActivatesTheApp) {
    boot();
    std::vector<bool> ads;
    shell->hooks.onAdsPause = [&](bool p) { ads.push_back(p); };
    engine->setPaused(true);
    engine->setPaused(false);
    EXPECT_TRUE(plat::Log::contains("OnApplicationPause: True"));
    EXPECT_TRUE(plat::Log::contains("OnApplicationPause: False"));
    EXPECT_EQ(ads, (std::vector<bool>{true, false}));
    EXPECT_EQ(events.count("activate_app"), 1);
}
