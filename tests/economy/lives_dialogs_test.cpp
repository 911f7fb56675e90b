/*
 * Drives the dialogs that ask for a life or sell more of them, from the table and from the map,
 * and checks lives, gems, game state and analytics events afterwards. Over the table, a test deals
 * with play(), makes a move with drawFromStock(), since a restart without moves asks for nothing,
 * and then uses a menu entry of the table. Over the map, it marks the map as shown and calls
 * ShowOutOfLivesMenu itself. Results appear over several frames, so settle() has to run between an
 * action and most of its checks.
 */
#include "economy_fixture.h"

#include "economy/economy_ui.h"
#include "ui_layout.h"

using GS = GameScript::GameState;

// Adds shortcuts to the world EconomyTest builds; the references are looked up at each call, so
// they follow an economy that makeWorld() replaces.
class LivesDialogsTest : public EconomyTest {
protected:
    LivesFlowDialogs& dialogs() { return *economy->livesFlowDialogs; }
    InventoryManager& wallet() { return *economy->inventory; }
    // Clicks only what a player could see, so a hidden button fails here. The assertions leave
    // this helper alone: after a failure the calling test still runs on.
    void click(plat::SceneObject* b) {
        ASSERT_TRUE(b && b->button);
        ASSERT_TRUE(econ::shown(b)) << b->name;
        b->button->click();
    }
    // Counts 60 frames to the second, so the default is 60 steps. Frames are stepped even while an
    // open dialog holds the game's time scale at 0.
    void settle(float seconds = 1) { engine->steps(static_cast<int>(seconds * 60)); }
    // Joins the notation of the tableau cards, pile by pile, as a fingerprint of the deal. The
    // stock is not part of it, so drawing from the stock leaves the text unchanged.
    std::string dealNow() {
        std::string out;
        for (auto& t : gs->tablePile)
            for (Card* c : t->cards) out += c->notation();
        return out;
    }
};

TEST_F(LivesDialogsTest, RestartWithoutMovesIsFreeAndWithMovesAsksForALife) {
    play(2);
    gs->restartGameFromMenuButton();
    settle();
    EXPECT_FALSE(dialogs().isShown());
    EXPECT_EQ(economy->lives->numberOfLivesLeft, 3);

    // Starting the second half from two lives lets the result tell the cases apart: one life spent
    // leaves 1, a double spend would leave 0.
    economy->lives->useLife();
    ASSERT_EQ(economy->lives->numberOfLivesLeft, 2);
    std::string deal = dealNow();
    drawFromStock();
    gs->restartGameFromMenuButton();
    settle();
    ASSERT_TRUE(dialogs().isShown());
    EXPECT_TRUE(econ::shown(dialogs().useLifeDialog.root));
    EXPECT_FALSE(econ::shown(dialogs().outOfLivesDialog.root));
    EXPECT_EQ(gs->gameState, GS::overlaid);
    EXPECT_EQ(engine->clock().timeScale, 0);
    EXPECT_EQ(countOf("show_useLifeDialog"), 1);
    EXPECT_EQ(econ::buttonText(dialogs().useLifeDialog.useLifeButton), "USE LIFE");

    // A second tap while the first is pending spends nothing more.
    click(dialogs().useLifeDialog.useLifeButton);
    // No frame runs between the two clicks, so the dialog is still visible and the helper accepts
    // the second one.
    click(dialogs().useLifeDialog.useLifeButton);
    settle();
    EXPECT_FALSE(dialogs().isShown());
    EXPECT_EQ(economy->lives->numberOfLivesLeft, 1);
    EXPECT_TRUE(sent("use_life", "reason", "new_deal"));
    EXPECT_TRUE(sent("restart_game", "same_game", "1"));
    EXPECT_EQ(gs->gameState, GS::playing);
    EXPECT_EQ(engine->clock().timeScale, 1);
    // The same tableau with zero moves shows that the restart dealt the same game again, not a new
    // one.
    EXPECT_EQ(dealNow(), deal);
    EXPECT_EQ(gs->moves, 0);
}

