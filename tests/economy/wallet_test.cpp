#include <functional>
#include <algorithm>

#include "remote_fixture.h"

using Item = InventoryManager::PurchaseItem;

class WalletTest : public EconomyTest {
protected:
    InventoryManager& wallet() { return *economy->inventory; }
};

TEST_F(WalletTest, NewPlayerHas24AndEveryItemCostsItsPrice) {
    struct Case { Item item; int price; const char* purpose; };
    const Case cases[] = {
        {Item::FillLives, 9, "refill_lives"},           {Item::UnlimitedLives, 89, "refill_lives_inf"},
        {Item::UnlimitedHintsUndos, 39, "refill_hints_undos_inf"}, {Item::SilverSkip, 9, "silver_skip"},
        {Item::GoldSkip, 18, "gold_skip"},               {Item::ChallengeSkip, 4, "challenge_skip"},
    };
    EXPECT_EQ(wallet().NumGemsAvailable(), 24);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.purpose);
        wallet().SetLocalGemToSpecificAmount(100);
        events.events.clear();
        EXPECT_TRUE(wallet().BuyItemIfAffordable(c.item));
        EXPECT_EQ(wallet().NumGemsAvailable(), 100 - c.price);
        EXPECT_TRUE(sent("use_gems", "purpose", c.purpose));
        // The social outlet hears of the spend with its price and purpose.
        ASSERT_EQ(countOf("fb_mobile_spent_credits"), 1);
        auto spent = std::find_if(events.events.begin(), events.events.end(),
                                  [](const auto& e) { return e.name == "fb_mobile_spent_credits"; });
        EXPECT_EQ(spent->outlet, "social");
        EXPECT_EQ(spent->valueToSum, std::optional<float>(static_cast<float>(c.price)));
        EXPECT_EQ(spent->params, (std::map<std::string, std::string>{{"fb_content_type", c.purpose}}));

        // One gem short: refused, nothing changes, nothing is sent.
        wallet().SetLocalGemToSpecificAmount(c.price - 1);
        events.events.clear();
        EXPECT_FALSE(wallet().BuyItemIfAffordable(c.item));
        EXPECT_EQ(wallet().NumGemsAvailable(), c.price - 1);
        EXPECT_TRUE(events.events.empty());
    }
}

TEST_F(WalletTest, FillLivesFromTheStartLeaves15) {
    EXPECT_TRUE(wallet().BuyItemIfAffordable(Item::FillLives));
    EXPECT_EQ(wallet().NumGemsAvailable(), 15);
    EXPECT_TRUE(sent("use_gems", "purpose", "refill_lives"));
    // The balance is durable: a new run reads it back.
    makeWorld();
    EXPECT_EQ(economy->inventory->NumGemsAvailable(), 15);
}

TEST_F(WalletTest, ADebitBeyondTheBalanceIsRefused) {
    wallet().SetLocalGemToSpecificAmount(8);
    plat::Log::startCapture();
    wallet().RemoveGems(9);
    EXPECT_TRUE(plat::Log::contains("you can't afford this stuff!"));
    plat::Log::stopCapture();
    EXPECT_EQ(wallet().NumGemsAvailable(), 8);
    // The silver skip costs 9, one more than the balance of 8.
    EXPECT_FALSE(wallet().BuyItemIfAffordable(Item::SilverSkip));
    EXPECT_EQ(wallet().NumGemsAvailable(), 8);
    // Spending exactly the whole balance is allowed and leaves zero.
    wallet().RemoveGems(8);
    EXPECT_EQ(wallet().NumGemsAvailable(), 0);
}

