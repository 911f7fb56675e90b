/*
 * Plays the map's flows from a tap on a level to the deal, the win or skip, and the return to the
 * map. The tests call the handlers of the map script directly, step the engine so that fades,
 * slides and the table's update can run, and then read texts, flags, recorded events and the game
 * state. Lives, gems and videos come in through hooks, which the tests replace with lambdas over
 * local variables. Progress is seeded with setBits(velmark, gold, silver), where bit n stands for
 * level n + 1.
 */
#include "map/calendar_data.h"
#include "map_fixture.h"
#include "world_test.h"
#include "platform/log.h"

using GS = GameScript::GameState;

class FlowTest : public MapTest {
protected:
    // Seeds 1000, 1001, ...: deal number n uses seed 1000 + n.
    void SetUp() override {
        MapTest::SetUp();
        start();
    }
    // An empty param or value matches anything, so a name alone is enough. The whole list of
    // recorded events is searched, so a match may come from an earlier step of the same test.
    bool sent(const std::string& name, const std::string& param = "", const std::string& value = "") const {
        for (auto& e : events.events)
            if (e.name == name && (param.empty() || e.param == param) && (value.empty() || e.value == value)) return true;
        return false;
    }
    // A missing object or one without a text reads as "", so a wrong pointer fails the comparison
    // and doesn't crash.
    std::string text(plat::SceneObject* o) const { return o && o->text ? o->text->text : ""; }
};

TEST_F(FlowTest, StartPromptTextsForALevel) {
    // Velmark 1 has four levels and velmark 2 has eleven, so 0b1111 and 0x7FF give gold to every
    // level of both and open velmark 3.
    setBits(0, 0b1111, 0);
    setBits(1, 0x7FF, 0);
    cs->currentVelmarkIndex = 2;
    cs->ReStart();
    // Indices count from 0 and the texts from 1: index 11 is shown as "Level 12".
    cs->prepareGameOfSelectedIndex(11, 0, false);
    ASSERT_TRUE(cs->startPromptShown());
    EXPECT_EQ(text(cs->gamePromptLevel), "Level 12");
    EXPECT_EQ(text(cs->gamePromptMoves), "290 MOVES OR LESS");
    EXPECT_EQ(text(cs->gamePromptDesc), "PLAY level 12 in 290 moves or less for a golden crown!");
    EXPECT_EQ(gs->gameState, GS::overlaid);
    EXPECT_EQ(cs->indexSelected, 11);
    EXPECT_TRUE(sent("show_start_game_prompt", "show_start", "1"));
    // Signed out: the prompt offers the sign-in button, not the synced badge.
    EXPECT_TRUE(cs->signInButtonOnStartGameScreen->active);
    EXPECT_FALSE(cs->dataSyncedButtonOnStartGameScreen->active);
    engine->steps(30);
    EXPECT_FLOAT_EQ(gs->calendarAlpha, 0); // the map fades under the prompt
}

TEST_F(FlowTest, StartPromptTextsForAWeeklyChallenge) {
    bool fiveMore = false;
    // The lambda reads fiveMore by reference, so changing the variable later changes the hook's
    // answer.
    cs->hooks.IsPlaying5More = [&] { return fiveMore; };
    cs->prepareGameOfSelectedIndex(0, 2, true);
    EXPECT_EQ(text(cs->gamePromptLevel), "CHALLENGE 3 OF 5");
    EXPECT_EQ(text(cs->gamePromptMoves), "UNLIMITED MOVES");
    EXPECT_EQ(text(cs->gamePromptDesc), "Play all 5 challenges to collect the coins. Have fun!");
    EXPECT_EQ(SecurePlayerPrefs::GetInt("storedWeeklyChallengeIndex"), 2);
    EXPECT_TRUE(gs->isWeeklyChallenge);
    // The prompt has to be closed first, since opening it while it is up does nothing.
    cs->closeStartGamePrompt(true);
    fiveMore = true;
    // With the five extra challenges on, the total goes from 5 to 10, and index 7 becomes
    // "CHALLENGE 8 OF 10".
    cs->prepareGameOfSelectedIndex(0, 7, true);
    EXPECT_EQ(text(cs->gamePromptLevel), "CHALLENGE 8 OF 10");
    EXPECT_EQ(text(cs->gamePromptDesc), "Complete the remaining challenges to collect more coins. Crush it!");
}