TEST_F(LivesDialogsTest, CancelSpendsNothing) {
    play();
    drawFromStock();
    gs->restartGameFromMenuButton();
    settle();
    ASSERT_TRUE(dialogs().isShown());
    click(dialogs().useLifeDialog.root->find("ExitButton"));
    settle();
    EXPECT_FALSE(dialogs().isShown());
    EXPECT_EQ(economy->lives->numberOfLivesLeft, 3);
    EXPECT_EQ(gs->gameState, GS::playing);
    // The move made before the dialog is still counted, so cancelling returned to the running game
    // instead of dealing again.
    EXPECT_GT(gs->moves, 0);
}

TEST_F(LivesDialogsTest, LeavingWithMovesCostsALifeAndReturnsToTheMap) {
    play();
    drawFromStock();
    gs->exitGameFromRetryMenuButtonSelected();
    settle();
    ASSERT_TRUE(econ::shown(dialogs().useLifeDialog.root));
    // The restart and the exit share one dialog; only the button's label, and the reason sent with
    // the event, differ.
    EXPECT_EQ(econ::buttonText(dialogs().useLifeDialog.useLifeButton), "EXIT TO MAP");
    click(dialogs().useLifeDialog.useLifeButton);
    settle();
    EXPECT_TRUE(cs->isShown());
    EXPECT_EQ(economy->lives->numberOfLivesLeft, 2);
    EXPECT_TRUE(sent("use_life", "reason", "exit_to_map"));
    EXPECT_EQ(countOf("go_back_to_challenge"), 1);
    // The button is itself again for the next time.
    EXPECT_EQ(econ::buttonText(dialogs().useLifeDialog.useLifeButton), "USE LIFE");
}

TEST_F(LivesDialogsTest, LeavingDuringAnUnlimitedPeriodIsFree) {
    play();
    drawFromStock();
    wallet().UnlockHoursOfLives();
    gs->exitGameFromRetryMenuButtonSelected();
    settle();
    EXPECT_FALSE(dialogs().isShown());
    EXPECT_TRUE(cs->isShown());
    EXPECT_EQ(economy->lives->numberOfLivesLeft, 3);
}

TEST_F(LivesDialogsTest, OutOfLivesOnTheTableBuysARefillAndDealsAgain) {
    play(1);
    for (int i = 0; i < 3; ++i) economy->lives->useLife();
    // Exactly the price of the refill: 9 - 9 leaves 0, so a balance equal to the price must be
    // enough.
    wallet().SetLocalGemToSpecificAmount(9);
    std::string deal = dealNow();
    drawFromStock();
    gs->restartGameFromMenuButton();
    settle();
    auto& o = dialogs().outOfLivesDialog;
    ASSERT_TRUE(econ::shown(o.root));
    EXPECT_EQ(countOf("show_outOfLivesDialog"), 1);
    EXPECT_EQ(o.headingLabel->text->text, "OUT OF LIVES");
    EXPECT_EQ(o.refill_lives_amount_text->text->text, "+3");
    EXPECT_EQ(o.priceText->text->text, "9");
    // rfind with position 0 can match only at the start, which makes this a prefix test; the
    // remaining time after it is left unchecked.
    EXPECT_EQ(o.nextLifeText->text->text.rfind("NEXT LIFE IN: ", 0), 0u);
    EXPECT_TRUE(econ::shown(o.exitToMapButton));
    // No video available: no video button.
    EXPECT_FALSE(econ::shown(o.rewardFreeLifeButton));
    click(o.purchaseButton);
    settle();
    EXPECT_FALSE(dialogs().isShown());
    EXPECT_EQ(economy->lives->numberOfLivesLeft, 3);
    EXPECT_EQ(wallet().NumGemsAvailable(), 0);
    EXPECT_EQ(dealNow(), deal);
    EXPECT_EQ(gs->moves, 0);
}

TEST_F(LivesDialogsTest, OutOfLivesWithoutTheGemsOpensTheGemShop) {
    play();
    for (int i = 0; i < 3; ++i) economy->lives->useLife();
    // One gem short of the refill's price of 9.
    wallet().SetLocalGemToSpecificAmount(8);
    drawFromStock();
    gs->restartGameFromMenuButton();
    settle();
    click(dialogs().outOfLivesDialog.purchaseButton);
    EXPECT_EQ(countOf("use_gems_to_buy_lives_not_enough"), 1);
    // The shop opens with a delay: it is still hidden after these 20 frames and shown once
    // settle() has run 60 more.
    engine->steps(20);
    EXPECT_FALSE(econ::shown(economy->buyMoreGems->root));
    settle();
    EXPECT_TRUE(econ::shown(economy->buyMoreGems->root));
    EXPECT_TRUE(sent("show_buy_more_gems", "purpose", "out_of_lives"));
    EXPECT_EQ(economy->lives->numberOfLivesLeft, 0);
    EXPECT_EQ(wallet().NumGemsAvailable(), 8);
    EXPECT_EQ(economy->buyMoreGems->numGemsAvaialableLabel->text->text, "8 GEMS");
}

