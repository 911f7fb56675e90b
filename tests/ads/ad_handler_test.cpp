/*
 * Drives rewarded videos and the offerwall from the request to the grant, against a local ad
 * network whose time the tests move by hand. A request goes through the handler or a dialog's hook
 * to the network, whose callbacks come back to the handler, which pays gems, hints, undos or spins
 * and sends events. Some tests skip the network and call the handler's event methods directly, to
 * feed it amounts or placements of their choosing. A changed setup has to be written before
 * makeWorld, because the network's settings are taken up while the world is built. Results are
 * read from the game's own state, the saved preferences, the recorded events and the list of
 * reward notices.
 */
#include <functional>

#include "ads_fixture.h"
#include "platform/log.h"
#include "challenges/challenges.h"
#include "twentyone/twenty_one_dir.h"

namespace {

// The order counts: the test of the written setup compares this list with the file's placements
// index by index.
const char* kAllPlacements[] = {"Add_Gems",      "Daily_Reward_Double", "Refill_Hints",      "Refill_Undos",     "Refill_Undos_Challenge",
                                "Add_Life",      "Skip_Challenge",      "Free_Spin",         "Double_Gems_Daily", "Double_Gems_Twenty_One"};

} // namespace

// Walks one video through its whole life. Two seconds in, three are left, so the video lasts five;
// another 3.5 seconds carry it past the end, where the reward is paid. Paying and closing are
// separate steps: the overlay stays up until closeVideo, and closing must not pay a second time,
// which is why the gems are checked again afterwards.
TEST_F(AdsTest, VideoWatchedToTheEndGrantsItsReward) {
    makeWorld();
    int before = gems();
    ASSERT_TRUE(handler().CanShowGemsRewardedVideo());
    handler().ShowMoreGemsRewardedAd();
    ASSERT_NE(network->videoOverlay(), nullptr);
    EXPECT_TRUE(network->videoOverlay()->activeInHierarchy());
    seconds(2);
    EXPECT_EQ(network->secondsLeft(), 3);
    EXPECT_EQ(gems(), before) << "nothing before the end";
    // The offer is withdrawn while a video runs and comes back after the close, as the last check
    // of this test shows.
    EXPECT_FALSE(handler().CanShowGemsRewardedVideo()) << "one video at a time";
    seconds(3.5f);
    EXPECT_EQ(gems(), before + 10);
    EXPECT_EQ(notices, std::vector<int>{10});
    EXPECT_TRUE(sent("reward_received", "type", "Add_Gems"));
    EXPECT_EQ(count("rewarded_show"), 1);
    EXPECT_EQ(count("rewarded_ad_completed"), 1);
    EXPECT_EQ(events.count("attribution", "af_ad_view"), 1);
    EXPECT_EQ(events.count("attribution", "ad_view_rewarded"), 1);
    EXPECT_EQ(events.count("social", "ad_view_rewarded"), 1);
    EXPECT_TRUE(sent("rewarded_video_opened", "opened", "0"));
    // The player closes the finished video.
    EXPECT_TRUE(network->videoOverlay()->activeInHierarchy());
    network->closeVideo();
    seconds(0.1f);
    EXPECT_FALSE(network->videoOverlay()->activeInHierarchy());
    EXPECT_TRUE(sent("rewarded_closed", "closed", "0"));
    EXPECT_EQ(gems(), before + 10);
    EXPECT_TRUE(handler().CanShowGemsRewardedVideo());
}

// The close comes at four of the five seconds, so the reward is one second away. The ten seconds
// that follow would reveal a countdown that kept running and paid after the close.
TEST_F(AdsTest, AbandonedVideoGrantsNothing) {
    makeWorld();
    int before = gems();
    handler().ShowMoreGemsRewardedAd();
    seconds(4);
    network->videoOverlay()->find("Close")->button->click();
    seconds(10); // the countdown's remaining ticks find nothing to do
    EXPECT_EQ(gems(), before);
    EXPECT_TRUE(notices.empty());
    EXPECT_EQ(count("reward_received"), 0);
    EXPECT_EQ(count("rewarded_ad_completed"), 0);
    EXPECT_EQ(count("rewarded_closed"), 1);
    EXPECT_FALSE(network->videoOverlay()->activeInHierarchy());
}

