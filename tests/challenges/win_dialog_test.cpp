/*
 * Brings the table into its won state, steps a frame so that it shows the win dialog, and then
 * checks headings, prompts, animation and buttons. The hooks write into the fixture's fields, so a
 * test sees which way a button led and in what order. Closing through the dialog resets its
 * animation at once, whereas a panel hidden by the table is noticed on the next frame. The last
 * test plays short games to their end instead of setting the won state by hand.
 */
#include "challenges/win_dialog.h"

#include "table_fixture.h"

using plat::Vec3;

class WinDialogTest : public TableWorld {
protected:
    void SetUp() override {
        TableWorld::SetUp();
        dialog = std::make_unique<WinDialog>(*gs);
        dialog->hooks.numGemsAvailable = [this] { return gems; };
        dialog->hooks.showCalendarFromWinScreen = [this](bool skip) { toMap.push_back(skip); };
        dialog->hooks.playNextGame = [this] { ++nextGames; };
        // This hook and the next append to one string, so the order of the two calls can be
        // checked as well as the fact of them.
        dialog->hooks.showDailyChallengeAndCalendarFromWinScreen = [this] { order += "map;"; };
        dialog->hooks.showDailyWeeklyChallengeDialog = [this](bool win) { order += win ? "dialog(win);" : "dialog;"; };
    }
    void TearDown() override {
        dialog.reset();
        TableWorld::TearDown();
    }
    // The table's gamewon state shows the dialog on the next frame.
    void showWin(int moves, int score, float seconds, bool challenge) {
        wonGame(moves, score, seconds, challenge);
        engine->step();
        ASSERT_TRUE(dialog->panel->active);
    }
    std::string text(plat::SceneObject* o) { return o->text->text; }
    Vec3 starPos(int i) { return dialog->stars[static_cast<size_t>(i)]->position; }

    std::unique_ptr<WinDialog> dialog;
    int gems = 0;
    std::vector<bool> toMap;
    int nextGames = 0;
    std::string order;
};

TEST_F(WinDialogTest, AGoldLevelWinWithEnoughGemsPromptsTheShare) {
    gems = 25;
    // The map names the crown when it records the win.
    dialog->SetWinText(false, false);
    dialog->ShowIncentiveType(false);
    showWin(87, 1234, 125, false);
    EXPECT_EQ(text(dialog->winText), "GOLD WIN");
    EXPECT_TRUE(dialog->shareToFacebookPrompt->active);
    EXPECT_FALSE(dialog->rewardProgressPrompt->active);
    EXPECT_EQ(analytics.count("win_showing_share_fb_PU"), 1);
    EXPECT_EQ(text(dialog->scoreText), "1234");
    EXPECT_EQ(text(dialog->timeText), GameScript::timeString(125));
    EXPECT_EQ(text(dialog->movesText), "87");
    EXPECT_EQ(text(dialog->gameTypeText), "DRAW 1");
    EXPECT_EQ(text(dialog->gemsAvailable_1), "25 GEMS");
    EXPECT_EQ(engine->audioLog().count("applause"), 1);
}

TEST_F(WinDialogTest, AChallengeWinWithFewGemsShowsNoPrompt) {
    gems = 19;
    dialog->SetWinText(false, true);
    dialog->ShowIncentiveType(true);
    showWin(120, 900, 300, true);
    EXPECT_EQ(text(dialog->winText), "YOU WIN");
    EXPECT_FALSE(dialog->shareToFacebookPrompt->active);
    EXPECT_FALSE(dialog->rewardProgressPrompt->active);
    // Added together, so a single zero rules out both prompts.
    EXPECT_EQ(analytics.count("win_showing_reward_progress_PU") + analytics.count("win_showing_share_fb_PU"), 0);
    // At 20 gems a challenge win leads to the rewards progress.
    dialog->deactivateWinDialog();
    // The number of gems is asked for at each call, so the new value counts at once: 19 gave no
    // prompt, 20 does.
    gems = 20;
    dialog->ShowIncentiveType(true);
    EXPECT_TRUE(dialog->rewardProgressPrompt->active);
    EXPECT_EQ(analytics.count("win_showing_reward_progress_PU"), 1);
}

TEST_F(WinDialogTest, WithoutAReportFromTheMapTheHeadingFollowsTheMovesTarget) {
    struct Case { int target; int moves; bool challenge; const char* heading; };
    // Meeting the target exactly is still gold, and one move more is silver. A challenge ignores
    // the target even at 500 moves, and a target of 0 gives gold at 90 moves.
    const Case cases[] = {
        {160, 160, false, "GOLD WIN"}, {160, 161, false, "SILVER WIN"}, {160, 500, true, "YOU WIN"}, {0, 90, false, "GOLD WIN"}};
    for (const Case& c : cases) {
        cs->movesToWinGold = c.target;
        showWin(c.moves, 100, 60, c.challenge);
        EXPECT_EQ(text(dialog->winText), c.heading) << c.target << " " << c.moves;
        dialog->deactivateWinDialog();
    }
}

