/*
 * Checks when a player is asked for a review and which store pages the outreach opens. A win
 * starts a two-second delay; at its end either the platform's request, the in-game dialog or
 * nothing follows, depending on the map position, the days since the last request, the version
 * already asked, a remote switch and an earlier review. The tests shift the clock by whole days
 * and then run enough frames for the delay to pass. The remaining tests cover store addresses, the
 * promotion of sibling games and their menu.
 */
#include "analytics_fixture.h"

namespace {
constexpr float kDecision = 2.0f; // seconds from the win to the decision
}

class ReviewTest : public AnalyticsTest {
protected:
    void SetUp() override {
        AnalyticsTest::SetUp();
        start();
    }
    // Plays no game: it sets the map position and calls the entry point that a win would reach.
    void afterWin(int velmark) {
        cs->currentVelmarkIndex = velmark;
        outreach->review.ShowNativeAppReview();
        // Two seconds are 120 frames; the two extra make sure that the decision has been taken.
        engine->steps(static_cast<int>(kDecision * 60) + 2);
    }
    int platformRequests() const { return store->reviewRequests(); }
    bool dialogShown() const { return outreach->rateGameDialogNew.shown(); }
    // A new application version: its own "asked" mark.
    void newVersion() { engine->settings().deleteKey(RatingPrompt::currentVersion); }
};

TEST_F(ReviewTest, FirstTwoVelmarksAreNeverAsked) {
    for (int v : {0, 1}) {
        afterWin(v);
        // Thirty days apart, so the spacing of requests cannot be the reason for the silence.
        days(30);
    }
    EXPECT_EQ(platformRequests(), 0);
    EXPECT_FALSE(dialogShown());
    EXPECT_EQ(count("show_native_review") + count("show_review_dialog"), 0);
}

TEST_F(ReviewTest, PlatformRequestComesTwoSecondsAfterAWinAndNotAgainThatDay) {
    cs->currentVelmarkIndex = 5;
    outreach->review.ShowNativeAppReview();
    engine->steps(110); // 1.83 s
    EXPECT_EQ(platformRequests(), 0);
    // 122 frames in all, just past the 120 of the delay.
    engine->steps(12);
    EXPECT_EQ(platformRequests(), 1);
    EXPECT_TRUE(SecurePlayerPrefs::GetBool(RatingPrompt::seen_rate_dialog_key));
    EXPECT_TRUE(engine->settings().hasKey(DailyWeeklyChallengeManager::several_days_key));
    EXPECT_EQ(count("show_native_review"), 1);
    // A second win the same day asks nothing, even in a new version.
    newVersion();
    afterWin(5);
    EXPECT_EQ(platformRequests(), 1);
}

TEST_F(ReviewTest, PlatformRequestsAreSixDaysApartAndOncePerVersion) {
    afterWin(5);
    ASSERT_EQ(platformRequests(), 1);
    // Each wait isolates one rule. On day D + 6 the spacing is met and only the version mark holds
    // the request back; on D + 5 with a new version only the spacing does; on D + 6 again neither
    // does.
    days(6);
    afterWin(5);
    EXPECT_EQ(platformRequests(), 1) << "the version was asked already";
    newVersion();
    days(-1); // day D + 5
    afterWin(5);
    EXPECT_EQ(platformRequests(), 1);
    days(1); // day D + 6
    afterWin(5);
    EXPECT_EQ(platformRequests(), 2);
}

TEST_F(ReviewTest, FromVelmarkElevenTheInGameDialogFollowsTwentyOneDaysApart) {
    afterWin(5); // day D: the platform request
    ASSERT_EQ(platformRequests(), 1);
    days(5);
    afterWin(12);
    EXPECT_FALSE(dialogShown()) << "five days after the platform request";
    days(1); // D + 6
    // The version mark of the platform request is still set, so it does not hold back the in-game
    // dialog. Only the six days since that request matter here.
    afterWin(12);
    EXPECT_TRUE(dialogShown());
    EXPECT_EQ(count("show_review_dialog"), 1);
    EXPECT_EQ(platformRequests(), 1);
    // Declining does not end the requests. It starts a wait of 21 days from this day E, which is D
    // + 6.
    outreach->rateGameDialogNew.NoThanksLeaveReview();
    EXPECT_FALSE(dialogShown());
    EXPECT_EQ(count("no_thanks_leave_review"), 1);
    days(20); // E + 20
    afterWin(12);
    EXPECT_FALSE(dialogShown());
    days(1); // E + 21
    afterWin(12);
    EXPECT_TRUE(dialogShown());
    EXPECT_EQ(count("show_review_dialog"), 2);
}

TEST_F(ReviewTest, BeyondVelmarkElevenWithoutAnyPlatformRequestThePlatformIsAskedFirst) {
    afterWin(20);
    EXPECT_EQ(platformRequests(), 1);
    EXPECT_FALSE(dialogShown());
}

TEST_F(ReviewTest, SwitchedOffRemotelyNothingIsAsked) {
    remoteService.values["should_show_review_rating"] = "false";
    afterWin(5);
    // Stands for an earlier platform request, so that velmark 15 is a case for the in-game dialog.
    // Both ways of asking are thus tried with the switch off.
    SecurePlayerPrefs::SetBool(RatingPrompt::seen_rate_dialog_key, true);
    afterWin(15);
    EXPECT_EQ(platformRequests(), 0);
    EXPECT_FALSE(dialogShown());
}