// Each placement's grant lands in its receiver once the video has rewarded.
TEST_F(AdsTest, EachPlacementGrantsIntoItsReceiver) {
    // The expected number is the full value after the grant, not the difference, so each case
    // needs a world that starts from the same state.
    struct Case {
        const char* placement;
        std::function<int()> measure;
        int expected;
    };
    // The lambdas hold the fixture and look up economy when called, so they stay valid although
    // the loop rebuilds the world for each case.
    auto gemsOf = [this] { return gems(); };
    auto hints = [this] { return economy->hintsUndos->GetNumHintsLeft(); };
    auto undos = [this] { return economy->hintsUndos->GetNumUndosLeft(); };
    const Case cases[] = {
        {"Add_Gems", gemsOf, InventoryManager::kStartingGems + 10},
        {"Daily_Reward_Double", gemsOf, InventoryManager::kStartingGems + 10},
        {"Refill_Hints", hints, 5},
        {"Refill_Undos", undos, 5},
        {"Refill_Undos_Challenge", undos, 3},
        {"Add_Life", [this] { return gs->wasJustShownRewardedVideo ? 1 : 0; }, 1},
        // The table wins the level without play.
        {"Skip_Challenge", [this] { return count("skip_game") > 0 ? 1 : 0; }, 1},
        {"Free_Spin", [this] { return economy->prizeWheel->numFreeSpins; }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.placement);
        // Saved preferences, files and engine are all renewed before the world is built, or the
        // gems and refills of one case would be carried into the next.
        SecurePlayerPrefs::Release();
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(cloudDir());
        engine.reset();
        makeWorld();
        cs->shown = false; // the skip is granted on the table
        // One hint and one undo are spent so that a refill has something to change.
        economy->hintsUndos->UseHint();
        economy->hintsUndos->UseUndo();
        int untouched = c.measure();
        // Guards against an empty pass: if the value already stood at the expected number, the
        // check after the video would prove nothing.
        ASSERT_NE(untouched, c.expected);
        handler().ShowAdWithPlacementName(c.placement);
        ASSERT_TRUE(network->videoPlaying());
        seconds(6);
        EXPECT_EQ(c.measure(), c.expected);
        EXPECT_TRUE(sent("reward_received", "type", c.placement));
        network->closeVideo();
        seconds(0.1f);
        dropWorld();
    }
}

// An amount below one still gives one spin, so 0 and 1 both add 1, while 2 adds 2 and 3 adds 3.
TEST_F(AdsTest, FreeSpinAddsOneForZeroOrOneAndTheAmountAbove) {
    makeWorld();
    const std::pair<int, int> cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 3}};
    for (auto [amount, spins] : cases) {
        SCOPED_TRACE(amount);
        // The saved count is read afresh on each pass and only the difference is compared, since
        // earlier passes leave their spins in it.
        int before = SecurePlayerPrefs::GetInt("num_free_spins_from_reward", 0);
        handler().RewardedVideoAdRewardedEvent({"Free_Spin", "Spins", amount});
        engine->step(); // handed to the table's queue
        EXPECT_EQ(SecurePlayerPrefs::GetInt("num_free_spins_from_reward", 0) - before, spins);
    }
    // The event is sent once per grant, not once per spin: four rewards give four events, though
    // they add 1 + 1 + 2 + 3 = 7 spins.
    EXPECT_EQ(count("prize_wheel_rewarded_free_spin"), 4);
}

// The callback carries an amount of 50, yet the placement's name decides what is paid, so no
// receiver may change. Counting all events before and after shows that reward_received is the
// single one added.
TEST_F(AdsTest, UnknownPlacementSendsOnlyRewardReceived) {
    makeWorld();
    int gemsBefore = gems(), hintsBefore = economy->hintsUndos->GetNumHintsLeft(), undosBefore = economy->hintsUndos->GetNumUndosLeft();
    int spinsBefore = economy->prizeWheel->numFreeSpins;
    size_t eventsBefore = events.events.size();
    handler().RewardedVideoAdRewardedEvent({"Bonus_Gems", "Gems", 50});
    engine->steps(2);
    EXPECT_EQ(gems(), gemsBefore);
    EXPECT_EQ(economy->hintsUndos->GetNumHintsLeft(), hintsBefore);
    EXPECT_EQ(economy->hintsUndos->GetNumUndosLeft(), undosBefore);
    EXPECT_EQ(economy->prizeWheel->numFreeSpins, spinsBefore);
    EXPECT_FALSE(gs->rewardWithCrownUnlock);
    EXPECT_TRUE(notices.empty());
    ASSERT_EQ(events.events.size(), eventsBefore + 1);
    EXPECT_EQ(events.events.back().name, "reward_received");
    EXPECT_EQ(events.events.back().value, "Bonus_Gems");
}