TEST_F(WalletTest, AwardsAndLabelsFollowTheBalance) {
    auto label = engine->scene.create("GemTitle", nullptr, plat::Layer::UI);
    label->text = plat::Text{};
    auto skipCost = engine->scene.create("GoldSkipCost", nullptr, plat::Layer::UI);
    skipCost->text = plat::Text{};
    gs->leftBy.economy.gemTitleLabel = label.get();
    gs->leftBy.map.gemCostForGoldSkipDialog = skipCost.get();
    wallet().AddGemsSyncToServer(75);
    EXPECT_EQ(label->text->text, "99");
    EXPECT_EQ(skipCost->text->text, "18");
    EXPECT_EQ(SecurePlayerPrefs::GetInt("gems_key"), 99);
    // The stored value is not readable in the clear.
    EXPECT_NE(settings().getString("gems_key"), "99");
}

TEST_F(WalletTest, UnreadableBalanceReadsAsTheStartingAmount) {
    // Written through the raw settings, past the encryption, so the wallet meets a value it cannot
    // decode.
    settings().setString("gems_key", "not a ciphertext");
    EXPECT_EQ(wallet().NumGemsAvailable(), 24);
}

// Unlimited lives: six hours bought, wheel hours added on top.
TEST_F(WalletTest, SixHourLivesPeriodIsNotMovedByASecondPurchase) {
    EXPECT_EQ(wallet().TimeRemainingForInfiniteLives(), "00:00");
    EXPECT_FALSE(wallet().HasUnlimitedLives());
    wallet().UnlockHoursOfLives();
    EXPECT_EQ(wallet().TimeRemainingForInfiniteLives(), "6:00:00");
    // 5400 steps of one second are 90 minutes, leaving 4:30 of the six hours. The second purchase
    // must neither restart the period nor add to it.
    engine->steps(60 * 90, 1.0f); // 90 minutes
    wallet().UnlockHoursOfLives();
    EXPECT_EQ(wallet().TimeRemainingForInfiniteLives(), "4:30:00");
    shiftClock(4 * kHour + 30 * kMinute);
    EXPECT_FALSE(wallet().HasUnlimitedLives());
    EXPECT_EQ(wallet().TimeRemainingForInfiniteLives(), "00:00");
}