TEST_F(FlowTest, OpeningThePromptTwiceChangesNothing) {
    cs->prepareGameOfSelectedIndex(0, 0, false);
    // Both values are set to something the first opening didn't leave, so a second call that ran
    // through would be seen overwriting them. Its index 3 would also change the text to "Level 4".
    cs->dailyChallengePromptState = static_cast<int32_t>(GS::gameSelect);
    gs->gameState = GS::stats; // something else happened meanwhile
    size_t n = events.events.size();
    cs->showStartGamePrompt(3, 0);
    EXPECT_EQ(text(cs->gamePromptLevel), "Level 1");
    EXPECT_EQ(gs->gameState, GS::stats);
    EXPECT_EQ(cs->dailyChallengePromptState, static_cast<int32_t>(GS::gameSelect));
    EXPECT_EQ(events.events.size(), n);
}

TEST_F(FlowTest, PlayingDealsTheLevelsSeedAndHidesTheMap) {
    setBits(0, 0b1111, 0);
    // Gold on levels 1 and 2 opens level 3, the one tapped below.
    setBits(1, 0b11, 0);
    cs->currentVelmarkIndex = 1;
    cs->ReStart();
    cs->onLevelTapped(2, 100, 200);
    ASSERT_TRUE(cs->startPromptShown());
    cs->playGameFromStartGamePrompt();
    EXPECT_FALSE(cs->startPromptShown());
    EXPECT_FALSE(cs->isShown());
    EXPECT_FALSE(cs->calendarControl->active);
    EXPECT_EQ(gs->gameState, GS::playing);
    EXPECT_EQ(gs->seed, 1006); // deal number 4 + 2
    EXPECT_EQ(text(gs->levelHeader), "VELMARK 2 : 3");
    EXPECT_EQ(cs->currentLevelIndex, 2);
    EXPECT_EQ(cs->currentItemScreenX, 100);
    // The saved game keeps the indices counted from 0, so "VELMARK 2 : 3" is stored as velmark 1
    // and level 2.
    EXPECT_EQ(gs->saveRestore->dailyChallengeLevel, 2);
    EXPECT_EQ(gs->saveRestore->dailyChallengeVelmark, 1);
    // The moves counter counts down from the level's target.
    EXPECT_EQ(text(gs->hud.movesText), "295");
}

TEST_F(FlowTest, DealNumbersWrapAroundTheSeedList) {
    makeWorld("short");
    // The first number of each row is the seed. Deal 4 leaves a remainder of 1 in a list of three,
    // which picks the second row, seed 8.
    start("7,0,10\n8,0,10\n9,0,10\n");
    setBits(0, 0b1111, 0);
    cs->currentVelmarkIndex = 1;
    cs->ReStart();
    cs->prepareGameOfSelectedIndex(0, 0, false);
    cs->playGameFromStartGamePrompt();
    EXPECT_EQ(gs->seed, 8); // deal 4 of a list of three
}

TEST_F(FlowTest, LockedLevelsIgnoreTapsAndAFadedMapTakesNone) {
    // With no progress only level 1 is open, so index 2 is locked.
    cs->onLevelTapped(2, 0, 0);
    EXPECT_FALSE(cs->startPromptShown());
    gs->calendarAlpha = 0.4f;
    cs->onLevelTapped(0, 0, 0);
    EXPECT_FALSE(cs->startPromptShown());
    // The map is made fully visible again, so that disableInput alone is what stops the next tap.
    gs->calendarAlpha = 1;
    cs->disableInput = true;
    cs->onLevelTapped(0, 0, 0);
    EXPECT_FALSE(cs->startPromptShown());
}

