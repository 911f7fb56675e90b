/*
 * Makes moves on hand-laid or dealt tables, takes them back and checks that cards, faces, score
 * and move count end up right. A test lays piles, moves by tap or drag, calls gs->undo() and lets
 * the cards settle before it compares the piles. Each move leaves a record in the list UndoMove
 * keeps, and an undo uses up the newest one while adding an item of its own to the saved game. The
 * hooks on the controller decide whether an undo is allowed and whether it costs anything.
 */
#include "moves_fixture.h"
#include "platform/log.h"

using plat::Vec3;

using UndoTest = MovesTest;

TEST_F(UndoTest, TableauToFoundationComesBackFaceDownUnderIt) {
    play();
    clearTable();
    // Ace to five of hearts must already lie there, or the tapped 6h would have no foundation to
    // go to.
    fill(1, 'h', 5);
    put(&T(2), "(Qc) 6h");
    lay();
    gs->score = 50;
    tap(card("6h"));
    ASSERT_EQ(card("6h")->pile, &F(1));
    EXPECT_TRUE(card("Qc")->frontVisible);
    EXPECT_EQ(gs->score, 65);
    gs->undo();
    settle();
    EXPECT_EQ(names(T(2)), "(Qc) 6h");
    EXPECT_EQ(names(F(1)), "Ah 2h 3h 4h 5h");
    EXPECT_EQ(gs->score, 50);
    // It glided back to the place it had left.
    EXPECT_EQ(card("6h")->position().y, T(2).position().y - 8);
    EXPECT_TRUE(gs->hasUndo);
    EXPECT_TRUE(heldNothing());
}

TEST_F(UndoTest, FoundationToTableauGivesTheFifteenBack) {
    play();
    struct Case {
        int before, after, undone;
    };
    // Clamped at 0 by the move, the undo still returns the full 15.
    const Case cases[] = {{100, 85, 100}, {10, 0, 15}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        clearTable();
        // The foundation holds Ad and 2d, so its top card can go on the black three.
        fill(0, 'd', 2);
        put(&T(4), "3s");
        lay();
        gs->score = c.before;
        drag(card("2d"), dropOn(T(4)));
        ASSERT_EQ(card("2d")->pile, &T(4));
        // From 100 the move leaves 85 and the undo gives 100 again. From 10 it stops at 0, and the
        // undo's 15 leaves the player 5 points up.
        EXPECT_EQ(gs->score, c.after);
        gs->undo();
        settle();
        EXPECT_EQ(card("2d")->pile, &F(0));
        EXPECT_EQ(gs->score, c.undone);
    }
}

TEST_F(UndoTest, DrawOfThreeGoesBackInOrder) {
    play();
    gs->cardsToDraw = 3;
    // A first draw puts three cards on the waste, so the undo of the second has to return just the
    // upper three and leave these lying.
    tapStock();
    std::vector<Card*> stock = gs->deckPile->cards;
    std::string waste = names(*gs->wastePile);
    tapStock();
    ASSERT_EQ(gs->wastePile->count(), 6);
    gs->undo();
    settle();
    // Card pointers are compared in order, so the same cards in another order would fail.
    EXPECT_EQ(gs->deckPile->cards, stock);
    for (Card* c : gs->deckPile->cards) EXPECT_FALSE(c->frontVisible);
    EXPECT_EQ(names(*gs->wastePile), waste);
    // The returned cards lie on the stock again.
    EXPECT_EQ(gs->deckPile->lastCard()->position().x, gs->deckPile->position().x);
    EXPECT_EQ(SaveRestore::tappedCard, nullptr);
    // A draw names no card, so the item holds the undo bit alone and nCardsTurned tells how many
    // cards went back.
    EXPECT_EQ(gs->saveRestore->items.back().card, 0x8000);
    EXPECT_EQ(gs->saveRestore->items.back().nCardsTurned, 3);
}

