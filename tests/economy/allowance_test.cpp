/*
 * Checks how hints and undos are counted, refused, refilled and made free. The table asks the
 * allowance before it gives a hint or undoes a move, and the tests compare the remaining counts,
 * the dialogs opened and the analytics sent. Counts live in the settings, so a test can set them
 * directly to reach an edge. A timed period or enough map progress lifts the counting without
 * changing the stored counts.
 */
#include "economy_fixture.h"

#include "table/undo_move.h"

class AllowanceTest : public EconomyTest {
protected:
    HintsAndUndoCountManager& allowance() { return *economy->hintsUndos; }
    void beforeEconomy() override {}
    // The hooks can be set only after the base SetUp, which creates the economy that owns the
    // allowance.
    void SetUp() override {
        EconomyTest::SetUp();
        allowance().hooks.showOutOfHintsDialog = [this] { ++outOfHints; };
        allowance().hooks.showOutOfUndoDialog = [this] { ++outOfUndos; };
    }
    int outOfHints = 0, outOfUndos = 0;
};

TEST_F(AllowanceTest, CountsStartFullAndHintsSpendOneEach) {
    play();
    EXPECT_EQ(allowance().GetNumHintsLeft(), 15);
    EXPECT_EQ(allowance().GetNumUndosLeft(), 15);
    EXPECT_EQ(settings().getInt("hint_key"), 15);
    for (int i = 0; i < 3; ++i) {
        gs->giveHint();
        EXPECT_EQ(gs->hintCount, GameScript::maxHintCount);
        // Without this the hint would still be showing, and the next request in the loop would
        // spend nothing.
        gs->resetHint(); // the pulse is over
    }
    EXPECT_EQ(allowance().GetNumHintsLeft(), 12);
    EXPECT_EQ(countOf("tap_hint_button"), 3);
    // Asking again while a hint still shows spends nothing.
    gs->giveHint();
    gs->giveHint();
    EXPECT_EQ(allowance().GetNumHintsLeft(), 11);
}

TEST_F(AllowanceTest, AnEmptyAllowanceRefusesAndOpensTheDialog) {
    play();
    settings().setInt("hint_key", 0);
    settings().setInt("undo_key", 0);
    gs->giveHint();
    EXPECT_EQ(gs->hintCount, 0);
    EXPECT_EQ(outOfHints, 1);
    EXPECT_EQ(countOf("tap_hint_button_cant_use"), 1);
    EXPECT_EQ(allowance().GetNumHintsLeft(), 0);

    drawFromStock();
    size_t records = UndoMove::undoList.size();
    // There must be a move to undo, so that the refusal below comes from the empty allowance and
    // not from an empty list.
    ASSERT_GT(records, 0u);
    gs->undo();
    EXPECT_EQ(UndoMove::undoList.size(), records);
    EXPECT_EQ(outOfUndos, 1);
    EXPECT_EQ(countOf("tap_undo_button_cant_use"), 1);
}

TEST_F(AllowanceTest, UndoSpendsOnlyWhenAMoveWasUndone) {
    play();
    gs->undo(); // nothing to undo yet
    EXPECT_EQ(allowance().GetNumUndosLeft(), 15);
    drawFromStock();
    gs->undo();
    EXPECT_EQ(allowance().GetNumUndosLeft(), 14);
    EXPECT_EQ(countOf("tap_undo_button"), 1);
}

// A refill sets the count and does not add to it: 2 hints become 5, not 7, and 7 undos even drop
// to 3.
TEST_F(AllowanceTest, RefillsReplaceTheCount) {
    settings().setInt("hint_key", 2);
    settings().setInt("undo_key", 7);
    allowance().RefillHintsFromRewardedVideo(5);
    EXPECT_EQ(allowance().GetNumHintsLeft(), 5);
    EXPECT_EQ(countOf("refill_hints_rewarded"), 1);
    allowance().RefillUndosFromRewardedVideo(3);
    EXPECT_EQ(allowance().GetNumUndosLeft(), 3);

    // Before any remote fetch a hint refill costs 3, an undo refill 5.
    settings().setInt("hint_key", 2);
    allowance().RefillHints(true);
    EXPECT_EQ(allowance().GetNumHintsLeft(), 15);
    // The wallet holds 24 gems at first: 24 - 3 = 21 after the hints, then 21 - 5 = 16 after the
    // undos.
    EXPECT_EQ(economy->inventory->NumGemsAvailable(), 21);
    EXPECT_TRUE(sent("use_gems", "purpose", "refill_hints"));
    allowance().RefillUndos(true);
    EXPECT_EQ(allowance().GetNumUndosLeft(), 15);
    EXPECT_EQ(economy->inventory->NumGemsAvailable(), 16);
    EXPECT_TRUE(sent("use_gems", "purpose", "refill_undos"));
    // After it, the defaults 4 and 4.
    allowance().UpdateDefaults();
    EXPECT_EQ(allowance().priceOfHint, 4);
    EXPECT_EQ(allowance().priceOfUndo, 4);
}

TEST_F(AllowanceTest, SixHourPeriodMakesHintsAndUndosFreeUntilItEnds) {
    play();
    economy->inventory->UnlockHoursOfHintsUndos();
    EXPECT_EQ(economy->inventory->TimeRemainingForInfiniteHintsUndos(), "6:00:00");
    drawFromStock();
    gs->undo();
    gs->giveHint();
    EXPECT_EQ(allowance().GetNumUndosLeft(), 15);
    EXPECT_EQ(allowance().GetNumHintsLeft(), 15);
    EXPECT_EQ(countOf("use_undo_unlimited"), 1);
    EXPECT_EQ(countOf("use_hint_unlimited"), 1);
    // A second purchase during the period leaves its end alone.
    std::string end = SecurePlayerPrefs::GetString("hints_undos_unlimited_key");
    shiftClock(2 * kHour);
    economy->inventory->UnlockHoursOfHintsUndos();
    EXPECT_EQ(SecurePlayerPrefs::GetString("hints_undos_unlimited_key"), end);
    // Two hours and four more reach the end set by the first purchase, and at that moment the
    // period is already over.
    shiftClock(4 * kHour);
    EXPECT_FALSE(economy->inventory->HasUnlimitedHintsUndos());
    // The hint given during the period is still showing and would make the next request free, so
    // it is cleared first.
    gs->resetHint();
    gs->giveHint();
    EXPECT_EQ(allowance().GetNumHintsLeft(), 14);
}

// At 4 completed velmarks only hints are free, so the undo still takes the count from 15 to 14. At
// 10 undos are free too, and the count stays at 14 and is not refilled.
TEST_F(AllowanceTest, ProgressUnlocksHintsAtFourAndUndosAtTen) {
    play();
    completeVelmarks(4);
    gs->giveHint();
    EXPECT_EQ(allowance().GetNumHintsLeft(), 15);
    drawFromStock();
    gs->undo();
    EXPECT_EQ(allowance().GetNumUndosLeft(), 14);
    completeVelmarks(10);
    drawFromStock();
    gs->undo();
    EXPECT_EQ(allowance().GetNumUndosLeft(), 14);
}
