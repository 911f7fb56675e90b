/*
 * Tests the button bar by clicking its scene objects and reading the outcome from the game state,
 * the piles, the stored settings and the recorded GUI. The fixture builds the bar on gs before the
 * game starts. The click helper runs one engine step after each click, because the buttons' usable
 * state follows gameState only as frames run. The stats and rules pages are drawn by gs->OnGUI,
 * which the set-up registers with the engine so that their text can be recorded.
 */
#include "shell/menu_bar.h"

#include "shell_fixture.h"
#include "table/undo_move.h"

using GS = GameScript::GameState;

class MenuBarTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        engine->addGui([this] { gs->OnGUI(); });
        menu = std::make_unique<MenuBar>(*gs);
        start();
    }
    void TearDown() override {
        // The bar was built on *gs, so it goes first, before the base fixture tears down.
        menu.reset();
        ShellTest::TearDown();
    }
    plat::SceneObject* button(const std::string& name) { return engine->scene.find("Canvas/MenuAnchor/PortraitMenu/" + name); }
    // A missing button fails the assertion, but that returns from this helper only; the calling
    // test goes on.
    void click(const std::string& name) {
        auto* b = button(name);
        ASSERT_NE(b, nullptr) << name;
        b->button->click();
        engine->step();
    }
    std::string label(const std::string& name) { return button(name)->find("Text")->text->text; }
    // Thirty frames let the drawn cards reach the waste pile before a test counts them.
    void tapStock() {
        engine->tapWorld(gs->deckPile->position());
        engine->steps(30);
    }
    std::unique_ptr<MenuBar> menu;
};

TEST_F(MenuBarTest, ButtonsSitInThePortraitMenuBar) {
    for (const char* n : {"NewGameButton", "RestartButton", "UndoButton", "HintButton", "DrawModeButton", "StatsButton", "RulesButton"}) {
        auto* b = button(n);
        ASSERT_NE(b, nullptr) << n;
        EXPECT_TRUE(b->button.has_value()) << n;
        EXPECT_GT(b->size.x, 0) << n;
        EXPECT_EQ(b->layer, plat::Layer::UI) << n;
    }
    EXPECT_EQ(label("DrawModeButton"), "Draw 1");
}

TEST_F(MenuBarTest, NewDealsAnotherGame) {
    int before = gs->seed;
    tapStock();
    ASSERT_EQ(gs->wastePile->count(), 1);
    click("NewGameButton");
    EXPECT_NE(gs->seed, before);
    EXPECT_EQ(gs->wastePile->count(), 0);
    // Of 52 cards, 1+2+...+7 = 28 go to the table piles, which leaves 24 in the stock.
    EXPECT_EQ(gs->deckPile->count(), 24);
    EXPECT_EQ(gs->gameState, GS::playing);
}

TEST_F(MenuBarTest, RestartDealsTheSameSeedAgain) {
    int before = gs->seed;
    std::vector<std::string> firstDeal;
    // The last card of each pile serves as a fingerprint of the deal. It would show a different
    // shuffle even if the seed still read the same.
    for (auto& t : gs->tablePile) firstDeal.push_back(t->lastCard()->notation());
    tapStock();
    click("RestartButton");
    EXPECT_EQ(gs->seed, before);
    EXPECT_EQ(gs->wastePile->count(), 0);
    std::vector<std::string> again;
    for (auto& t : gs->tablePile) again.push_back(t->lastCard()->notation());
    EXPECT_EQ(again, firstDeal);
}

TEST_F(MenuBarTest, UndoTakesTheLastMoveBack) {
    tapStock();
    ASSERT_EQ(gs->wastePile->count(), 1);
    click("UndoButton");
    // The click itself ran a single frame; the card needs more to travel back to the stock.
    engine->steps(30);
    EXPECT_EQ(gs->wastePile->count(), 0);
    EXPECT_EQ(gs->deckPile->count(), 24);
}

TEST_F(MenuBarTest, HintCallsTheHintOwner) {
    int hints = 0;
    // Replacing the hook isolates the bar's part: one click must give exactly one call.
    gs->onShowHint = [&] { ++hints; };
    click("HintButton");
    EXPECT_EQ(hints, 1);
}