// Every undo counts a move except for moves that counted none.
TEST_F(UndoTest, MoveCounting) {
    play();
    struct Case {
        const char* name;
        std::function<void()> setup;
        std::function<void()> move;
        int afterMove, afterUndo;
    };
    const Case cases[] = {
        {"a tableau move", [&] { put(&T(0), "Ts"); put(&T(5), "9h"); },
         [&] { drag(card("9h"), dropOn(T(0))); }, 1, 2},
        {"a foundation move", [&] { put(&T(0), "Ad"); },
         [&] { tap(card("Ad")); }, 1, 2},
        {"a draw", [] {}, [&] { tapStock(); }, 1, 2},
        {"a recycle", [&] {
             // Turns the whole stock over onto the waste; only with the stock empty does the tap
             // recycle instead of drawing.
             while (Card* k = gs->deckPile->getCard()) {
                 k->setVisible(true);
                 gs->wastePile->addCard(k);
             }
         },
         [&] { tapStock(); }, 1, 2},
        {"an ace between foundations", [&] { fill(1, 'c', 1); },
         [&] { drag(card("Ac"), F(2).position()); }, 0, 0},
        {"a lone king between empty columns", [&] { put(&T(3), "Kh"); },
         [&] { drag(card("Kh"), T(5).position()); }, 0, 0},
        {"a king leaving face-down cards", [&] { put(&T(3), "(2s) Kh"); },
         [&] { drag(card("Kh"), T(5).position()); }, 1, 2},
        // Both piles hold two cards after the undo: still an ordinary undo.
        {"a tableau move between piles of equal size", [&] { put(&T(1), "(4d) Ts"); put(&T(2), "(5d) (6d) 9h"); },
         [&] { drag(card("9h"), dropOn(T(1))); }, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The expected counts are absolute, so every case has to begin with moves at 0.
        layCase(c.setup);
        c.move();
        ASSERT_EQ(gs->moves, c.afterMove);
        int records = UndoMove::undoCount();
        gs->undo();
        // Moves that count nothing, such as the lone king's, still leave a record, so the undo
        // removes one in every case.
        EXPECT_EQ(UndoMove::undoCount(), records - 1);
        // Checked before settling: the count changes within undo() itself, not when the cards come
        // to rest.
        EXPECT_EQ(gs->moves, c.afterUndo);
        settle();
        EXPECT_TRUE(gs->tableIsConsistent());
        EXPECT_TRUE(heldNothing());
    }
}

TEST_F(UndoTest, AnEmptyListChangesNothing) {
    play();
    UndoMove::reset();
    int spent = 0;
    // The allowance says yes, so an unspent undo below can only be due to the empty list.
    gs->hooks.canUseUndo = [] { return true; };
    gs->hooks.useUndo = [&] { ++spent; };
    std::string before = names(*gs->deckPile) + names(T(6));
    gs->undo();
    EXPECT_EQ(spent, 0);
    EXPECT_EQ(gs->moves, 0);
    EXPECT_EQ(gs->score, 0);
    EXPECT_FALSE(gs->hasUndo);
    EXPECT_EQ(names(*gs->deckPile) + names(T(6)), before);
    EXPECT_FALSE(UndoMove::undoMove());
    // An undo that did nothing must not be saved either, or the saved game would hold an undo with
    // no move before it.
    EXPECT_TRUE(gs->saveRestore->items.empty());
}

TEST_F(UndoTest, AllowanceBranches) {
    play();
    struct Case {
        const char* name;
        bool hooked, dailyUnlock, unlimited, left;
        bool undone, spent, event;
        const char* log;
        bool refreshed;
    };
    const Case cases[] = {
        {"allowance left", true, false, false, true, true, true, false, "undo move happened", true},
        {"allowance used up", true, false, false, false, false, false, false, "show buy more undos dialog", true},
        {"unlocked by the daily reward", true, true, false, false, true, false, true, "undo move happened", false},
        {"unlimited period", true, false, true, false, true, false, true, "undo move happened", false},
        {"no allowance attached yet: free", false, false, false, false, true, false, false, "undo move happened", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Gives each case a fresh draw to take back.
        tapStock();
        int spent = 0, refreshed = 0;
        if (c.hooked) {
            gs->hooks.hasUnlockedUndos = [&] { return c.dailyUnlock; };
            gs->hooks.hasUnlimitedHintsUndos = [&] { return c.unlimited; };
            gs->hooks.canUseUndo = [&] { return c.left; };
            gs->hooks.useUndo = [&] { ++spent; };
            // The button text is refreshed when the allowance is asked, whether it grants or
            // refuses; the daily unlock and the unlimited period skip it.
            gs->hooks.updateTextForHintUndoButton = [&] { ++refreshed; };
        } else {
            // Hooks set by the earlier cases have to go, or their answers would still decide this
            // one.
            gs->hooks.hasUnlockedUndos = nullptr;
            gs->hooks.hasUnlimitedHintsUndos = nullptr;
            gs->hooks.canUseUndo = nullptr;
            gs->hooks.useUndo = nullptr;
            gs->hooks.updateTextForHintUndoButton = nullptr;
        }
        // The event recorder keeps counting across cases, so only the difference belongs to this
        // undo.
        int events_ = events.count("use_undo_unlimited");
        int records = UndoMove::undoCount();
        // The capture spans just this undo, so a message from an earlier case cannot satisfy the
        // check.
        plat::Log::startCapture();
        gs->undo();
        bool logged = plat::Log::contains(c.log);
        plat::Log::stopCapture();
        EXPECT_TRUE(logged);
        EXPECT_EQ(UndoMove::undoCount(), c.undone ? records - 1 : records);
        EXPECT_EQ(spent, c.spent ? 1 : 0);
        EXPECT_EQ(events.count("use_undo_unlimited") - events_, c.event ? 1 : 0);
        EXPECT_EQ(refreshed, c.refreshed ? 1 : 0);
        if (!c.undone) gs->hooks.canUseUndo = nullptr, gs->undo(); // keep the table as it was for the next case
        settle();
    }
}

TEST_F(UndoTest, IgnoredUnderADialogOrTheMap) {
    play();
    tapStock();
    int records = UndoMove::undoCount();
    gs->gameState = GameScript::GameState::overlaid;
    gs->undo();
    EXPECT_EQ(UndoMove::undoCount(), records);
    gs->gameState = GameScript::GameState::playing;
    // The state is playing again, so the shown map alone has to stop this undo.
    cs->shown = true;
    plat::Log::startCapture();
    gs->undo();
    EXPECT_TRUE(plat::Log::contains("not going to use undo cal"));
    plat::Log::stopCapture();
    EXPECT_EQ(UndoMove::undoCount(), records);
    cs->shown = false;
    // With both obstacles gone the same record is still there to undo.
    gs->undo();
    EXPECT_EQ(UndoMove::undoCount(), records - 1);
}

// The undo is a saved move of its own, written at once: card, source pile
// and the undo bit; the next release records its own move cleanly.
TEST_F(UndoTest, TheUndoIsSaved) {
    play();
    clearTable();
    put(&T(0), "Ts");
    put(&T(5), "9h");
    put(&T(6), "Jd");
    lay();
    auto& items = gs->saveRestore->items;
    // Emptied so that index 0 is the drag below and index 1 its undo.
    items.clear();
    drag(card("9h"), dropOn(T(0)));
    gs->undo();
    ASSERT_EQ(items.size(), 2u);
    // For 9h the suit number is 1 and the rank 9, which makes 0x8059 with the undo bit.
    EXPECT_EQ(items[1].card, 0x8000 | 0x40 | (1 << 4) | 9);
    // Columns are numbered from 4 in the saved game, so column 5 is pile 9.
    EXPECT_EQ(items[1].pile, 5 + 4);
    EXPECT_EQ(items[1].nCardsTurned, 0);
    settle();
    drag(card("Ts"), dropOn(T(6)));
    ASSERT_EQ(items.size(), 3u);
    // Here the value is 0x6A: without the bit 0x8000, the drag is saved as an ordinary move.
    EXPECT_EQ(items[2].card, 0x40 | (2 << 4) | 10);
    EXPECT_EQ(items[2].pile, 6 + 4);
    // The recycle's undo carries 255.
    clearTable();
    while (Card* k = gs->deckPile->getCard()) {
        k->setVisible(true);
        gs->wastePile->addCard(k);
    }
    lay();
    tapStock();
    gs->undo();
    EXPECT_EQ(items.back().card, 0x8000);
    EXPECT_EQ(items.back().nCardsTurned, 255);
}

TEST_F(UndoTest, UndoingEverythingRestoresTheDeal) {
    play(7);
    gs->cardsToDraw = 3; // recycles are free: no clamp to undo through
    std::string dealt;
    for (Pile* p : gs->allPiles()) dealt += names(*p) + "|";
    int played = 0;
    // Taps and draws of every kind, until some moves have been made.
    for (int round = 0; round < 40; ++round) {
        for (auto& t : gs->tablePile)
            if (Card* top = t->lastCard()) tap(top);
        if (Card* w = gs->wastePile->lastCard()) tap(w);
        tapStock();
        played = UndoMove::undoCount();
    }
    // The stock is tapped once a round, 40 times in all, so more than 40 records means that card
    // taps made moves too.
    ASSERT_GT(played, 40);
    // Undo is ignored in other states, and the loop below would then never run out of records.
    ASSERT_EQ(gs->gameState, GameScript::GameState::playing);
    while (UndoMove::undoCount() > 0) gs->undo();
    settle();
    std::string now;
    for (Pile* p : gs->allPiles()) now += names(*p) + "|";
    // The names put face-down cards in brackets, so this compares faces as well as order.
    EXPECT_EQ(now, dealt);
    EXPECT_EQ(gs->score, 0);
    EXPECT_TRUE(gs->tableIsConsistent());
}