TEST_F(LivesDialogsTest, SixHoursOfLivesFromTheDialog) {
    play();
    for (int i = 0; i < 3; ++i) economy->lives->useLife();
    wallet().SetLocalGemToSpecificAmount(100);
    drawFromStock();
    gs->restartGameFromMenuButton();
    settle();
    click(dialogs().outOfLivesDialog.infiniteButton);
    settle();
    EXPECT_TRUE(wallet().HasUnlimitedLives());
    // The unlimited period costs 89 gems: 100 - 89 = 11.
    EXPECT_EQ(wallet().NumGemsAvailable(), 11);
    EXPECT_EQ(countOf("use_gems_to_buy_inf_lives"), 1);
    EXPECT_EQ(economy->lives->numberOfLivesLeft, 3);
    // Now a restart with moves is free.
    drawFromStock();
    gs->restartGameFromMenuButton();
    settle();
    EXPECT_FALSE(dialogs().isShown());
}

TEST_F(LivesDialogsTest, VideoOnTheTableDealsAgainWithoutALife) {
    bool ready = true;
    int shown = 0;
    // The hooks refer to this test's local variables, so nothing may call them once the test body
    // has ended.
    dialogs().hooks.isAddLifeVideoReady = [&] { return ready; };
    dialogs().hooks.showAddLifeVideo = [&] { ++shown; };
    play();
    for (int i = 0; i < 3; ++i) economy->lives->useLife();
    drawFromStock();
    gs->restartGameFromMenuButton();
    settle();
    auto& o = dialogs().outOfLivesDialog;
    ASSERT_TRUE(econ::shown(o.rewardFreeLifeButton));
    click(o.rewardFreeLifeButton);
    EXPECT_EQ(shown, 1);
    // No video plays here; the test reports the successful end itself. The reward is a new deal,
    // not a life, which is why the count stays at 0 below.
    dialogs().WatchedRewardedVideoSuccess();
    settle();
    EXPECT_EQ(gs->gameState, GS::playing);
    EXPECT_FALSE(dialogs().isShown());
    EXPECT_EQ(gs->moves, 0);
    EXPECT_EQ(economy->lives->numberOfLivesLeft, 0);
}

TEST_F(LivesDialogsTest, RefillOnlyVariantFromTheMap) {
    bool ready = true;
    dialogs().hooks.isAddLifeVideoReady = [&] { return ready; };
    play();
    cs->shown = true;
    economy->lives->useLife();
    // True asks for the refill-only form. It hides the video button even though the hook says a
    // video is ready.
    dialogs().ShowOutOfLivesMenu(true);
    settle();
    auto& o = dialogs().outOfLivesDialog;
    ASSERT_TRUE(econ::shown(o.root));
    EXPECT_EQ(o.headingLabel->text->text, "REFILL LIVES");
    EXPECT_FALSE(o.purchaseButton->button->interactable);
    EXPECT_FALSE(econ::shown(o.rewardFreeLifeButton));
    EXPECT_FALSE(econ::shown(o.exitToMapButton));
    EXPECT_EQ(countOf("show_outOfLivesDialog_home"), 1);
    // Two hearts of three lit, and the next life's countdown.
    EXPECT_FALSE(econ::shown(o.hearts.on[0]));
    // Hearts go out from the low index: with two lives left, index 0 is dark while 1 and 2 are
    // lit.
    EXPECT_TRUE(econ::shown(o.hearts.on[1]));
    EXPECT_TRUE(econ::shown(o.hearts.on[2]));
    EXPECT_FALSE(econ::shown(o.hearts.on[3]));
    EXPECT_FALSE(econ::shown(o.hearts.off[4]));
    // One second of frames has passed since the life was used, so a wait of thirty minutes reads
    // 29:59.
    EXPECT_EQ(o.nextLifeText->text->text, "NEXT LIFE IN: 29:59");
}