TEST_F(FlowTest, ReplayingGoldWhileSilverNeedsReplayAsksFirst) {
    // Levels 1 and 2 hold gold, level 3 silver, and level 4 is open. Velmark 1 needs three gold
    // crowns, so replaying a gold level wouldn't bring the missing one.
    setBits(0, 0b0011, 0b0100);
    cs->ReStart();
    cs->onLevelTapped(0, 0, 0);
    EXPECT_FALSE(cs->startPromptShown());
    ASSERT_TRUE(cs->confirmPopup->active);
    engine->steps(30);
    EXPECT_TRUE(cs->disableInput);
    cs->onPickAgain();
    EXPECT_FALSE(cs->confirmPopup->active);
    EXPECT_FALSE(cs->disableInput);
    // The map must have faded back in before the next tap, because a faded map takes none.
    engine->steps(30);
    EXPECT_FLOAT_EQ(gs->calendarAlpha, 1);
    cs->onLevelTapped(1, 0, 0);
    engine->steps(30);
    cs->onPlayAnyway();
    EXPECT_TRUE(cs->startPromptShown());
    // Playing anyway goes on with the level tapped last, index 1, not with the one from the first
    // popup.
    EXPECT_EQ(cs->indexSelected, 1);
    // A silver level plays at once.
    cs->closeStartGamePrompt(true);
    engine->steps(30); // the map fades back in
    cs->onLevelTapped(2, 0, 0);
    EXPECT_TRUE(cs->startPromptShown());
    EXPECT_FALSE(cs->confirmPopup->active);
}

TEST_F(FlowTest, OutOfLivesOpensTheLivesDialogsAndResumesAfterARefill) {
    auto dialogs = engine->scene.create("LivesFlowDialogs", engine->scene.find("Canvas"), plat::Layer::UI);
    dialogs->active = false;
    cs->livesFlowDialogs = dialogs.get();
    int lives = 0, correct = 0, sixHour = 0;
    cs->hooks.numberOfLivesLeft = [&] { return lives; };
    cs->hooks.showCorrectDialog = [&] { ++correct; };
    cs->hooks.ShowRefillOnly6HourDialog = [&] { ++sixHour; };
    GS before = gs->gameState;
    cs->onLevelTapped(0, 0, 0);
    EXPECT_FALSE(cs->startPromptShown());
    EXPECT_TRUE(dialogs->active);
    // The tapped level is remembered here while the dialogs are up; -1 means that none is waiting.
    EXPECT_EQ(cs->continueToIndex, 0);
    EXPECT_EQ(correct, 1);
    engine->steps(30);
    EXPECT_EQ(gs->gameState, GS::overlaid);
    // The dialogs refill and go on to the level, without the start prompt.
    lives = 5;
    // Hiding with true must keep the waiting level, because the next call deals it: index 0 gives
    // seed 1000. Only then does continueToIndex go back to -1.
    cs->HideOutOfLivesMenu(true);
    cs->continueToGameAfterShowingMenu();
    EXPECT_FALSE(dialogs->active);
    EXPECT_EQ(cs->continueToIndex, -1);
    EXPECT_FALSE(cs->startPromptShown());
    EXPECT_EQ(gs->seed, 1000);
    EXPECT_EQ(gs->gameState, GS::playing);
    (void)before;
    // The heart button opens the six-hour refill, unless lives are unlimited.
    cs->showCalendarControl(true, true);
    cs->ShowOutOfLivesMenuWithHearts();
    EXPECT_EQ(sixHour, 1);
    cs->HideOutOfLivesMenu(false);
    // With unlimited lives the heart button does nothing, so the count stays at 1.
    cs->hooks.hasUnlimitedLives = [] { return true; };
    cs->ShowOutOfLivesMenuWithHearts();
    EXPECT_EQ(sixHour, 1);
}

// A level played through the table: its win reaches the map's record.
TEST_F(FlowTest, WinningALevelPutsACrownOnTheMapAndInTheFile) {
    cs->onLevelTapped(0, 0, 0);
    cs->playGameFromStartGamePrompt();
    engine->steps(120);
    // The move count is set before the foundations are filled, because the win is judged by it
    // when the engine next steps. 120 moves are few enough for gold.
    gs->moves = 120;
    fillFoundations(*gs);
    engine->steps(2);
    EXPECT_EQ(cs->goldWord(0), 1u);
    EXPECT_EQ(calendarFile::Load(engine->files).flags[0], 1u);
    EXPECT_EQ(cs->crownsText->text->text, "1 of 3 gold crowns");
}