TEST_F(ReviewTest, MovingOnWithinTheTwoSecondsDropsTheRequest) {
    cs->currentVelmarkIndex = 5;
    outreach->review.ShowNativeAppReview();
    engine->steps(30);
    // Set half a second into the delay, so the flag must be read when the delay ends and not only
    // when it starts.
    gs->hasMovedOnDontShowAppRate = true;
    engine->steps(120);
    EXPECT_EQ(platformRequests(), 0);
}

TEST_F(ReviewTest, LeavingAReviewOpensTheStorePageAndEndsTheRequests) {
    outreach->rateGameDialogNew.Show();
    EXPECT_TRUE(dialogShown());
    // Clicks the real button instead of calling its handler, so the button's connection is tested
    // too.
    outreach->rateGameDialogNew.panel->findDeep("LeaveReview")->button->click();
    EXPECT_FALSE(dialogShown());
    EXPECT_EQ(engine->opened, std::vector<std::string>{"https://store.test/app?id=test.solitaire"});
    EXPECT_EQ(engine->settings().getInt(RateGame::app_reviewed_key, 0), 1);
    EXPECT_EQ(count("leaving_review"), 1);
    // No platform request has been made yet, so neither the spacing nor the version mark applies.
    // The stored review mark alone keeps this quiet.
    afterWin(5);
    EXPECT_EQ(platformRequests(), 0);
    // The dialog opened again closes itself at once.
    outreach->rateGameDialogNew.Show();
    EXPECT_FALSE(dialogShown());
    // The refused opening has an event name of its own, and the count of shown dialogs stays at
    // the one from before.
    EXPECT_EQ(count("not_showing_review_dialog_SHOWN"), 1);
    EXPECT_EQ(count("show_review_dialog"), 1);
}

TEST_F(ReviewTest, TheTablesWinDialogAsksThroughItsHook) {
    // The fixture does not assign this hook itself; it has to be in place once the world is built.
    ASSERT_TRUE(gs->hooks.onStoreReview);
    cs->currentVelmarkIndex = 5;
    gs->hooks.onStoreReview();
    engine->steps(125);
    EXPECT_EQ(platformRequests(), 1);
}

TEST_F(AnalyticsTest, CrossPromotionOpensEachSiblingsStorePage) {
    struct Case {
        void (Outreach::*show)();
        const char* url;
        const char* game;
    };
    const Case cases[] = {{&Outreach::ShowLexitrek, "https://store.test/app?id=test.lexitrek", "lexitrek"},
                          {&Outreach::ShowTowerloom, "https://store.test/app?id=test.towerloom", "towerloom"},
                          {&Outreach::ShowStarbrine, "https://store.test/app?id=test.starbrine", "starbrine"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.game);
        // Both records are emptied for each game, so the single address and the single event
        // belong to this case.
        events.events.clear();
        engine->opened.clear();
        (outreach.get()->*c.show)();
        EXPECT_EQ(engine->opened, std::vector<std::string>{c.url});
        ASSERT_EQ(events.events.size(), 1u);
        EXPECT_EQ(events.events[0].name, "cross_show_game");
        EXPECT_EQ(events.events[0].param, "game");
        EXPECT_EQ(events.events[0].value, c.game);
    }
}

TEST_F(AnalyticsTest, StoreOpensOnlyWellFormedStoreAddresses) {
    // In turn: a different site, an empty id, a space, a second parameter and path characters. The
    // id accepted below shows that letters, digits, dots and underscores pass.
    for (const char* bad : {"https://elsewhere.test/", "market://details?id=", "market://details?id=a b", "market://details?id=x&y=1",
                            "market://details?id=../../etc"}) {
        SCOPED_TRACE(bad);
        store->openStorePage(bad);
    }
    EXPECT_TRUE(engine->opened.empty());
    store->openStorePage("market://details?id=some.app_2");
    EXPECT_EQ(engine->opened, std::vector<std::string>{"https://store.test/app?id=some.app_2"});
}

TEST_F(AnalyticsTest, StoreHandlerIsGoneAfterQuit) {
    ASSERT_NE(AppstoreHandler::Instance(), nullptr);
    EXPECT_EQ(AppstoreHandler::Instance(), AppstoreHandler::Instance());
    AppstoreHandler::Quit();
    EXPECT_EQ(AppstoreHandler::Instance(), nullptr);
    // With the handler gone, the call must return quietly instead of using a null pointer.
    outreach->ShowLexitrek();
    EXPECT_TRUE(engine->opened.empty());
    // The handler is static and shared by all tests in the process, so the quit state must not be
    // left for the next one.
    AppstoreHandler::Reset();
}

TEST_F(AnalyticsTest, MoreGamesMenuGetsAButtonPerSibling) {
    // The menu starts with nothing but its description, so the buttons found later were made by
    // attachMoreGamesMenu.
    auto menu = engine->scene.create("MoreGamesMenu", nullptr, plat::Layer::UI);
    engine->scene.create("Description", menu.get())->text = plat::Text{"More games are on their way.", 36};
    outreach->attachMoreGamesMenu(menu.get());
    EXPECT_EQ(menu->find("Description")->text->text, "Try our other games:");
    menu->find("TowerloomButton")->button->click();
    EXPECT_EQ(engine->opened, std::vector<std::string>{"https://store.test/app?id=test.towerloom"});
    ASSERT_NE(menu->find("LexitrekButton"), nullptr);
    ASSERT_NE(menu->find("StarbrineButton"), nullptr);
}