// The period's end is read once and kept: every way the store changes must
// be seen by the next question, also a value written straight to the store
// (as a cloud copy puts it back).
TEST_F(WalletTest, ThePeriodFollowsEveryChangeOfTheStore) {
    wallet().UnlockHoursOfLives();
    const std::string stored = settings().getString("six_key");
    ASSERT_FALSE(stored.empty());
    struct Case {
        const char* name;
        std::function<void()> change;
        const char* left;
    };
    const Case cases[] = {
        {"deleted through the protected facade", [] { SecurePlayerPrefs::DeleteKey("six_key"); }, "00:00"},
        {"written back to the store directly", [&] { settings().setString("six_key", stored); }, "6:00:00"},
        {"overwritten with something unreadable", [&] { settings().setString("six_key", "not a ciphertext"); }, "00:00"},
        {"bought again", [&] { wallet().UnlockHoursOfLives(); }, "6:00:00"},
        {"the whole store wiped", [&] { settings().deleteAll(); }, "00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        EXPECT_EQ(wallet().TimeRemainingForInfiniteLives(), c.left);
        EXPECT_EQ(wallet().HasUnlimitedLives(), std::string(c.left) != "00:00");
    }
}

TEST_F(WalletTest, PrizeWheelHoursExtendARunningPeriodByTheWholeAmount) {
    // left is the time still running in ticks, add the hours won, and expected the time that must
    // remain: 1:30 left plus 1 hour gives 2:30.
    struct Case { int64_t left; double add; int64_t expected; };
    const Case cases[] = {
        {0, 1, 1 * kHour},
        {1 * kHour + 30 * kMinute, 1, 2 * kHour + 30 * kMinute},
        {3 * kHour + 20 * kMinute + 40 * plat::kTicksPerSecond, 2, 5 * kHour + 20 * kMinute + 40 * plat::kTicksPerSecond},
        // More than a day left stays more than a day.
        {26 * kHour + 5 * kMinute, 2, 28 * kHour + 5 * kMinute},
    };
    for (const Case& c : cases) {
        // With nothing left the key is absent altogether, so that row tests a first period.
        SecurePlayerPrefs::DeleteKey("six_key");
        if (c.left > 0) SecurePlayerPrefs::SetString("six_key", plat::ticksToText(now() + c.left));
        // A life is spent first; otherwise the check for 3 lives would pass without a refill.
        economy->lives->useLife();
        events.events.clear();
        wallet().UnlockLivesFromPrizeWheel(c.add);
        auto end = plat::ticksFromText(SecurePlayerPrefs::GetString("six_key"));
        ASSERT_TRUE(end);
        EXPECT_EQ(*end - now(), c.expected) << c.left;
        EXPECT_EQ(countOf("unlock_inf_lives_prize_wheel"), 1);
        EXPECT_EQ(economy->lives->numberOfLivesLeft, 3); // refilled
    }
    SecurePlayerPrefs::SetString("six_key", plat::ticksToText(now() + 26 * kHour + 5 * kMinute + 7 * plat::kTicksPerSecond));
    // Hours are not wrapped into days: 26 hours stay 26.
    EXPECT_EQ(wallet().TimeRemainingForInfiniteLives(), "26:05:07");
}

TEST_F(WalletTest, UnreadablePeriodEndsCountAsNoPeriodAndAreWrittenAfresh) {
    // "soon" is no tick count, so both periods must read as absent and a purchase must start a
    // full six hours.
    for (const char* key : {"six_key", "hints_undos_unlimited_key"}) SecurePlayerPrefs::SetString(key, "soon");
    EXPECT_FALSE(wallet().HasUnlimitedLives());
    EXPECT_FALSE(wallet().HasUnlimitedHintsUndos());
    wallet().UnlockHoursOfLives();
    wallet().UnlockHoursOfHintsUndos();
    EXPECT_EQ(wallet().TimeRemainingForInfiniteLives(), "6:00:00");
    EXPECT_EQ(wallet().TimeRemainingForInfiniteHintsUndos(), "6:00:00");
}

// The wallet over fetched remote settings.
class WalletRemoteTest : public RemoteEconomyTest {
protected:
    InventoryManager& wallet() { return *economy->inventory; }
};

TEST_F(WalletRemoteTest, PricesFollowTheRemoteSettingsAtRefresh) {
    struct Case { Item item; int* price; int before; int after; };
    const Case cases[] = {
        {Item::FillLives, &InventoryManager::livesPrice, 9, 12},
        {Item::UnlimitedLives, &InventoryManager::livesPrice_inf, 89, 70},
        {Item::UnlimitedHintsUndos, &InventoryManager::hintsUndosPrice_inf, 39, 33},
        {Item::SilverSkip, &InventoryManager::silverSkipPrice, 9, 5},
        {Item::GoldSkip, &InventoryManager::goldSkipPrice, 18, 11},
        {Item::ChallengeSkip, &InventoryManager::challengeSkipPrice, 4, 2},
    };
    operatorSets(R"({"gems_cost_lives": 12, "num_gems_to_refill_lives_INF": 70, "num_gems_to_refill_undo_hints_INF": 33,
                     "gems_cost_silver_skip": 5, "gems_cost_gold_skip": 11, "gems_cost_challenge_skip": 2})");
    wallet().RefreshPrices();
    for (const Case& c : cases) EXPECT_EQ(*c.price, c.before) << "before the fetch";
    fetch();
    // A price read before the fetch is replaced at the refresh.
    InventoryManager::livesPrice = 1;
    wallet().RefreshPrices();
    for (const Case& c : cases) {
        EXPECT_EQ(*c.price, c.after);
        // A purchase takes the new price.
        wallet().SetLocalGemToSpecificAmount(100);
        EXPECT_TRUE(wallet().BuyItemIfAffordable(c.item));
        EXPECT_EQ(wallet().NumGemsAvailable(), 100 - c.after);
    }
}