TEST_F(FlowTest, SkipsWithGems) {
    int gems = 17;
    std::vector<calendarScript::SkipItem> bought;
    int buyMore = 0;
    // The test's own prices: 9 gems for a silver skip, 18 for a gold one and 4 for anything else.
    auto price = [&](calendarScript::SkipItem i) { return i == calendarScript::SkipItem::SilverSkip ? 9 : i == calendarScript::SkipItem::GoldSkip ? 18 : 4; };
    cs->hooks.CanAffordItem = [&](calendarScript::SkipItem i) { return gems >= price(i); };
    cs->hooks.BuyItemIfAffordable = [&](calendarScript::SkipItem i) {
        gems -= price(i);
        bought.push_back(i);
        return true;
    };
    cs->hooks.ShowBuyMoreGemsDialog = [&](bool) { ++buyMore; };
    setBits(0, 0, 0b1); // level 1 holds silver
    cs->onLevelTapped(0, 0, 0);
    cs->playGameFromStartGamePrompt();
    engine->steps(60);
    // The skip prompts are ignored while the map is up.
    cs->showCalendarControl(true, true);
    cs->showSkipVideoPrompt();
    EXPECT_FALSE(cs->skipPromptShown());
    cs->hideCalendarControl();
    // The table is put back into play by hand, so the prompt opens from the playing state, to
    // which the refused purchase below has to return.
    gs->gameState = GS::playing;

    cs->showSkipVideoPrompt();
    ASSERT_TRUE(cs->skipPromptShown());
    EXPECT_EQ(gs->gameState, GS::overlaid);
    EXPECT_TRUE(gs->isBlocked()); // the table waits while the prompt is up
    cs->UseGemsToSkip_Gold(); // 17 < 18
    EXPECT_FALSE(cs->skipPromptShown());
    EXPECT_EQ(buyMore, 1);
    EXPECT_TRUE(sent("show_buy_more_gems", "purpose", "cant_afford_gold_skip"));
    EXPECT_FALSE(gs->rewardWithCrownUnlock);
    EXPECT_EQ(gems, 17);
    EXPECT_EQ(gs->gameState, GS::playing);

    gems = 40;
    cs->showSkipVideoPrompt();
    cs->UseGemsToSkip_Gold();
    EXPECT_EQ(gems, 22);
    // Paying only raises this flag. The crown is recorded during the engine steps that follow,
    // which also clear the flag again.
    EXPECT_TRUE(gs->rewardWithCrownUnlock);
    EXPECT_EQ(text(cs->rewardedVideoPlayButtonText), "SKIP LEVEL");
    engine->steps(3);
    // A gold skip on a silver level adds the gold bit; the map comes back.
    EXPECT_EQ(cs->goldWord(0), 1u);
    EXPECT_EQ(cs->silverWord(0), 1u);
    EXPECT_FALSE(gs->rewardWithCrownUnlock);
    EXPECT_TRUE(cs->isShown());
    EXPECT_TRUE(sent("skip_game", "seed", "1000"));
}

TEST_F(FlowTest, SilverSkipWithSeventeenGems) {
    int gems = 17;
    // 17 gems cover the 9 of a silver skip but not the 18 of a gold one, so asking for the wrong
    // item would buy nothing and leave 17, not 8.
    cs->hooks.CanAffordItem = [&](calendarScript::SkipItem i) { return gems >= (i == calendarScript::SkipItem::SilverSkip ? 9 : 18); };
    cs->hooks.BuyItemIfAffordable = [&](calendarScript::SkipItem) {
        gems -= 9;
        return true;
    };
    cs->onLevelTapped(0, 0, 0);
    cs->playGameFromStartGamePrompt();
    cs->showSkipVideoPrompt();
    cs->UseGemsToSkip_Silver();
    EXPECT_EQ(gems, 8);
    engine->steps(3);
    EXPECT_EQ(cs->goldWord(0), 0u);
    EXPECT_EQ(cs->silverWord(0), 1u);
}