TEST_F(WinDialogTest, TheChallengeGemLabelSumsTheThreeDailyAmounts) {
    EXPECT_EQ(dialog->GemAmountForDailyChallenge(), "14 COINS");
    dialog->hooks.remoteInt = [](const std::string& k) { return k == "num_gems_daily_3b" ? 20 : 1; };
    // One of the three amounts is 20 and the other two are 1 each, which makes 22.
    EXPECT_EQ(dialog->GemAmountForDailyChallenge(), "22 COINS");
}

TEST_F(WinDialogTest, TheAnimationStartsTheFrameAfterShowingAndRestartsAtEachOpening) {
    showWin(80, 500, 90, false);
    // The frame that showed the panel has not animated yet.
    EXPECT_FALSE(dialog->animating());
    // The beams start at zero size, so they cannot flash at full size before the animation begins.
    EXPECT_EQ(dialog->beams->scale.x, 0);
    engine->step();
    EXPECT_TRUE(dialog->animating());
    EXPECT_EQ(dialog->badge->scale.x, 0);
    engine->steps(40); // 0.67 s in
    EXPECT_EQ(dialog->beams->image->color.a, 1);
    EXPECT_GT(dialog->beams->scale.x, 0);
    EXPECT_LT(dialog->beams->scale.x, 75);
    EXPECT_GT(dialog->badge->scale.x, 0.2f);
    // By now every star has left the start position, so none is still waiting its turn.
    for (int i = 0; i < WinDialog::kStarCount; ++i) EXPECT_NE(starPos(i), WinDialog::kStarStart) << i;
    // A star lands on its target before its loop starts over.
    engine->stepUntil([&] { return starPos(0).y > 570; }, 200);
    EXPECT_NEAR(starPos(0).x, -464, 12);

    dialog->deactivateWinDialog();
    gs->gameState = GameScript::GameState::playing; // the map took over
    EXPECT_FALSE(dialog->animating());
    EXPECT_EQ(dialog->beams->scale, (Vec3{0, 0, 1}));
    // Two frames have to pass before the next animation, which the reopening below counts out.
    EXPECT_EQ(dialog->needAnimate, 2);
    engine->steps(5);
    // Beams and badge are reset on closing, but the stars stay where they were; they return to the
    // start when the animation begins again.
    Vec3 frozen = starPos(3);
    engine->steps(5);
    EXPECT_EQ(starPos(3), frozen); // the stars stopped with it

    // Shown again: two frames later it starts over from the start positions.
    showWin(80, 500, 90, false);
    engine->step();
    // showWin used the first frame, and this second one still only counts down; the animation
    // begins with the third.
    EXPECT_FALSE(dialog->animating());
    engine->step();
    ASSERT_TRUE(dialog->animating());
    for (int i = 0; i < WinDialog::kStarCount; ++i) EXPECT_EQ(starPos(i), WinDialog::kStarStart) << i;
    EXPECT_EQ(dialog->badge->scale.x, 0);
}

TEST_F(WinDialogTest, APanelHiddenByTheTableStopsItsAnimation) {
    showWin(80, 500, 90, false);
    engine->steps(3);
    ASSERT_TRUE(dialog->animating());
    gs->resetGame(1, true); // a new deal hides the panel directly
    // The table hides the panel without telling the dialog, which finds out in its own update, so
    // one frame has to pass before the check.
    engine->step();
    EXPECT_FALSE(dialog->animating());
    EXPECT_EQ(dialog->needAnimate, 2);
}

TEST_F(WinDialogTest, TheButtonsLeadBackToTheMapOrOnToTheNextGame) {
    showWin(80, 500, 90, false);
    dialog->continueButton->button->click();
    EXPECT_FALSE(dialog->panel->active);
    ASSERT_EQ(toMap.size(), 1u);
    // False means the plain map, without going on to the rewards progress.
    EXPECT_FALSE(toMap[0]);

    gs->gameState = GameScript::GameState::playing;
    showWin(80, 500, 90, false);
    dialog->nextGameButton->button->click();
    EXPECT_FALSE(dialog->panel->active);
    EXPECT_EQ(nextGames, 1);

    gs->gameState = GameScript::GameState::playing;
    // Above the limit for a challenge win, so showing the dialog brings up the prompt clicked
    // below.
    gems = 30;
    showWin(80, 500, 90, true);
    ASSERT_TRUE(dialog->rewardProgressPrompt->active);
    dialog->rewardProgressPrompt->button->click();
    ASSERT_EQ(toMap.size(), 2u);
    EXPECT_TRUE(toMap[1]); // straight to the rewards progress
    EXPECT_TRUE(gs->hasMovedOnDontShowAppRate);
    EXPECT_EQ(analytics.count("launch_progress_view_from_win"), 1);

    // Cleared so that the check at the end proves the daily challenge button sets it too.
    gs->hasMovedOnDontShowAppRate = false;
    gs->gameState = GameScript::GameState::playing;
    showWin(80, 500, 90, false);
    dialog->dailyChallengeButton->button->click();
    EXPECT_FALSE(dialog->panel->active);
    // The map comes first and the challenge dialog opens over it, without being told of a win.
    EXPECT_EQ(order, "map;dialog;");
    EXPECT_EQ(gs->calendarGameState, GameScript::GameState::gameSelect);
    EXPECT_TRUE(gs->hasMovedOnDontShowAppRate);
    EXPECT_EQ(analytics.count("launch_challenge_from_win_screen"), 1);
    EXPECT_EQ(text(dialog->gemsLabelForDailyChallenge), "14 COINS");
}