// An operator placement the game does not know still pays nothing.
TEST_F(AdsTest, OperatorPlacementOutsideTheTableGrantsNothingThroughTheNetwork) {
    auto s = defaults();
    s.placements.push_back({"Bonus_Gems", "Gems", 50, 0});
    writeSetup(s);
    makeWorld();
    int before = gems();
    handler().ShowAdWithPlacementName("Bonus_Gems");
    seconds(6);
    EXPECT_EQ(gems(), before);
    EXPECT_TRUE(sent("reward_received", "type", "Bonus_Gems"));
}

// Credits are paid as each offer completes, but the notice is held back and shows the sum: 5 + 10
// = 15. Completing the second offer again adds nothing, otherwise the total would be 25.
TEST_F(AdsTest, OfferwallCreditsArriveAsTheyComeAndShowOnceAfterClosing) {
    makeWorld();
    int before = gems();
    ASSERT_TRUE(handler().CanShowOfferWall());
    handler().ShowOfferWall();
    seconds(0.1f);
    EXPECT_EQ(count("offerwall_opened"), 1);
    network->completeOffer(0); // 5
    seconds(0.1f);
    EXPECT_EQ(gems(), before + 5);
    network->completeOffer(1); // 10
    network->completeOffer(1); // done already
    seconds(0.1f);
    EXPECT_EQ(gems(), before + 15);
    EXPECT_TRUE(sent("offerwall_gave_credits", "amount", "5"));
    EXPECT_TRUE(sent("offerwall_gave_credits", "amount", "10"));
    EXPECT_TRUE(notices.empty()) << "nothing while the offerwall is open";
    network->closeOfferwall();
    seconds(0.1f);
    EXPECT_EQ(count("offerwall_closed"), 1);
    EXPECT_TRUE(notices.empty()) << "the notice waits 0.2 s";
    // Together with the 0.1 s above, 0.3 s have passed since the close, which is beyond the
    // notice's delay of 0.2 s.
    seconds(0.2f);
    EXPECT_EQ(notices, std::vector<int>{15});
    EXPECT_EQ(economy->buyMoreGems->gemAddedText->text->text, "+15");
    // A second visit without credits shows nothing.
    handler().ShowOfferWall();
    // This visit earns nothing, so a second 15 in the notices would mean that the held sum was not
    // cleared after the first one was shown.
    seconds(0.1f);
    network->closeOfferwall();
    seconds(1);
    EXPECT_EQ(notices, std::vector<int>{15});
    EXPECT_EQ(gems(), before + 15);
}

// The first credit holds a word instead of a number and the second has no credits entry. Both
// carry a readable totalCredits of 10, which must not be used in its place.
TEST_F(AdsTest, OfferwallCreditThatDoesNotReadAddsNothing) {
    makeWorld();
    int before = gems();
    handler().OfferwallOpenedEvent();
    handler().OfferwallAdCreditedEvent({{"credits", "ten"}, {"totalCredits", "10"}});
    handler().OfferwallAdCreditedEvent({{"totalCredits", "10"}});
    EXPECT_EQ(gems(), before);
    // This sum feeds the notice after closing, so it has to stay at zero along with the gems.
    EXPECT_EQ(handler().numCreditsToShowWhenClosed, 0);
    EXPECT_EQ(count("offerwall_gave_credits"), 0);
}

TEST_F(AdsTest, WithNoVideoAvailableNoOfferIsShownAndNothingIsGranted) {
    auto s = defaults();
    s.videosAvailable = false;
    s.offerwallAvailable = false;
    writeSetup(s);
    makeWorld();
    // The handler is asked directly for every placement, without the CanShow checks a button would
    // make first, so the refusal has to hold here too.
    for (const char* p : kAllPlacements) {
        SCOPED_TRACE(p);
        handler().ShowAdWithPlacementName(p);
    }
    EXPECT_FALSE(handler().CanShowGemsRewardedVideo());
    EXPECT_FALSE(handler().CanShowFreeSpinPlacement());
    EXPECT_FALSE(handler().CanShowDoubleGemsForTwentyOneRewardedVideo());
    EXPECT_FALSE(handler().CanShowOfferWall());
    seconds(6);
    EXPECT_FALSE(network->videoPlaying());
    // Not merely hidden: no overlay was ever made, because no video was started.
    EXPECT_EQ(network->videoOverlay(), nullptr);
    EXPECT_EQ(count("rewarded_show") + count("reward_received") + count("rewarded_failed_play"), 0);
    // The gem shop offers neither free-gems button.
    economy->buyMoreGems->ShowBuyMoreGemsDialog(false);
    engine->steps(2);
    EXPECT_FALSE(economy->buyMoreGems->free_gems_button->activeInHierarchy());
    EXPECT_FALSE(economy->buyMoreGems->free_gems_offer_button->activeInHierarchy());
}