TEST_F(MenuBarTest, HintShowsAMoveOnTheTable) {
    // Seed 0 has the jack of diamonds onto the queen of clubs.
    click("HintButton");
    engine->steps(5);
    ASSERT_TRUE(gs->hintList.has_value());
    bool jack = false;
    // The jack may stand anywhere in the list, so every card is looked at instead of a fixed
    // position.
    for (Card* c : *gs->hintList) jack = jack || c->notation() == "Jd";
    EXPECT_TRUE(jack);
}

TEST_F(MenuBarTest, DrawModeSwitchesAndIsStored) {
    engine->steps(20); // past the toggles' quiet time after the deal
    click("DrawModeButton");
    EXPECT_EQ(gs->cardsToDraw, 3);
    // The default passed is the opposite of the expected value, here and in the later check for 0,
    // so a key that was never stored fails the test.
    EXPECT_EQ(engine->settings().getInt("isDraw3", 0), 1);
    EXPECT_EQ(label("DrawModeButton"), "Draw 3");
    tapStock();
    EXPECT_EQ(gs->wastePile->count(), 3);
    click("DrawModeButton");
    EXPECT_EQ(gs->cardsToDraw, 1);
    EXPECT_EQ(engine->settings().getInt("isDraw3", 1), 0);
    EXPECT_EQ(label("DrawModeButton"), "Draw 1");
}

TEST_F(MenuBarTest, StatsAndRulesPagesOpenAndCloseBackToTheTable) {
    struct Case { const char* button; GS state; const char* pageText; };
    for (Case c : {Case{"StatsButton", GS::stats, "Done"}, Case{"RulesButton", GS::rules, "Done"}}) {
        SCOPED_TRACE(c.button);
        click(c.button);
        EXPECT_EQ(gs->gameState, c.state);
        // One more frame after the click's own lets OnGUI draw the page in the new state, so that
        // there is text to find.
        engine->step();
        EXPECT_TRUE(engine->recordingGui().hasText(c.pageText));
        // While a page is up the bar does nothing but wait.
        EXPECT_FALSE(button("UndoButton")->button->interactable);
        EXPECT_FALSE(button("StatsButton")->button->interactable);
        engine->recordingGui().press("Done");
        // Two frames leave time for the press to be taken up and for a new recording without the
        // page.
        engine->steps(2);
        EXPECT_EQ(gs->gameState, GS::playing);
        EXPECT_FALSE(engine->recordingGui().hasText("Done"));
    }
}

TEST_F(MenuBarTest, StatsPageShowsBothDrawModes) {
    click("StatsButton");
    engine->step();
    auto labels = engine->recordingGui().texts("label");
    bool d1 = false, d3 = false;
    // Searching inside each label leaves the rest of its wording free.
    for (auto& l : labels) {
        if (l.find("Draw 1") != std::string::npos) d1 = true;
        if (l.find("Draw 3") != std::string::npos) d3 = true;
    }
    EXPECT_TRUE(d1);
    EXPECT_TRUE(d3);
}

TEST_F(MenuBarTest, TableButtonsWorkOnlyWhilePlaying) {
    // The state is set directly, so a step must run before the buttons follow it. NewGameButton
    // stays usable, being the way out of a finished game.
    gs->gameState = GS::gameover;
    engine->step();
    for (const char* n : {"RestartButton", "UndoButton", "HintButton", "DrawModeButton"}) EXPECT_FALSE(button(n)->button->interactable) << n;
    EXPECT_TRUE(button("NewGameButton")->button->interactable);
    int seed = gs->seed;
    button("RestartButton")->button->click(); // refused while not interactable
    EXPECT_EQ(gs->gameState, GS::gameover);
    EXPECT_EQ(gs->seed, seed);
    click("NewGameButton");
    EXPECT_EQ(gs->gameState, GS::playing);
    // The step inside click has already enabled the four buttons again.
    for (const char* n : {"RestartButton", "UndoButton", "HintButton", "DrawModeButton"}) EXPECT_TRUE(button(n)->button->interactable) << n;
}

TEST_F(MenuBarTest, HudTextsGetCaptions) {
    // The captions are objects of their own under the HUD, found by path.
    for (const char* n : {"ScoreTextCaption", "TimeTextCaption", "MovesTextCaption"})
        EXPECT_NE(engine->scene.find(std::string("Canvas/Hud/") + n), nullptr) << n;
    EXPECT_EQ(engine->scene.find("Canvas/Hud/TimeTextCaption")->text->text, "Time");
}
