#include "twentyone_fixture.h"

#include "economy/inventory_manager.h"

namespace {

// The map's way in opens the screen over the table, which stops; leaving
// gives the table back and drops the cards.
TEST_F(TwentyOneTest, EnteringFromTheMapAndLeaving) {
    markTutorialDone();
    EXPECT_EQ(gs->leftBy.twentyOne.twentyOneUI, t21.get());
    EXPECT_FALSE(gs->isBlocked());
    EXPECT_FALSE(cs->hooks.twentyOneShown());
    cs->PlayTwentyOneChallenge();
    EXPECT_TRUE(t21->isEnabled());
    EXPECT_TRUE(cs->hooks.twentyOneShown());
    EXPECT_TRUE(gs->isBlocked());
    EXPECT_TRUE(gs->blockingDialogs[GameScript::TwentyOne]->active);
    EXPECT_EQ(events.count("twentyone_loaded"), 1);
    engine->steps(5);
    EXPECT_FLOAT_EQ(gs->calendarAlpha, 0);
    EXPECT_TRUE(t21->letsGoButton->active);
    EXPECT_FLOAT_EQ(t21->bgOverlay->image->color.a, 1);
    EXPECT_FALSE(t21->twentyOneIntroTutorial->shown());

    engine->steps(30);
    t21->letsGoButton->button->click();
    EXPECT_TRUE(t21->gameHasBegun);
    EXPECT_EQ(t21->cardList.size(), 52u);
    EXPECT_FALSE(t21->letsGoButton->active);
    engine->steps(90);
    EXPECT_FLOAT_EQ(t21->bgOverlay->image->color.a, 0);
    ASSERT_TRUE(waitForChoice());
    EXPECT_EQ(t21->playerHand.size(), 2u);

    t21->exitGUI->button->click();
    EXPECT_FALSE(t21->isEnabled());
    EXPECT_FALSE(cs->hooks.twentyOneShown());
    EXPECT_FALSE(gs->isBlocked());
    EXPECT_TRUE(t21->cardList.empty());
    EXPECT_TRUE(t21->playerHand.empty());
    EXPECT_FALSE(t21->allowStart);
    engine->steps(12);
    EXPECT_FLOAT_EQ(gs->calendarAlpha, 1);
}

// Work of an entry that was left (a card about to be dealt) is dropped; the
// next entry deals its own cards only.
TEST_F(TwentyOneTest, LeavingMidDealDropsTheEntrysWork) {
    letsGo();
    stackNextHand({"2d", "3c"});
    t21->Exit();
    engine->steps(120);
    enter();
    t21->LetsGO();
    ASSERT_TRUE(waitForChoice());
    EXPECT_EQ(t21->playerHand.size(), 2u);
    EXPECT_EQ(t21->cards.size(), 50u);
    for (BJCard* c : t21->playerHand) EXPECT_NE(std::find(t21->cardList.begin(), t21->cardList.end(), c), t21->cardList.end());
}

// The frame step waits 30 frames after the screen opens, and its queue only
// runs while the entry is live and the card images are there.
TEST_F(TwentyOneTest, FrameStepLiveOnlyWhileShownAndStarted) {
    markTutorialDone();
    int ran = 0;
    t21->RunOnMainAfter(0.05f, [&] { ++ran; });
    engine->steps(60);
    EXPECT_EQ(ran, 0); // screen off
    cs->PlayTwentyOneChallenge();
    engine->steps(60);
    EXPECT_EQ(ran, 0); // on, but not started
    t21->LetsGO();
    engine->step();
    EXPECT_EQ(ran, 1);

    // Without card images the step stands still: no card is dealt.
    ASSERT_TRUE(engine->stepUntil([&] { return t21->gameState == TS::GameStatePlaying; }, 600));
    auto images = t21->cardSprites;
    t21->cardSprites.clear();
    engine->steps(120);
    EXPECT_TRUE(t21->playerHand.empty());
    t21->cardSprites = images;
    ASSERT_TRUE(waitForChoice());
    EXPECT_EQ(t21->playerHand.size(), 2u);
}

// For its first 30 frames after opening the step does nothing at all.
TEST_F(TwentyOneTest, FirstThirtyFramesDoNothing) {
    markTutorialDone();
    cs->PlayTwentyOneChallenge();
    t21->LetsGO();
    int ran = 0;
    engine->mainQueue.post([&] { ++ran; }, {.lane = t21->mainLane});
    engine->steps(30);
    EXPECT_EQ(ran, 0);
    engine->step();
    EXPECT_EQ(ran, 1);
}

// After a Stay the dealer's label counts from the player's total to the
// dealer's, one step every second frame.
TEST_F(TwentyOneTest, DealerLabelCountsUpAfterAStay) {
    letsGo();
    stackNextHand({"Td", "7c", "4h"});
    ASSERT_TRUE(waitForChoice());
    settle(1.0f);
    EXPECT_EQ(label(t21->player_count), "17");
    EXPECT_FALSE(t21->dealer_count->active);
    t21->TapDealerHit();
    EXPECT_TRUE(t21->dealer_count->active);
    EXPECT_EQ(label(t21->dealer_count), "17");
    std::vector<std::string> seen;
    for (int i = 0; i < 20; ++i) {
        engine->step();
        seen.push_back(label(t21->dealer_count));
    }
    // The evaluation comes one frame after the Stay; from then on one step
    // per two frames.
    auto first = std::find(seen.begin(), seen.end(), "18");
    ASSERT_NE(first, seen.end());
    std::vector<std::string> from(first, first + 7);
    EXPECT_EQ(from, (std::vector<std::string>{"18", "18", "19", "19", "20", "20", "21"}));
    EXPECT_EQ(seen.back(), "21");
    EXPECT_EQ(label(t21->player_count), "17");
}

// Hit and Stay come up after the opening cards and leave after a Stay; the
// banner slides in and Continue follows.
TEST_F(TwentyOneTest, ButtonsAndBannerSlide) {
    letsGo();
    stackNextHand({"Td", "7c", "5h"});
    ASSERT_TRUE(engine->stepUntil([&] { return t21->hitText->active; }, 600));
    EXPECT_FLOAT_EQ(t21->hitText->position.y, t21->showHideNewY);
    ASSERT_TRUE(waitForChoice());
    EXPECT_FLOAT_EQ(t21->hitText->position.y, t21->showHideOrigY);
    EXPECT_FLOAT_EQ(t21->stayText->position.y, t21->showHideOrigY);
    t21->TapDealerHit();
    EXPECT_TRUE(t21->animatingHide);
    engine->steps(53);
    EXPECT_FALSE(t21->hitText->active);
    EXPECT_FALSE(t21->stayText->active);
    EXPECT_TRUE(t21->resultBanner->active);
    EXPECT_EQ(resultText(), "WIN : DIDN'T BUST");
    engine->steps(10); // 0.25 s wait and a 0.75 s slide from the result
    EXPECT_FLOAT_EQ(t21->resultBanner->position.y, t21->resultBannerRestingPosition);
    EXPECT_FALSE(t21->dealText->active);
    engine->steps(20);
    ASSERT_TRUE(t21->dealText->active);
    EXPECT_LT(t21->dealText->position.y, t21->resultDealRestingPosition - 100); // rising from 1200 below
    engine->steps(40);
    EXPECT_FLOAT_EQ(t21->dealText->position.y, t21->resultDealRestingPosition);
    t21->dealText->button->click();
    EXPECT_FALSE(t21->dealText->active);
    EXPECT_FALSE(t21->dealer_count->active);
    engine->steps(60);
    EXPECT_FALSE(t21->resultBanner->active);
}

// A card turns face up while it moves and ends where its hand puts it.
TEST_F(TwentyOneTest, DealtCardsTurnAndFanOut) {
    letsGo();
    stackNextHand({"2d", "3c", "4h"});
    ASSERT_TRUE(engine->stepUntil([&] { return t21->playerHand.size() == 1; }, 600));
    BJCard* first = t21->playerHand[0];
    EXPECT_TRUE(first->isAnimating);
    EXPECT_TRUE(first->frontVisible);
    ASSERT_TRUE(first->backside);
    EXPECT_TRUE(t21->cardsAreAnimating());
    ASSERT_TRUE(waitForChoice());
    EXPECT_FALSE(first->backside);
    EXPECT_FLOAT_EQ(first->gameobject->rotation.y, 0);
    t21->TapHit();
    settle(0.6f);
    plat::Vec3 p = t21->playerPlaceholder->position;
    ASSERT_EQ(t21->playerHand.size(), 3u);
    for (size_t j = 0; j < 3; ++j) {
        plat::Vec3 at = t21->playerHand[j]->gameobject->position;
        EXPECT_FLOAT_EQ(at.x, p.x - 30.0f * static_cast<float>(2 - j));
        EXPECT_FLOAT_EQ(at.y, p.y);
        EXPECT_NEAR(at.z, p.z + static_cast<float>(j) * t21->deckZStep, 1e-4);
    }
    EXPECT_EQ(t21->playerHand.back()->gameobject->image->texture, t21->cardSprites[3 + 1 * 13]);
}

// The tutorial: four pages, a back button on pages 2 to 4 only, and the end
// marks it done and starts the game.
TEST_F(TwentyOneTest, TutorialPages) {
    enter();
    auto* tut = t21->twentyOneIntroTutorial.get();
    ASSERT_TRUE(tut->shown());
    EXPECT_EQ(events.count("twentyone_tutorial_loaded"), 1);
    std::array<plat::SceneObject*, 4> pages{tut->screen_1, tut->screen_2, tut->screen_3, tut->screen_4};
    auto shownPages = [&] {
        std::vector<int> on;
        for (int i = 0; i < 4; ++i)
            if (pages[static_cast<size_t>(i)]->active) on.push_back(i + 1);
        return on;
    };
    EXPECT_EQ(shownPages(), std::vector<int>{1});
    EXPECT_FALSE(tut->backButton->active);
    tut->screen_1->find("Next")->button->click();
    EXPECT_EQ(shownPages(), std::vector<int>{2});
    EXPECT_TRUE(tut->backButton->active);
    EXPECT_FLOAT_EQ(tut->screen_2->image->color.a, 0);
    engine->steps(31);
    EXPECT_FLOAT_EQ(tut->screen_2->image->color.a, 1);
    tut->backButton->button->click();
    EXPECT_EQ(shownPages(), std::vector<int>{1});
    EXPECT_FALSE(tut->backButton->active);
    EXPECT_EQ(events.count("twentyone_tutorial_back"), 1);
    for (int i : {3, 4, 2}) {
        tut->GotToScreen(i);
        EXPECT_EQ(shownPages(), std::vector<int>{i});
        EXPECT_TRUE(tut->backButton->active);
    }
    for (int bad : {0, 5, -1}) {
        tut->GotToScreen(bad);
        EXPECT_TRUE(shownPages().empty());
        EXPECT_FALSE(tut->backButton->active);
    }
    tut->GotToScreen(1);
    tut->GoBack(); // page 0: nothing shows, never the back button
    EXPECT_FALSE(tut->backButton->active);
    EXPECT_EQ(events.count("twentyone_tutorial_step_2"), 2);
    EXPECT_EQ(events.count("twentyone_tutorial_step_4"), 1);

    tut->GotToScreen(4);
    tut->screen_4->find("Done")->button->click();
    EXPECT_FALSE(tut->shown());
    EXPECT_TRUE(t21->tutorialDone());
    EXPECT_EQ(events.count("twentyone_tutorial_complete"), 1);
    EXPECT_TRUE(t21->gameHasBegun);
    // Shown again from the info button, over hidden hands.
    t21->infoButton->button->click();
    EXPECT_TRUE(tut->shown());
    EXPECT_FALSE(t21->canvas->active);
    EXPECT_EQ(events.count("twentyone_info_show_tute_again"), 1);
    tut->DoneWithTutorial();
    EXPECT_TRUE(t21->canvas->active);
}

// By default the day's name is the challenges' one and the wallet the
// economy's.
TEST_F(TwentyOneTest, DayNameFromTheChallenges) {
    t21->useDefaultHooks();
    auto* m = DailyWeeklyChallengeManager::Instance();
    ASSERT_NE(m, nullptr);
    m->dailyChallengeName = "2027/01/05_v2.1-";
    EXPECT_EQ(t21->key("curr_level_key"), "2027/01/05_v2.1-curr_level_key");
    t21->totalEarned = 9;
    t21->RefreshUI();
    EXPECT_EQ(m->GetGemsForTwentyOneWinIndex("2027/01/05_v2.1-last_won_twenty_one"), 9);

    InventoryManager inventory(*gs);
    int before = inventory.NumGemsAvailable();
    SecurePlayerPrefs::SetInt(t21->key("games_completed_key"), 10);
    t21->CollectGems();
    EXPECT_EQ(inventory.NumGemsAvailable(), before + 9);
    t21->CollectGems();
    EXPECT_EQ(inventory.NumGemsAvailable(), before + 9);
}

} // namespace

namespace {

// The map's path, faded out under Twenty One, takes no presses; once the
// screen is left it does again.
TEST_F(TwentyOneTest, TheMapUnderneathTakesNoPresses) {
    markTutorialDone();
    cs->initializeData();
    cs->shown = true; // the map is the first screen
    cs->Start();
    engine->steps(30);
    ASSERT_TRUE(cs->isShown());
    cs->PlayTwentyOneChallenge();
    engine->steps(31);
    engine->recordingGui().beginFrame();
    engine->recordingGui().press("1");
    engine->steps(2);
    EXPECT_FALSE(cs->startPromptShown());
    EXPECT_FALSE(engine->recordingGui().hasText("1"));
    t21->Exit();
    engine->steps(12);
    engine->recordingGui().beginFrame();
    engine->recordingGui().press("1");
    engine->steps(2);
    EXPECT_TRUE(cs->startPromptShown());
}

} // namespace