TEST_F(AdsTest, CappedPlacementIsNotOfferedUntilTheNextDay) {
    auto s = defaults();
    for (auto& p : s.placements)
        if (p.name == "Skip_Challenge") p.dailyCap = 1;
    writeSetup(s);
    makeWorld();
    EXPECT_TRUE(cs->hooks.CanShowSkipChallengeRewardedAd());
    cs->hooks.ShowSkipChallengeRewardedAd();
    seconds(6);
    // The video is closed before the offer is checked. An open video blocks every placement, and
    // the refusal below could then not be put down to the cap.
    network->closeVideo();
    seconds(0.1f);
    EXPECT_FALSE(cs->hooks.CanShowSkipChallengeRewardedAd());
    EXPECT_TRUE(handler().CanShowGemsRewardedVideo()) << "other placements stay open";
    // Going past the hook's check does not get round the cap, as the network starts no video.
    handler().ShowSkipChallengeRewardedAd();
    EXPECT_FALSE(network->videoPlaying());
    // The cap holds across a restart and ends with the day.
    makeWorld();
    EXPECT_FALSE(handler().CanShowSkipChallengeRewardedAd());
    // Moving the virtual clock's start one day ahead changes the date without stepping the engine
    // through a whole day.
    engine->virtualClock().startTicks += plat::kTicksPerDay;
    EXPECT_TRUE(handler().CanShowSkipChallengeRewardedAd());
}

TEST_F(AdsTest, ApplicationKeyTheNetworkDoesNotServeShowsNothing) {
    auto s = defaults();
    s.appKeys = {"00000000"};
    writeSetup(s);
    makeWorld();
    EXPECT_FALSE(handler().CanShowGemsRewardedVideo());
    EXPECT_FALSE(handler().CanShowOfferWall());
}

// The world is built with no setup on disk, and the file this leaves behind is read back.
TEST_F(AdsTest, MissingSetupIsWrittenWithTheBuildsKeyAndEveryPlacement) {
    makeWorld();
    auto text = plat::Files::readText(cloudDir() + "/" + plat::local::LocalAdNetwork::kSetupFile);
    ASSERT_TRUE(text);
    std::string error;
    // Empty defaults are passed in, so whatever the result holds was really read from the file and
    // not filled in by the parser.
    auto read = plat::local::LocalAdNetwork::parseSetup(*text, {}, &error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(read.appKeys, std::vector<std::string>{AdHandler::appKey});
    // Has to be an ASSERT: the loop below indexes kAllPlacements by the file's count and would run
    // past its end if the file listed more.
    ASSERT_EQ(read.placements.size(), std::size(kAllPlacements));
    for (size_t i = 0; i < read.placements.size(); ++i) EXPECT_EQ(read.placements[i].name, kAllPlacements[i]);
}

// Text that is not JSON leaves all the defaults standing. In readable JSON each fault is handled
// by itself: a video length of 0 keeps the default, and the placements without a name or with a
// negative cap are dropped, leaving one of three. The surviving list replaces the default
// placements instead of being merged with them.
TEST_F(AdsTest, DamagedSetupKeepsTheDefaultsForWhatItGetsWrong) {
    auto d = defaults();
    std::string error;
    auto s = plat::local::LocalAdNetwork::parseSetup("{not json", d, &error);
    EXPECT_NE(error, "");
    EXPECT_EQ(s.placements.size(), d.placements.size());
    // Cleared so that the next check can only be met by an error from the second call.
    error.clear();
    s = plat::local::LocalAdNetwork::parseSetup(
        R"({"video_seconds": 0, "placements": [{"name": "Add_Gems", "reward_amount": 7}, {"reward_amount": 3}, {"name": "X", "daily_cap": -1}]})", d,
        &error);
    EXPECT_NE(error, "");
    EXPECT_EQ(s.videoSeconds, d.videoSeconds);
    ASSERT_EQ(s.placements.size(), 1u);
    EXPECT_EQ(s.placements[0].name, "Add_Gems");
    EXPECT_EQ(s.placements[0].rewardAmount, 7);
}

TEST_F(AdsTest, ShowFailureGrantsNothingAndLeavesTheOfferAsItWas) {
    makeWorld();
    int before = gems();
    handler().RewardedVideoAdShowFailedEvent({plat::AdErrorNoFill, "no video"});
    EXPECT_EQ(count("rewarded_failed_play"), 1);
    EXPECT_EQ(gems(), before);
    EXPECT_TRUE(notices.empty());
}

TEST_F(AdsTest, CallbackNamesGoToTheLog) {
    makeWorld();
    plat::Log::startCapture();
    handler().RewardedVideoAdClickedEvent({"Add_Gems", "Gems", 10});
    auto lines = plat::Log::stopCapture();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "AdHandler : RewardedVideoAdClickedEvent"), lines.end());
    EXPECT_TRUE(sent("rewarded_clicked", "clicked", "true"));
    ASSERT_EQ(events.count("attribution", "af_ad_click"), 1);
}