TEST_F(FlowTest, WeeklyChallengeSkipByGemsOrVideo) {
    int gems = 3;
    bool videoReady = true;
    int videos = 0;
    cs->hooks.CanAffordItem = [&](calendarScript::SkipItem) { return gems >= 4; };
    cs->hooks.BuyItemIfAffordable = [&](calendarScript::SkipItem) {
        gems -= 4;
        return true;
    };
    cs->hooks.CanShowSkipChallengeRewardedAd = [&] { return videoReady; };
    cs->hooks.ShowSkipChallengeRewardedAd = [&] { ++videos; };
    // Three gems are one short of the price of 4, so the gem skip must end in the offer to buy
    // more.
    cs->prepareGameOfSelectedIndex(0, 1, true);
    cs->playGameFromStartGamePrompt();
    engine->steps(10);
    cs->SkipChallenge();
    ASSERT_TRUE(cs->challengeSkipPromptShown());
    EXPECT_TRUE(cs->videoSkipButton->active);
    EXPECT_TRUE(sent("dialog_skip_level_challenge"));
    cs->UseGemsToSkip_Challenge();
    EXPECT_TRUE(sent("show_buy_more_gems", "purpose", "cant_afford_challenge_skip"));
    EXPECT_FALSE(gs->rewardWithCrownUnlock);
    videoReady = false;
    // The video button is set each time the prompt opens, so the hook's new answer shows only
    // after this second call.
    cs->SkipChallenge();
    EXPECT_FALSE(cs->videoSkipButton->active);
    cs->ShowVideoToSkipChallenge();
    EXPECT_EQ(videos, 1);
    EXPECT_FALSE(cs->challengeSkipPromptShown());
    EXPECT_FALSE(gs->rewardWithCrownUnlock); // until the video pays out
    // Takes the place of the video's payout. The flag goes up here, and the steps below turn it
    // into a win.
    cs->CompleteChallengeSkip();
    EXPECT_TRUE(gs->rewardWithCrownUnlock);
    EXPECT_FALSE(gs->shouldUseGoldSkip);
    gs->gameState = GS::playing;
    engine->steps(3);
    EXPECT_EQ(cs->lastWinMoves, 10000);
    EXPECT_TRUE(cs->lastWinWeekly);
    // A weekly win is reported with 10000 moves but must not touch the crowns of the map, so all
    // 100 words stay zero.
    EXPECT_EQ(cs->calendarData.flags, std::vector<uint64_t>(100, 0));
}

TEST_F(FlowTest, LastLevelWithTooFewGoldAsksToReplaySilver) {
    setBits(0, 0b0011, 0b0100);
    cs->currentLevelIndex = 3;
    // 400 moves earn only silver. All four levels are then done with two gold crowns of the three
    // needed, so the message asks for 3 - 2 = 1 replay.
    cs->onDidWinChallenge(400, false);
    cs->showCalendarFromWinScreen(false);
    EXPECT_EQ(cs->lastInfoTitle, "Still locked");
    EXPECT_EQ(cs->lastInfoText,
              "Replay and defeat <color=#f7ce46>1</color> silver crowns in this velmark to earn enough golden crowns to advance");
    EXPECT_EQ(cs->currentVelmarkIndex, 0);
}

TEST_F(FlowTest, ConqueringAVelmarkCelebratesAndSlidesToTheNext) {
    setBits(0, 0b0111, 0);
    cs->currentLevelIndex = 3;
    cs->onDidWinChallenge(200, false);
    cs->showCalendarFromWinScreen(false);
    EXPECT_TRUE(cs->disableInput);
    engine->steps(6);
    EXPECT_EQ(cs->currentVelmarkIndex, 0);
    // isSwitchingMonths is also false before the slide begins, so the index has to be checked as
    // well, or the wait could end too early.
    ASSERT_TRUE(engine->stepUntil([&] { return !cs->isSwitchingMonths && cs->currentVelmarkIndex == 1; }, 200));
    EXPECT_EQ(cs->monthHeader->text->text, "Cumbria");
    EXPECT_EQ(cs->lastInfoTitle, "Congratulations");
    EXPECT_EQ(cs->lastInfoText, "Conquer 8 of the 11 levels in this velmark in 295 moves or less to be victorious!");
    EXPECT_FALSE(cs->disableInput);
    EXPECT_EQ(cs->deltaX, 0);
    EXPECT_EQ(cs->mainCastleImage->image->texture, "Textures/VelmarkGraphics/Castles/FullColor/castle_2_on");
}

