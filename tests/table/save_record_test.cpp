/*
 * Checks how the static tapped fields of SaveRestore, which hold one pending action, become an
 * item of the saved game when add() runs. The first test fills them by hand for each case and
 * compares the resulting item, then relies on add() having cleared them before the next case. The
 * second raises inPlayback and expects draws and add() to leave the list empty until the flag
 * drops.
 */
#include "moves_fixture.h"

using SaveRecordTest = MovesTest;

// What one pending record turns into.
TEST_F(SaveRecordTest, PendingRecordToItem) {
    play();
    struct Case {
        const char* name;
        std::function<void()> fill;
        // When false, the expected values after it are not compared.
        bool recorded;
        uint16_t card;
        uint8_t turned, pile;
    };
    // A card is packed as 0x40, plus the suit shifted left by 4, plus the rank: the queen of
    // hearts gives 0x40 + 0x10 + 12 = 0x5C. 0x8000 marks an undo. Foundation 3 is pile 3, column 2
    // is pile 6, the waste is 11 and 255 means no pile. A turned count of -1 is stored in its byte
    // as 255.
    const Case cases[] = {
        {"a card move", [&] { SaveRestore::tappedCard = card("Qh"); SaveRestore::tappedPile = gs->tablePile[2].get(); }, true,
         0x40 | (1 << 4) | 12, 0, 6},
        {"a move to a foundation", [&] { SaveRestore::tappedCard = card("As"); SaveRestore::tappedPile = gs->suitPile[3].get(); }, true,
         0x40 | (2 << 4) | 1, 0, 3},
        {"an undo of a card move", [&] {
             SaveRestore::tappedCard = card("Td");
             SaveRestore::tappedPile = gs->wastePile.get();
             SaveRestore::tappedIsUndo = true;
         }, true, 0x8000 | 0x40 | 10, 0, 11},
        {"an undo of a draw", [&] { SaveRestore::tappedIsUndo = true; SaveRestore::tappedNCardsTurned = 3; }, true, 0x8000, 3, 255},
        {"an undo of a recycle", [&] { SaveRestore::tappedIsUndo = true; SaveRestore::tappedNCardsTurned = -1; }, true, 0x8000, 255, 255},
        {"a draw", [&] { SaveRestore::tappedPile = gs->wastePile.get(); SaveRestore::tappedNCardsTurned = 1; }, true, 0, 1, 11},
        {"a draw released over the stock's card", [&] {
             SaveRestore::tappedCard = card("7c");
             SaveRestore::tappedPile = gs->wastePile.get();
             SaveRestore::tappedNCardsTurned = 3;
         }, true, 0x40 | (3 << 4) | 7, 3, 11},
        {"a recycle", [&] { SaveRestore::tappedNCardsTurned = -1; }, true, 0, 255, 255},
        {"a stock pile is no destination", [&] {
             SaveRestore::tappedCard = card("2c");
             SaveRestore::tappedPile = gs->deckPile.get();
         }, true, 0x40 | (3 << 4) | 2, 0, 255},
        {"a released card that moved nothing", [&] { SaveRestore::tappedCard = card("9s"); }, false, 0, 0, 0},
        {"nothing at all", [] {}, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto& items = gs->saveRestore->items;
        items.clear();
        c.fill();
        // Set in every case, so the last two also show that a score and a time alone make no item.
        SaveRestore::tappedScore = 345;
        SaveRestore::tappedTime = 12.5f;
        gs->saveRestore->add();
        // Asserted, because reading items[0] needs the item to exist.
        ASSERT_EQ(items.size(), c.recorded ? 1u : 0u);
        if (c.recorded) {
            EXPECT_EQ(items[0].card, c.card);
            EXPECT_EQ(items[0].nCardsTurned, c.turned);
            EXPECT_EQ(items[0].pile, c.pile);
            EXPECT_EQ(items[0].score, 345);
            EXPECT_EQ(items[0].time, 12.5f);
        }
        // Either way the pending record is clear again.
        EXPECT_EQ(SaveRestore::tappedCard, nullptr);
        EXPECT_EQ(SaveRestore::tappedPile, nullptr);
        EXPECT_FALSE(SaveRestore::tappedIsUndo);
        EXPECT_EQ(SaveRestore::tappedNCardsTurned, 0);
        EXPECT_EQ(SaveRestore::tappedScore, 0);
    }
}

TEST_F(SaveRecordTest, AReplayRecordsNothing) {
    play();
    auto& items = gs->saveRestore->items;
    items.clear();
    gs->saveRestore->inPlayback = true;
    gs->drawCard(1);
    SaveRestore::tappedCard = card("Qh");
    SaveRestore::tappedPile = gs->tablePile[0].get();
    gs->saveRestore->add();
    EXPECT_TRUE(items.empty());
    gs->saveRestore->inPlayback = false;
    // Keeps the queen set above out of the item that the next draw records.
    SaveRestore::clearTapped();
    gs->drawCard(1);
    EXPECT_EQ(items.size(), 1u);
}
