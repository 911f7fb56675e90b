/*
 * Plays whole trips between the level map and a level on a headless engine, with lives, gems and
 * dialogs taking part. The fixture builds the world, puts the economy on the table script and the
 * map, then starts both. A test acts through the map or a dialog, steps frames so that fades and
 * state changes finish, and checks lives, dialog visibility and the game state. The last two tests
 * cover the place of the lives box and the map's fade.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "economy/economy.h"
#include "economy/economy_ui.h"
#include "map/calendar_script.h"
#include "platform/headless/headless_engine.h"
#include "prefs/secure_player_prefs.h"
#include "table/game_script.h"
#include "ui_layout.h"
#include "world_test.h"

using GS = GameScript::GameState;

// The level map and the economy wired together as the program does it.
class MapLivesTest : public WorldTest {
protected:
    MapLivesTest() : WorldTest("sol_econ_map_") {}
    // The order follows the dependencies: analytics is set on the table before the economy is
    // built on it, the map is attached before it loads its data, and the piles and winning games
    // exist before initGame. Both Start calls come last, and 30 frames let the opening settle
    // before a test acts.
    void SetUp() override {
        WorldTest::SetUp();
        openWorld(false);
        gs->analytics = &events;
        economy = std::make_unique<Economy>(*gs);
        economy->attachMap(*cs);
        cs->initializeData();
        gs->createPiles();
        std::string list;
        // Writes 200 lines, from 1000,0,10 to 1199,0,10, so the table can load its winning games
        // from a string.
        for (int i = 0; i < 200; ++i) list += std::to_string(1000 + i) + ",0,10\n";
        gs->loadWinningGamesFrom(list);
        gs->initGame();
        economy->Start();
        cs->Start();
        engine->steps(30);
    }
    // The economy was built on the table object, so it is released before the base closes the
    // world under it.
    void closeWorld() override {
        economy.reset();
        WorldTest::closeWorld();
    }
    // A full set is three lives here, so three uses reach zero. A failing ASSERT ends only this
    // helper; the calling test goes on.
    void noLivesLeft() {
        for (int i = 0; i < 3; ++i) economy->lives->useLife();
        ASSERT_EQ(economy->lives->numberOfLivesLeft, 0);
    }
    LivesFlowDialogs& dialogs() { return *economy->livesFlowDialogs; }

    std::unique_ptr<Economy> economy;
    plat::RecordingAnalytics events;
};

TEST_F(MapLivesTest, ALevelChosenWithNoLivesOpensOutOfLivesAndARefillGoesIn) {
    ASSERT_TRUE(cs->isShown());
    noLivesLeft();
    cs->prepareGameOfSelectedIndex(0, 0, false);
    engine->steps(30);
    ASSERT_TRUE(dialogs().isShown());
    EXPECT_TRUE(econ::shown(dialogs().outOfLivesDialog.root));
    // The choice of a level is diverted to the dialog, so the start prompt must not open as well.
    EXPECT_FALSE(cs->startPromptShown());
    EXPECT_EQ(gs->gameState, GS::overlaid);
    EXPECT_FALSE(econ::shown(dialogs().outOfLivesDialog.exitToMapButton));
    dialogs().outOfLivesDialog.purchaseButton->button->click();
    engine->steps(60);
    EXPECT_FALSE(dialogs().isShown());
    // The refill gives all three lives and entering the level takes none, so the count is still 3
    // once play begins.
    EXPECT_EQ(economy->lives->numberOfLivesLeft, 3);
    EXPECT_EQ(economy->inventory->NumGemsAvailable(), 15);
    EXPECT_FALSE(cs->isShown());
    EXPECT_EQ(gs->gameState, GS::playing);
}

TEST_F(MapLivesTest, AVideoGoesStraightIntoTheLevelWithoutALife) {
    // Set before the dialog opens, so the free life button is there when it appears.
    dialogs().hooks.isAddLifeVideoReady = [] { return true; };
    noLivesLeft();
    cs->prepareGameOfSelectedIndex(0, 0, false);
    engine->steps(30);
    ASSERT_TRUE(econ::shown(dialogs().outOfLivesDialog.rewardFreeLifeButton));
    // Reports a watched video directly; no video runs here. The player enters the level while the
    // count stays at 0, so the reward is this one entry and not a stored life.
    dialogs().WatchedRewardedVideoSuccess();
    engine->steps(60);
    EXPECT_FALSE(dialogs().isShown());
    EXPECT_FALSE(cs->isShown());
    EXPECT_EQ(economy->lives->numberOfLivesLeft, 0);
    EXPECT_EQ(gs->gameState, GS::playing);
}

TEST_F(MapLivesTest, TheHeartsOnTheMapOfferARefillOnlyAndCloseBackToTheMap) {
    // Leaves 2 of 3 lives, so there is something to refill.
    economy->lives->useLife();
    // Closing gives the map back the state it had.
    GS before = gs->gameState;
    cs->ShowOutOfLivesMenuWithHearts();
    engine->steps(30);
    ASSERT_TRUE(dialogs().isShown());
    EXPECT_EQ(dialogs().outOfLivesDialog.headingLabel->text->text, "REFILL LIVES");
    // No level was chosen, so the dialog must not carry on into one when it is done.
    EXPECT_FALSE(dialogs().outOfLivesDialog.shouldContinue);
    dialogs().outOfLivesDialog.Exit();
    engine->steps(30);
    EXPECT_FALSE(dialogs().isShown());
    EXPECT_TRUE(cs->isShown());
    EXPECT_EQ(gs->gameState, before);
}

TEST_F(MapLivesTest, LeavingALevelWithMovesReturnsToTheMapForALife) {
    cs->prepareGameOfSelectedIndex(0, 0, false);
    ASSERT_TRUE(cs->startPromptShown());
    cs->playGameFromStartGamePrompt();
    engine->steps(60);
    // The tap below is meant for the table, so the map has to be gone first.
    ASSERT_FALSE(cs->isShown());
    engine->tapWorld(gs->deckPile->position());
    engine->steps(30);
    // Drawing from the deck counts as a move, and this path needs one: leaving then goes through
    // the use life dialog.
    ASSERT_TRUE(gs->saveRestore && gs->saveRestore->HasMadeMoves());
    gs->exitGameFromRetryMenuButtonSelected();
    engine->steps(30);
    ASSERT_TRUE(econ::shown(dialogs().useLifeDialog.root));
    dialogs().useLifeDialog.UseLife();
    engine->steps(60);
    EXPECT_TRUE(cs->isShown());
    // Starting the level took no life. It goes when the dialog's UseLife confirms the exit, from 3
    // to 2.
    EXPECT_EQ(economy->lives->numberOfLivesLeft, 2);
    EXPECT_FALSE(dialogs().isShown());
}

// Over the map the lives box stays at the top right, across from the gems,
// drawn above the map and clear of the map's buttons and texts at every
// screen size; a tap on it offers the refill over the map.
TEST_F(MapLivesTest, TheLivesBoxStaysAtTheTopRightOverTheMap) {
    ASSERT_TRUE(cs->isShown());
    auto& k = economy->counters;
    ASSERT_NE(k.livesLabel, nullptr);
    // The label's parent is the box itself, the object that also carries the button clicked at the
    // end.
    plat::SceneObject* box = k.livesLabel->parent();
    plat::SceneObject* gems = k.gemsLabel->parent();
    for (auto size : uitest::screenSizes()) {
        SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h));
        engine->setScreenSize(size.w, size.h);
        engine->steps(2);
        ASSERT_TRUE(box->activeInHierarchy());
        EXPECT_EQ(k.livesLabel->text->text, "\u2665 3");
        plat::Rect r = uitest::pixelRect(*engine, *box);
        plat::Vec2 c = uitest::centre(r);
        EXPECT_TRUE(uitest::inside(r, {0, 0, float(size.w), float(size.h)}));
        // Pixel rows count down from the top. On a screen of 1080 by 1920 the centre has to lie
        // right of 540 and above 480.
        EXPECT_GT(c.x, size.w / 2.0f);
        EXPECT_LT(c.y, size.h / 4.0f);
        EXPECT_TRUE(uitest::inside(uitest::textRect(*engine, *k.livesLabel), r));
        EXPECT_FALSE(uitest::overlap(r, uitest::pixelRect(*engine, *gems)));
        // An image drawn over the box would be found here instead of it, so this checks the
        // drawing order.
        EXPECT_EQ(uitest::topmostImageAt(*engine, engine->scene, c), box);
        engine->scene.forEach([&](plat::SceneObject& o) {
            if (!uitest::isWithin(&o, cs->calendarControl) || !o.activeInHierarchy()) return;
            for (auto* a = o.parent(); a; a = a->parent())
                if (a->button) return; // a button's own label goes with it
            // Buttons are measured by their whole area and free texts by their drawn text. An
            // object with neither gets a default Rect, so plain pictures of the map may lie under
            // the box.
            plat::Rect other = o.button ? uitest::pixelRect(*engine, o) : o.text ? uitest::textRect(*engine, o) : plat::Rect{};
            EXPECT_FALSE(uitest::overlap(r, other)) << o.path();
        });
    }
    economy->lives->useLife();
    engine->steps(2);
    // rfind with position 0 matches only at the very start, so this tests the beginning of the
    // text and leaves free what follows the two spaces.
    EXPECT_EQ(k.livesLabel->text->text.rfind("\u2665 2  ", 0), 0u) << k.livesLabel->text->text;
    box->button->click();
    engine->steps(30);
    ASSERT_TRUE(dialogs().isShown());
    EXPECT_EQ(dialogs().outOfLivesDialog.headingLabel->text->text, "REFILL LIVES");
    EXPECT_TRUE(cs->isShown());
}

// Whatever opens and closes over the map, in whatever order and however
// quickly, the map's fade ends where the screen says: its path not drawn
// while a view covers it, drawn in full once the last one is gone.
TEST_F(MapLivesTest, TheMapsFadeEndsRightAfterAnyOpenAndClose) {
    auto& daily = *economy->dailyRewardDialog;
    auto& shop = *economy->buyMoreGems;
    // One action of a sequence and the frames run after it. The lambdas capture by reference, so a
    // step can be copied into several cases and still act on the same dialogs.
    struct Step {
        std::function<void()> act;
        int frames;          // run after it
        bool covered = true; // the map is covered (or hidden) then
    };
    Step prompt{[&] { cs->showStartGamePrompt(0, 0); }, 20};
    Step closePrompt{[&] { cs->closeStartGamePrompt(true); }, 20};
    Step gems{[&] { shop.ShowBuyMoreGemsDialogFromCalendar(); }, 20};
    Step closeGems{[&] { shop.Exit(); }, 20};
    Step lives{[&] { cs->ShowOutOfLivesMenuWithHearts(); }, 1};
    Step closeLives{[&] { dialogs().outOfLivesDialog.Exit(); }, 1};
    // Takes the step by value, so shortening it for one case leaves the shared step as it was.
    auto quick = [](Step s, int frames) {
        s.frames = frames;
        return s;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // Each sequence ends with the map uncovered, as the closing check needs. In the case a frame
    // apart, a step runs 1 frame plus the one the marker check adds, so the shop opens two frames
    // after the lives dialog and must keep the map covered alone once that one closes.
    const std::vector<Case> cases{
        {"the daily dialog closed before its fade ends",
         {{[&] { daily.showDailyCrownRewardDialog(); }, 2}, {[&] { daily.NoThanksJustClose(); }, 0}}},
        {"the shop closed while its fade runs", {quick(gems, 3), closeGems}},
        {"prompt and shop, the prompt closed first", {prompt, gems, closePrompt, closeGems}},
        {"prompt and shop, the shop closed first", {prompt, gems, closeGems, closePrompt}},
        {"lives dialog and shop a frame apart, lives closed first", {lives, quick(gems, 1), closeLives, quick(closeGems, 1)}},
        {"the map hidden under a faded prompt and shown again",
         {prompt, {[&] { cs->closeStartGamePrompt(false); }, 1, false}, {[&] { cs->hideCalendarControl(); }, 5},
          {[&] { cs->showCalendarControl(true, true); }, 0}}},
    };
    // The opacity of the path's markers this frame (the largest; markers
    // above the view fade out on their own), or none when not drawn.
    auto markers = [&]() -> std::optional<float> {
        // Stepping here makes the entries belong to a new frame. The optional tells no marker
        // drawn from one drawn at opacity 0; value_or only gives the maximum a start.
        engine->step();
        std::optional<float> most;
        for (auto& x : engine->recordingGui().entries())
            if (x.kind == "button") most = std::max(most.value_or(0.0f), x.color.a);
        return most;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (size_t i = 0; i < c.steps.size(); ++i) {
            c.steps[i].act();
            engine->steps(c.steps[i].frames);
            // The last step uncovers the map and is judged after the 60 frames below. Steps marked
            // as not covered are passed over, as the map may be partway through its fade.
            if (i + 1 < c.steps.size() && c.steps[i].covered) {
                EXPECT_FALSE(markers()) << "after step " << i;
            }
        }
        engine->steps(60);
        ASSERT_TRUE(cs->isShown());
        // Checks the stored opacity here and the drawn one next, since the value could be 1 while
        // no marker is drawn.
        EXPECT_FLOAT_EQ(gs->calendarAlpha, 1);
        EXPECT_EQ(markers(), std::optional<float>(1.0f));
        // The cases share one world, so the state is put back to the map's before the next one
        // starts.
        gs->gameState = GS::gameSelect;
    }
}