// Games won at once show what was played: a deal that needed one last move,
// one finished by automatic completion, and the developer's instant win
// (nothing played, its moves counted as 100).
TEST_F(WinDialogTest, GamesWonAtOnceShowTheirOwnTimeMovesAndScore) {
    auto card = [&](const std::string& n) {
        static const std::string ranks = "A23456789TJQK", suits = "dhsc";
        // The list is ordered by suit in the order d, h, s, c and from ace to king within a suit:
        // Kc is 3 * 13 + 12 = 51.
        return gs->cardList[suits.find(n[1]) * 13 + ranks.find(n[0])];
    };
    auto put = [&](Pile* p, const std::string& n) {
        Card* c = card(n);
        // Taken out of its old pile first, so that no card lies in two piles at once.
        if (c->pile) c->pile->removeCard(c);
        c->setVisible(true);
        p->addCard(c);
    };
    // Every card up but the clubs from `from` on, which lie on the tableau.
    auto layAllBut = [&](int from) {
        // Everything goes face down into the deck before the layout, so the result does not depend
        // on what was dealt or on the case before.
        for (Pile* p : gs->allPiles()) p->Clear();
        for (Card* c : gs->cardList) {
            c->setVisible(false);
            gs->deckPile->addCard(c);
        }
        static const std::string ranks = "A23456789TJQK";
        const char suits[] = "dhsc";
        for (int j = 0; j < 4; ++j)
            for (int r = 0; r < (j == 3 ? from : 13); ++r) put(gs->suitPile[static_cast<size_t>(j)].get(), std::string{ranks[static_cast<size_t>(r)], suits[j]});
        // The king goes to the first column and each lower club one further: from 12 leaves only
        // the king, from 11 puts the queen in the second column.
        for (int r = from; r < 13; ++r) put(gs->tablePile[static_cast<size_t>(12 - r)].get(), std::string{ranks[static_cast<size_t>(r)], 'c'});
        gs->updateCards(true);
        // The table checks its position on a frame; after this one the offer of automatic
        // completion is up.
        engine->step();
    };
    struct Case {
        const char* name;
        std::function<void()> play;
        std::string time;
    };
    const Case cases[] = {
        {"one move left, by hand", [&] {
             layAllBut(12);
             ASSERT_TRUE(gs->autoCompleteDialog->active);
             // Declining the offer leaves the last move to the player, so the tap on the king is
             // what wins the game.
             gs->autoCompleteDialog->find("ManualButton")->button->click();
             engine->steps(30);
             engine->tapWorld(card("Kc")->position());
         }, "0:00"},
        {"automatic completion", [&] {
             // Set before the layout, so the won game carries a time other than zero; 65.2 seconds
             // are shown as 1:05.
             gs->actualTime = 65.2f;
             layAllBut(11);
             ASSERT_TRUE(gs->autoCompleteDialog->active);
             gs->autoCompleteDialog->find("AutoButton")->button->click();
         }, "1:05"},
        {"developer's instant win", [&] {
             // The Q key wins the game only as a developer's key, so these have to be switched on
             // first.
             gs->debugKeys = true;
             engine->keyPress('Q');
         }, "0:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gs->resetGame(gs->seed, true);
        engine->steps(120); // the deal's cards settle
        c.play();
        // The celebration takes a different time in each case, so this waits for the panel for up
        // to 600 frames instead of a fixed number.
        ASSERT_TRUE(engine->stepUntil([this] { return dialog->panel->active; }, 600));
        EXPECT_TRUE(gs->isGameWon);
        EXPECT_GT(gs->moves, 0);
        EXPECT_EQ(text(dialog->timeText), c.time);
        // Compared with the table's own counters rather than fixed numbers, because each way of
        // winning makes its own moves and score.
        EXPECT_EQ(text(dialog->movesText), std::to_string(gs->moves));
        EXPECT_EQ(text(dialog->scoreText), std::to_string(gs->score));
        dialog->deactivateWinDialog();
        // Leaves the won state before the next deal, so the old win cannot show the dialog again.
        gs->gameState = GameScript::GameState::playing;
    }
}
