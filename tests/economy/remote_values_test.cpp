/*
 * Checks when fetched operator values take effect in the economy. Some apply with the fetch, the
 * shop's prices after a refresh, and a new refill period only once the lives are full.
 */
#include "remote_fixture.h"

// Operator values from the remote settings reach the economy's readers.
using RemoteValuesTest = RemoteEconomyTest;

TEST_F(RemoteValuesTest, PricesAndAllowanceSizesFollowTheFetch) {
    operatorSets(R"({"gems_cost_lives": 12, "max_num_hints": 7, "num_gems_to_refill_hints": 6, "num_gems_to_refill_undo_hints_INF": 50})");
    // Writing the file changes nothing by itself; the price moves from 3 to 6 only after the
    // fetch.
    EXPECT_EQ(economy->hintsUndos->priceOfHint, 3);
    fetch();
    EXPECT_EQ(economy->hintsUndos->numHints, 7);
    EXPECT_EQ(economy->hintsUndos->priceOfHint, 6);
    // The file has no price for undos, so the default of 4 stays.
    EXPECT_EQ(economy->hintsUndos->priceOfUndo, 4);
    economy->inventory->RefreshPrices();
    EXPECT_EQ(InventoryManager::livesPrice, 12);
    EXPECT_EQ(InventoryManager::hintsUndosPrice_inf, 50);
    // At the new price of 12 the starting 24 gems drop to 12.
    EXPECT_TRUE(economy->inventory->BuyItemIfAffordable(InventoryManager::PurchaseItem::FillLives));
    EXPECT_EQ(economy->inventory->NumGemsAvailable(), 12);
    // The refill gives the new size.
    economy->hintsUndos->RefillHints(false);
    EXPECT_EQ(economy->hintsUndos->GetNumHintsLeft(), 7);
}

TEST_F(RemoteValuesTest, ANewRefillPeriodWaitsUntilTheLivesAreFull) {
    operatorSets(R"({"life_refill_timer_amount_v2": 20})");
    economy->lives->useLife();
    fetch();
    EXPECT_EQ(economy->lives->numMinutes, 30);
    EXPECT_EQ(settings().getInt("num_refill_mins"), 30);
    // A later start with full lives takes it.
    economy->lives->RefillLives();
    // Stands for a later start: the world is rebuilt, while the stored values and the operator's
    // file remain.
    makeWorld();
    EXPECT_EQ(economy->lives->numMinutes, 30); // until that run's fetch
    fetch();
    EXPECT_EQ(economy->lives->numMinutes, 20);
    economy->lives->useLife();
    // The countdown of a newly used life shows that the new period is used and not just stored.
    EXPECT_EQ(economy->lives->getTimeRemainingAsString(), "20:00");
}