TEST_F(LivesDialogsTest, ChoosingALevelWithNoLivesAndWatchingAVideoGoesStraightIn) {
    int continued = 0;
    bool hidden = false;
    dialogs().hooks.isAddLifeVideoReady = [] { return true; };
    dialogs().hooks.continueToGameAfterShowingMenu = [&] { ++continued; };
    // Becomes true only if the hook is called with refilled false, so one flag checks both the
    // call and its argument.
    dialogs().hooks.hideOutOfLivesMenu = [&](bool refilled) { hidden = !refilled; };
    play();
    cs->shown = true;
    for (int i = 0; i < 3; ++i) economy->lives->useLife();
    dialogs().ShowOutOfLivesMenu(false);
    settle();
    ASSERT_TRUE(econ::shown(dialogs().outOfLivesDialog.rewardFreeLifeButton));
    dialogs().WatchedRewardedVideoSuccess();
    settle();
    EXPECT_TRUE(hidden);
    EXPECT_EQ(continued, 1);
    EXPECT_EQ(economy->lives->numberOfLivesLeft, 0);
}

// The out-of-lives dialog's closing buttons sit centred under it: CLOSE and
// EXIT TO MAP side by side over the table, CLOSE alone over the map (where
// there is no map to exit to); every button shown keeps inside the panel and
// clear of the others, at every screen size.
TEST_F(LivesDialogsTest, TheClosingButtonsOfOutOfLivesAreCentred) {
    play(1);
    for (int i = 0; i < 3; ++i) economy->lives->useLife();
    // Neither pass gains a life, so the count is still 0 when the second one opens the dialog.
    for (bool onMap : {false, true}) {
        SCOPED_TRACE(onMap ? "over the map" : "over the table");
        cs->shown = onMap;
        if (onMap) {
            dialogs().ShowOutOfLivesMenu(true);
        } else {
            drawFromStock();
            gs->restartGameFromMenuButton();
        }
        settle();
        auto& o = dialogs().outOfLivesDialog;
        ASSERT_TRUE(econ::shown(o.root));
        ASSERT_TRUE(econ::shown(o.exitButton));
        ASSERT_EQ(econ::shown(o.exitToMapButton), !onMap);
        for (auto size : uitest::screenSizes()) {
            SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h));
            engine->setScreenSize(size.w, size.h);
            // The layout needs frames at the new size before its rectangles are measured.
            engine->steps(2);
            plat::Rect panel = uitest::pixelRect(*engine, *o.root);
            std::vector<plat::SceneObject*> shown;
            for (plat::SceneObject* b : {o.purchaseButton, o.infiniteButton, o.rewardFreeLifeButton, o.exitButton, o.exitToMapButton})
                if (econ::shown(b)) shown.push_back(b);
            for (size_t i = 0; i < shown.size(); ++i) {
                plat::Rect r = uitest::pixelRect(*engine, *shown[i]);
                EXPECT_TRUE(uitest::inside(r, panel)) << shown[i]->name;
                // Starting at i + 1 compares each pair once and no button with itself.
                for (size_t j = i + 1; j < shown.size(); ++j)
                    EXPECT_FALSE(uitest::overlap(r, uitest::pixelRect(*engine, *shown[j]))) << shown[i]->name << " and " << shown[j]->name;
            }
            plat::Rect row = uitest::pixelRect(*engine, *o.exitButton);
            if (!onMap) {
                plat::Rect toMap = uitest::pixelRect(*engine, *o.exitToMapButton);
                EXPECT_FLOAT_EQ(toMap.y, row.y);
                // Joins both buttons into one rectangle. With CLOSE at 100 and EXIT TO MAP at 340,
                // each 200 wide, right is 540 and the row runs from 100 with width 440, centred at
                // 320. The right edge must be taken before row.x moves.
                float right = std::max(row.x + row.width, toMap.x + toMap.width);
                row.x = std::min(row.x, toMap.x);
                row.width = right - row.x;
            }
            EXPECT_NEAR(uitest::centre(row).x, uitest::centre(panel).x, 0.5f);
        }
        // Closes the dialog so that the next pass opens it afresh in its other form.
        dialogs().outOfLivesDialog.Exit();
        settle();
    }
}
