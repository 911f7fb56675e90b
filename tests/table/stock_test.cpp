/*
 * Exercises the stock and the waste: drawing, recycling, undo, the waste's fan, the draw mode and
 * the situations in which a draw or recycle is refused. After clearTable all 52 cards are in the
 * stock; a test moves them where it needs them, calls lay, and then taps the stock or calls the
 * control behind it. The checks compare the piles with the score, the move count, the undo record
 * and the saved action, which have to agree about the same move.
 */
#include "moves_fixture.h"
#include "platform/log.h"

using plat::Vec3;

using StockTest = MovesTest;

namespace {
// Compares by distance, for positions that need not match to the last bit.
bool near(Vec3 a, Vec3 b, float eps = 0.01f) { return plat::distance(a, b) < eps; }
} // namespace

TEST_F(StockTest, TappingTheStockDraws) {
    play();
    struct Case {
        int mode;
        int inStock;
        int turned;
    };
    // Draw three with two left turns two; the saved move still asks for three.
    const Case cases[] = {{1, 24, 1}, {3, 24, 3}, {3, 2, 2}, {1, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE("draw " + std::to_string(c.mode) + " from " + std::to_string(c.inStock));
        clearTable();
        // Only the last inStock cards stay in the stock; the rest wait on a foundation-free pile.
        for (int i = 0; i < 52 - c.inStock; ++i) {
            Card* k = gs->deckPile->getTopCard();
            k->setVisible(true);
            // Dealt round the seven columns: with 24 left in the stock, 28 cards go out, four to
            // each column.
            T(static_cast<size_t>(i % 7)).addCard(k);
        }
        lay();
        gs->cardsToDraw = c.mode;
        // Copied before the tap, while the cards are still in the stock. The stock's top is the
        // end of its list.
        std::vector<Card*> top(gs->deckPile->cards.end() - c.turned, gs->deckPile->cards.end());
        gs->moves = 0;
        // Emptied so that the single entry expected below can come from this tap alone.
        gs->saveRestore->items.clear();
        tapStock();
        EXPECT_EQ(gs->wastePile->count(), c.turned);
        EXPECT_EQ(gs->deckPile->count(), c.inStock - c.turned);
        // The stock's top card comes first and ends at the bottom of the turned cards.
        for (int i = 0; i < c.turned; ++i) {
            // The order is reversed: if the stock ends in a, b, c, with c on top, the waste gets
            // c, b, a and a can be played first.
            EXPECT_EQ(gs->wastePile->cards[static_cast<size_t>(i)], top[static_cast<size_t>(c.turned - 1 - i)]);
            EXPECT_TRUE(gs->wastePile->cards[static_cast<size_t>(i)]->frontVisible);
        }
        EXPECT_EQ(gs->moves, 1);
        UndoMove& r = lastRecord();
        // The undo record holds the number really turned and the saved action holds the mode. In
        // the third case that is 2 here and 3 in the saved action.
        EXPECT_EQ(r.nCardsToFlip, c.turned);
        EXPECT_FALSE(r.cards.has_value());
        EXPECT_EQ(r.sourcePile, gs->deckPile.get());
        EXPECT_EQ(r.destinationPile, gs->wastePile.get());
        EXPECT_FALSE(r.nextSourceCardWasVisible);
        ASSERT_EQ(gs->saveRestore->items.size(), 1u);
        EXPECT_EQ(gs->saveRestore->items[0].nCardsTurned, c.mode);
        EXPECT_EQ(gs->saveRestore->items[0].pile, 11);
        EXPECT_TRUE(heldNothing());
    }
}

TEST_F(StockTest, RecycleTurnsTheWasteBackInDrawOrder) {
    play();
    clearTable();
    put(&T(0), "Ks");
    lay();
    gs->cardsToDraw = 3;
    std::vector<Card*> drawn;
    // 51 cards in threes take 17 taps. Each pass appends just the cards that tap added, so drawn
    // lists them in the order they were turned.
    while (gs->deckPile->count() > 0) {
        size_t before = gs->wastePile->cards.size();
        tapStock();
        drawn.insert(drawn.end(), gs->wastePile->cards.begin() + static_cast<long>(before), gs->wastePile->cards.end());
    }
    ASSERT_EQ(drawn.size(), 51u);
    // The draws above have raised the count and filled the saved actions, so both start afresh for
    // the recycle.
    gs->moves = 0;
    gs->score = 70;
    gs->saveRestore->items.clear();
    tapStock();
    EXPECT_EQ(gs->wastePile->count(), 0);
    ASSERT_EQ(gs->deckPile->count(), 51);
    for (Card* c : gs->deckPile->cards) EXPECT_FALSE(c->frontVisible);
    // The next draws bring the cards in the order they first came.
    EXPECT_EQ(gs->deckPile->lastCard(), drawn.front());
    // The card turned last lies at the bottom of the new stock, so it comes last again.
    EXPECT_EQ(gs->deckPile->firstCard(), drawn.back());
    EXPECT_EQ(gs->moves, 1);
    EXPECT_EQ(gs->score, 70); // draw three: free
    UndoMove& r = lastRecord();
    EXPECT_EQ(r.sourcePile, gs->wastePile.get());
    // No destination, no cards and nothing to flip: this combination tells a recycle from a draw,
    // which names the waste as its destination.
    EXPECT_EQ(r.destinationPile, nullptr);
    EXPECT_EQ(r.nCardsToFlip, 0);
    EXPECT_FALSE(r.cards.has_value());
    ASSERT_EQ(gs->saveRestore->items.size(), 1u);
    EXPECT_EQ(gs->saveRestore->items[0].nCardsTurned, 255);
    EXPECT_EQ(gs->saveRestore->items[0].pile, 255);
    tapStock();
    // One draw turns drawn[0], drawn[1] and drawn[2] in that order, which leaves the third on top
    // as in the first round.
    EXPECT_EQ(gs->wastePile->lastCard(), drawn[2]);
}

TEST_F(StockTest, RecycleCostsAHundredInDrawOneAndUndoGivesItBack) {
    play();
    struct Case {
        int mode, before, after, undone;
    };
    // The score stops at zero but undo adds the full hundred: 60 falls to 0 and comes back as 100.
    // From 250 it falls to 150 and returns to 250. Draw three takes nothing and gives nothing
    // back.
    const Case cases[] = {{1, 60, 0, 100}, {1, 250, 150, 250}, {3, 60, 60, 60}};
    for (const Case& c : cases) {
        SCOPED_TRACE("draw " + std::to_string(c.mode) + " at " + std::to_string(c.before));
        clearTable();
        put(gs->wastePile.get(), "2c 7h 9d");
        // an empty stock
        while (Card* k = gs->deckPile->getCard()) {
            k->setVisible(true);
            T(0).addCard(k);
        }
        lay();
        gs->cardsToDraw = c.mode;
        gs->score = c.before;
        // The stock's control and the undo in one go, before the frame loop
        // clamps anything of its own.
        gs->deckPile->turnDeck->doMouseUp();
        EXPECT_EQ(gs->score, c.after);
        // Names run from bottom to top, with face-down cards in brackets. The waste's top card,
        // 9d, goes to the bottom of the stock, so 2c will be drawn first.
        EXPECT_EQ(names(*gs->deckPile), "(9d) (7h) (2c)");
        gs->undo();
        EXPECT_EQ(gs->score, c.undone);
        EXPECT_EQ(names(*gs->wastePile), "2c 7h 9d");
        EXPECT_EQ(gs->deckPile->count(), 0);
        EXPECT_TRUE(gs->tableIsConsistent());
    }
}

TEST_F(StockTest, TheRecycleStartsTheClock) {
    play();
    clearTable();
    while (Card* k = gs->deckPile->getCard()) {
        k->setVisible(true);
        gs->wastePile->addCard(k);
    }
    lay();
    // A time below zero means the clock has not started. Checked first, or the test would prove
    // nothing about the tap.
    ASSERT_LT(gs->actualTime, 0);
    tapStock();
    EXPECT_GE(gs->actualTime, 0);
    EXPECT_EQ(gs->deckPile->count(), 52);
}

// With nothing to turn back a tap on the empty stock costs nothing.
TEST_F(StockTest, AnEmptyStockOverAnEmptyWasteDoesNothing) {
    play();
    clearTable();
    while (Card* k = gs->deckPile->getCard()) {
        k->setVisible(true);
        T(3).addCard(k);
    }
    T(3).cards[0]->setVisible(false); // not all face up: no completion question
    lay();
    // Makes sure the game is in play, so that a tap without effect is due to the empty piles and
    // not to another game state.
    ASSERT_EQ(gs->gameState, GameScript::GameState::playing);
    gs->score = 150;
    gs->moves = 4;
    // Compared with the count before the tap, since the list is not emptied here.
    int records = UndoMove::undoCount();
    gs->saveRestore->items.clear();
    tapStock();
    EXPECT_EQ(gs->score, 150);
    EXPECT_EQ(gs->moves, 4);
    EXPECT_EQ(UndoMove::undoCount(), records);
    EXPECT_TRUE(gs->saveRestore->items.empty());
}

TEST_F(StockTest, NoRecycleWhileACardIsHeld) {
    play();
    clearTable();
    put(&T(2), "Qh");
    while (Card* k = gs->deckPile->getCard()) {
        k->setVisible(true);
        gs->wastePile->addCard(k);
    }
    lay();
    engine->pointerTo(engine->screenOf(card("Qh")->position()));
    engine->pointerDown();
    engine->step();
    // Confirms that the press really picked up the queen; otherwise the refusal below would not be
    // tested.
    ASSERT_EQ(DragCard::dragPile->sourcePile, &T(2));
    int waste = gs->wastePile->count();
    // Called directly because the pointer is busy holding the queen. The other 51 cards are in the
    // waste and the stock is empty, so a recycle would go ahead here but for the held card.
    gs->deckPile->turnDeck->doMouseUp();
    EXPECT_EQ(gs->wastePile->count(), waste);
    EXPECT_EQ(gs->deckPile->count(), 0);
    engine->pointerUp();
    engine->step();
    EXPECT_TRUE(heldNothing());
}

// A card's own release over the empty stock recycles too, with the slide
// sound and without starting the clock.
TEST_F(StockTest, ACardsReleaseOverTheEmptyStockRecycles) {
    play();
    clearTable();
    put(&T(1), "(8d)");
    put(gs->wastePile.get(), "3c 4c");
    while (Card* k = gs->deckPile->getCard()) {
        k->setVisible(true);
        T(5).addCard(k);
    }
    lay();
    gs->cardsToDraw = 1;
    gs->score = 300;
    int slides = engine->audioLog().count("slide");
    DragCard* d = card("8d")->gameobject->getBehaviour<DragCard>();
    // The ray is aimed at the stock's place, so the release of 8d counts as one over the stock
    // although the card itself lies in a column.
    d->vRay = engine->camera.screenPointToRay(engine->screenOf(gs->deckPile->position()));
    d->vRay.origin.z = -10.3f;
    d->doMouseUp();
    EXPECT_EQ(names(*gs->deckPile), "(4c) (3c)");
    // Draw one charges its hundred on this path too: 300 becomes 200.
    EXPECT_EQ(gs->score, 200);
    EXPECT_EQ(gs->moves, 1);
    EXPECT_LT(gs->actualTime, 0);
    EXPECT_EQ(engine->audioLog().count("slide"), slides + 1);
    EXPECT_EQ(SaveRestore::tappedNCardsTurned, -1);
}

TEST_F(StockTest, TheWasteFansItsTopThree) {
    play();
    clearTable();
    put(&T(0), "Ks");
    lay();
    gs->cardsToDraw = 1;
    // Five single draws and one of three make eight cards in the waste, enough to have some below
    // the fan.
    for (int i = 0; i < 5; ++i) tapStock();
    gs->cardsToDraw = 3;
    tapStock();
    settle();
    ASSERT_EQ(gs->wastePile->count(), 8);
    float x = gs->wastePile->position().x;
    for (int i = 0; i < 8; ++i) {
        // The fan is 20 apart and ends at the pile's own x: the last three cards stand at x - 40,
        // x - 20 and x. The five below share x - 40.
        float expected = i < 5 ? x - 40 : x - 40 + 20 * static_cast<float>(i - 5);
        EXPECT_EQ(gs->wastePile->cards[static_cast<size_t>(i)]->position().x, expected) << i;
    }
    // Each card lies in front of the one below it.
    for (int i = 1; i < 8; ++i)
        EXPECT_LT(gs->wastePile->cards[static_cast<size_t>(i)]->position().z, gs->wastePile->cards[static_cast<size_t>(i - 1)]->position().z);
}

TEST_F(StockTest, ReFanGlidesTheWasteAndCanCutGlidesShort) {
    play();
    clearTable();
    put(gs->wastePile.get(), "4h 5h 6h 7h");
    lay();
    float x = gs->wastePile->position().x;
    // Out of place: every card glides to its fan place, the top one in front.
    for (Card* c : gs->wastePile->cards) c->setPosition({0, 0, -5});
    // False lets the cards glide and the null names no card to leave out.
    gs->animateWastePile(false, nullptr);
    for (Card* c : gs->wastePile->cards) EXPECT_TRUE(c->isAnimating);
    // A smaller z is nearer the viewer. During the glide the top card is kept more than 10 in
    // front of its neighbour, well beyond the order of a resting fan.
    EXPECT_LT(card("7h")->position().z, card("6h")->position().z - 10);
    settle();
    EXPECT_EQ(card("4h")->position().x, x - 40);
    EXPECT_EQ(card("5h")->position().x, x - 40);
    EXPECT_EQ(card("6h")->position().x, x - 20);
    EXPECT_EQ(card("7h")->position().x, x);
    // Cut short: a gliding card is put in place at once; the skipped card is left alone.
    card("5h")->animateTo({0, -100, -3}, 1.0f, 0);
    // One frame puts 5h on its way, so the call below has a running glide to break off.
    engine->step();
    card("7h")->setPosition({10, 10, -3});
    gs->animateWastePile(true, card("7h"));
    EXPECT_FALSE(card("5h")->isAnimating);
    EXPECT_EQ(card("5h")->position().x, x - 40);
    // The glide was heading for y = -100, so the pile's own y shows that the card did not simply
    // jump to the glide's end.
    EXPECT_EQ(card("5h")->position().y, gs->wastePile->position().y);
    EXPECT_TRUE(near(card("7h")->position(), {10, 10, -3}));
}

TEST_F(StockTest, ModeChanges) {
    play();
    struct Case {
        const char* name;
        std::function<void()> change;
        int mode;
        int stored;
        bool marked;
    };
    // The stored setting is 1 for draw three and 0 for draw one. All three controls change the
    // mode and the setting, but just the in-game one marks the round as changed. The two screens
    // read their toggle, so it is set before the call.
    const Case cases[] = {
        {"in-game control to three", [&] { gs->setCardsToDraw(3); }, 3, 1, true},
        {"in-game control to one", [&] { gs->setCardsToDraw(1); }, 1, 0, true},
        {"options screen to one", [&] { gs->draw1Toggle->toggle->isOn = true; gs->setCardsToDrawOptionsScreen(); }, 1, 0, false},
        {"options screen to three", [&] { gs->draw1Toggle->toggle->isOn = false; gs->setCardsToDrawOptionsScreen(); }, 3, 1, false},
        {"level start prompt to one", [&] { gs->startGameDraw1Toggle->toggle->isOn = true; gs->setCardsToDrawFromInitGameScreen(); }, 1, 0, false},
        {"level start prompt to three", [&] { gs->startGameDraw1Toggle->toggle->isOn = false; gs->setCardsToDrawFromInitGameScreen(); }, 3, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Setting and mode both start at the opposite value, so a control that wrote nothing would
        // fail. The mark is cleared as well, because an earlier case may have set it.
        engine->settings().setInt("isDraw3", c.stored == 1 ? 0 : 1);
        gs->cardsToDraw = c.mode == 1 ? 3 : 1;
        gs->changedSetCardsToDrawThisRound = false;
        c.change();
        EXPECT_EQ(gs->cardsToDraw, c.mode);
        EXPECT_EQ(engine->settings().getInt("isDraw3"), c.stored);
        EXPECT_EQ(gs->changedSetCardsToDrawThisRound, c.marked);
    }
    // The game on the table draws with the new mode from the next draw; a deal clears the mark.
    gs->setCardsToDraw(3);
    // Taken as a starting point because the cases above do not touch the piles but the waste need
    // not be assumed empty.
    int waste = gs->wastePile->count();
    tapStock();
    EXPECT_EQ(gs->wastePile->count(), waste + 3);
    gs->resetGame(2, true);
    EXPECT_FALSE(gs->changedSetCardsToDrawThisRound);
    // The deal clears the mark but keeps the mode.
    EXPECT_EQ(gs->cardsToDraw, 3);
    // While the guard is up the in-game control is ignored.
    gs->shouldUpdateSetCardsToDraw = false;
    gs->setCardsToDraw(1);
    EXPECT_EQ(gs->cardsToDraw, 3);
    EXPECT_FALSE(gs->changedSetCardsToDrawThisRound);
}

TEST_F(StockTest, NoDrawUnderTheGemShopOrTheMap) {
    play();
    int stock = gs->deckPile->count();
    plat::Log::startCapture();
    gs->setDialogShown(GameScript::BuyGems, true);
    // Calls drawCard itself, so the refusal is shown to lie in the draw and not just in the tap
    // that leads to it.
    gs->drawCard(1);
    gs->setDialogShown(GameScript::BuyGems, false);
    EXPECT_TRUE(plat::Log::contains("cannot draw card"));
    plat::Log::stopCapture();
    cs->shown = true;
    gs->drawCard(1);
    cs->shown = false;
    // One check covers both refused draws: neither the shop nor the map let a card leave the
    // stock.
    EXPECT_EQ(gs->deckPile->count(), stock);
    EXPECT_EQ(gs->moves, 0);
    // The same call succeeds once both are closed, which shows that they caused the refusals and
    // not the state of the table.
    gs->drawCard(1);
    EXPECT_EQ(gs->deckPile->count(), stock - 1);
}