TEST_F(FlowTest, MessagesWhenMovingOnToALockedVelmark) {
    // Velmark 2 still needs gold: moving to velmark 3 says how many.
    setBits(0, 0b1111, 0);
    // One gold and ten silver crowns complete all eleven levels, but eight must be gold: 8 - 1 = 7
    // are missing.
    setBits(1, 0b1, 0x7FE);
    cs->currentVelmarkIndex = 1;
    cs->ReStart();
    cs->onMonthNext(false);
    engine->stepUntil([&] { return !cs->isSwitchingMonths; }, 200);
    EXPECT_EQ(cs->currentVelmarkIndex, 2);
    EXPECT_EQ(cs->lastInfoTitle, "Locked");
    EXPECT_EQ(cs->lastInfoText, "You need to earn <color=#f7ce46>7</color> more gold crowns in the previous velmark to unlock this velmark");
    EXPECT_EQ(cs->mainCastleImage->image->texture, "Textures/VelmarkGraphics/Castles/GrayedOut/castle_3_off");
    // Enough gold but a level left open on velmark 2.
    cs->lastInfoTitle.clear();
    // Levels 2 to 11 hold gold, ten crowns where eight are enough, and level 1 stays open, so this
    // time the message is about the unfinished level.
    setBits(1, 0x7FE, 0);
    cs->onMonthPrevForced();
    engine->stepUntil([&] { return !cs->isSwitchingMonths; }, 200);
    EXPECT_EQ(cs->currentVelmarkIndex, 1);
    cs->onMonthNext(false);
    engine->stepUntil([&] { return !cs->isSwitchingMonths; }, 200);
    EXPECT_EQ(cs->lastInfoTitle, "Locked");
    EXPECT_EQ(cs->lastInfoText, "You still have one or more levels to complete on the previous velmark. \n\nComplete all levels to continue.");
}

TEST_F(FlowTest, NextGameDealsTheNextLevelOrReturnsToTheMap) {
    cs->onLevelTapped(0, 0, 0);
    cs->playGameFromStartGamePrompt();
    cs->onDidWinChallenge(100, false);
    // Level 1 has just been won, so the next deal is number 1, seed 1001, without a stop at the
    // map.
    cs->playNextLevel();
    EXPECT_EQ(gs->seed, 1001);
    EXPECT_EQ(cs->currentLevelIndex, 1);
    EXPECT_EQ(gs->gameState, GS::playing);
    EXPECT_FALSE(cs->isShown());
    // Out of lives: the map with the lives dialogs instead.
    int lives = 0;
    cs->hooks.numberOfLivesLeft = [&] { return lives; };
    cs->onDidWinChallenge(100, false);
    cs->playNextLevel();
    EXPECT_TRUE(cs->isShown());
    EXPECT_EQ(cs->continueToIndex, 2);
    // The seed is still that of level 2, which shows that nothing new was dealt while level 3
    // waits in continueToIndex.
    EXPECT_EQ(gs->seed, 1001);
    // Nothing left to play on this velmark: the map.
    lives = 5;
    cs->HideOutOfLivesMenu(false);
    cs->hideCalendarControl();
    // Gold on all four levels leaves no next level here, although lives are back at 5.
    setBits(0, 0b1111, 0);
    cs->playNextLevel();
    EXPECT_TRUE(cs->isShown());
    EXPECT_EQ(gs->seed, 1001);
}

TEST_F(FlowTest, LeavingALevelFromTheRetryMenuShowsTheMap) {
    cs->onLevelTapped(0, 0, 0);
    cs->playGameFromStartGamePrompt();
    engine->steps(60);
    ASSERT_FALSE(cs->isShown());
    gs->exitGameFromRetryMenuButtonSelected(); // no move made: free
    EXPECT_TRUE(cs->isShown());
    EXPECT_TRUE(cs->calendarControl->active);
    EXPECT_EQ(gs->gameState, GS::overlaid);
    EXPECT_EQ(cs->monthHeader->text->text, "Northumberland");
    // The current level is open again.
    engine->steps(30);
    cs->onLevelTapped(0, 0, 0);
    EXPECT_TRUE(cs->startPromptShown());
}