// The network outlives the controller here and its countdown runs on past the five seconds, so its
// callbacks arrive with no handler left to receive them. They must neither pay nor touch the
// destroyed object.
TEST_F(AdsTest, CallbacksAfterTheControllerIsGoneDoNothing) {
    makeWorld();
    handler().ShowMoreGemsRewardedAd();
    ads.reset(); // the controller goes while the video plays
    seconds(6);
    EXPECT_EQ(count("reward_received"), 0);
    EXPECT_EQ(gems(), InventoryManager::kStartingGems);
}

// The same reward arrives before, during and after the life of the twenty-one controller.
// reward_received is sent even without one, but the doubling needs an attached, living controller.
TEST_F(AdsTest, TwentyOneDoubleIsGrantedOnlyWhileItsControllerExists) {
    makeWorld();
    handler().RewardedVideoAdRewardedEvent({"Double_Gems_Twenty_One", "Double", 1});
    EXPECT_EQ(count("twentyone_double_gems_received"), 0);
    EXPECT_TRUE(sent("reward_received", "type", "Double_Gems_Twenty_One"));
    {
        // The inner block ends this object's life before the last reward is sent. The count
        // staying at 1 shows that attaching it left no link behind that is still followed.
        TwentyOneDir t21(*gs);
        ads->attachTwentyOne(t21);
        EXPECT_TRUE(t21.hooks.CanShowDoubleGemsForTwentyOneRewardedVideo());
        t21.hooks.ShowDoubleGemsForTwentyOneRewardedAd();
        EXPECT_TRUE(network->videoPlaying());
        seconds(6);
        EXPECT_EQ(count("twentyone_double_gems_received"), 1);
        network->closeVideo();
        seconds(0.1f);
    }
    handler().RewardedVideoAdRewardedEvent({"Double_Gems_Twenty_One", "Double", 1});
    EXPECT_EQ(count("twentyone_double_gems_received"), 1);
}

// The challenge dialog's double-gems video doubles the last win's gems and
// refreshes the dialog's buttons.
TEST_F(AdsTest, ChallengeDoubleGemsVideoDoublesTheLastWin) {
    makeWorld();
    Challenges challenges(*gs);
    ads->attachChallenges(challenges);
    auto& m = challenges.manager;
    const std::string win = "2026/05/04_v2.1-1";
    // This local hides the fixture's gems() for the rest of the test; it is the amount won, not
    // the player's balance.
    int gems = m.GemsForLevel(1);
    // The win's name is also the preference key under which its gems are stored, so the doubling
    // can be read back from there.
    SecurePlayerPrefs::SetInt(win, gems);
    m.lastWinName = win;
    m.lastWinLevel = 1;
    ASSERT_TRUE(challenges.dialog.hooks.doubleGemsVideoAvailable());
    // Switched on by hand, since the dialog was not opened here. It also gives meaning to the
    // later check that the button has gone inactive.
    challenges.dialog.doubleGems->active = true;
    challenges.dialog.DoubleGemsClicked();
    ASSERT_TRUE(network->videoPlaying());
    EXPECT_EQ(SecurePlayerPrefs::GetInt(win, 0), gems) << "nothing before the video's end";
    seconds(6);
    EXPECT_EQ(SecurePlayerPrefs::GetInt(win, 0), 2 * gems);
    EXPECT_FALSE(challenges.dialog.doubleGems->active);
    EXPECT_TRUE(challenges.dialog.centerContinue->active);
    network->closeVideo();
    seconds(0.1f);
}
