#include "twentyone_fixture.h"

#include <set>

namespace {

struct OutcomeCase {
    std::string name;
    std::vector<std::string> opening;
    std::string dealer; // "" : no Stay
    std::string result;
    int streakGain;
    TS state;
};

class Outcomes : public TwentyOneTest, public ::testing::WithParamInterface<OutcomeCase> {};

// The result of a hand as the player plays it, what it does to a streak of
// four, and the banner and badges that show it.
TEST_P(Outcomes, OfAHand) {
    const auto& c = GetParam();
    letsGo();
    std::vector<std::string> top = c.opening;
    if (!c.dealer.empty()) top.push_back(c.dealer);
    stackNextHand(top);
    t21->currentStreakIntVal = 4;
    ASSERT_TRUE(waitForChoice());
    if (!c.dealer.empty()) {
        t21->TapDealerHit();
        settle(0.2f);
    }
    EXPECT_EQ(resultText(), c.result);
    EXPECT_EQ(t21->currentStreakIntVal, 4 + c.streakGain);
    EXPECT_EQ(t21->gameState, c.state);
    bool lost = c.state == TS::GameStateDeckFinished;
    EXPECT_EQ(t21->GetGamesCompleted(), lost ? 1 : 0);
    EXPECT_EQ(t21->didLose, lost);
    if (!c.result.empty()) {
        std::string colour = lost ? "#ffffff" : "#416d5c";
        EXPECT_EQ(label(t21->handScore), "<color=" + colour + ">" + c.result + "</color>");
        EXPECT_EQ(t21->lossBadge->active, lost);
        EXPECT_EQ(t21->playerWin->active, c.result.rfind("WIN", 0) == 0);
        EXPECT_EQ(t21->playerLoss->active, lost);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Hands, Outcomes,
    ::testing::Values(OutcomeCase{"AceSixThenTen", {"Ad", "6c"}, "Th", "DRAW", 0, TS::GameStateRecap},
                      OutcomeCase{"AceNineThenFive", {"Ad", "9c"}, "5h", "WIN : BEST", 1, TS::GameStateRecap},
                      OutcomeCase{"TenSevenThenFour", {"Td", "7c"}, "4h", "LOSS : NOT BEST", 0, TS::GameStateDeckFinished},
                      OutcomeCase{"TenSevenThenFive", {"Td", "7c"}, "5h", "WIN : DIDN'T BUST", 1, TS::GameStateRecap},
                      OutcomeCase{"AceKingAtOnce", {"Ad", "Kc"}, "", "WIN : 21", 1, TS::GameStateRecap},
                      OutcomeCase{"TwoAcesGoOn", {"Ad", "As"}, "", "", 0, TS::GameStatePlaying}),
    [](const auto& info) { return info.param.name; });

// A bust after a Hit loses; a total of 22 or more with a soft ace hardens
// instead and the hand goes on.
TEST_F(TwentyOneTest, HitBustsOrHardensTheAce) {
    letsGo();
    stackNextHand({"Ad", "7c", "9h", "8s"});
    ASSERT_TRUE(waitForChoice());
    t21->TapHit();
    settle(0.6f);
    EXPECT_EQ(t21->playerHandScore(), 17); // 11 + 7 + 9 = 27, the ace counts 1
    EXPECT_EQ(resultText(), "");
    EXPECT_EQ(t21->gameState, TS::GameStatePlaying);
    t21->TapHit();
    settle(0.6f);
    EXPECT_EQ(resultText(), "BUST");
    EXPECT_EQ(t21->gameState, TS::GameStateDeckFinished);
    EXPECT_EQ(label(t21->dealButtonText), "NEW DEAL");
}

// Hit and Stay are refused while their buttons slide in and for half a
// second after each tap.
TEST_F(TwentyOneTest, HitIsRefusedWhileTheButtonsSlideInAndJustAfterATap) {
    letsGo();
    stackNextHand({"2d", "3c", "4h", "5s"});
    ASSERT_TRUE(engine->stepUntil([&] { return t21->animatingShowHide; }, 600));
    t21->TapHit();
    EXPECT_EQ(t21->playerHand.size(), 2u);
    ASSERT_TRUE(waitForChoice());
    t21->TapHit();
    t21->TapHit();
    EXPECT_EQ(t21->playerHand.size(), 3u);
    settle(0.55f);
    t21->TapHit();
    EXPECT_EQ(t21->playerHand.size(), 4u);
}

// A 21 with the opening cards needs no choice: Hit and Stay are gone within
// 0.25 s of the second card and stay away; Continue comes 1.25 s after the
// result.
TEST_F(TwentyOneTest, OpeningTwentyOneWithdrawsTheButtonsAndOffersContinue) {
    letsGo();
    stackNextHand({"Ad", "Kc"});
    ASSERT_TRUE(engine->stepUntil([&] { return t21->playerHand.size() == 2; }, 600));
    engine->steps(16);
    EXPECT_TRUE(t21->weHave21);
    EXPECT_EQ(resultText(), "WIN : 21");
    EXPECT_FALSE(t21->dealText->active);
    bool buttonsSeen = false;
    for (int i = 0; i < 80; ++i) {
        engine->step();
        buttonsSeen |= t21->hitText->active || t21->stayText->active;
    }
    EXPECT_FALSE(buttonsSeen);
    EXPECT_TRUE(t21->dealText->active);
    EXPECT_EQ(label(t21->dealButtonText), "CONTINUE");
    EXPECT_EQ(t21->currentStreakIntVal, 1);
}

// A stock of two when a hand should start ends it at once without adding to
// the streak; a stock that falls to two after a drawn card ends it with one
// more win. Continue then brings a fresh deck and keeps the streak.
TEST_F(TwentyOneTest, DeckCompleteAtAStockOfTwo) {
    letsGo();
    stackNextHand({"2d", "3c"});
    t21->currentStreakIntVal = 3;
    t21->cards.resize(2);
    settle(1.0f);
    EXPECT_EQ(resultText(), "DECK COMPLETE");
    EXPECT_EQ(t21->currentStreakIntVal, 3);
    EXPECT_EQ(t21->gameState, TS::GameStateUsedFullDeck);
    EXPECT_TRUE(t21->playerHand.empty());
    EXPECT_EQ(label(t21->dealButtonText), "SHUFFLE DECK");
    EXPECT_EQ(label(t21->handScore), "<color=#416d5c>DECK COMPLETE</color>");
    continueHand();
    EXPECT_EQ(t21->gameState, TS::GameStateClearTable);

    stackNextHand({"2h", "3s", "4d"});
    EXPECT_EQ(t21->cards.size(), 52u);
    t21->cards.resize(5);
    ASSERT_TRUE(waitForChoice());
    t21->TapHit();
    settle(0.6f);
    EXPECT_EQ(t21->cards.size(), 2u);
    EXPECT_EQ(resultText(), ""); // the drawn card was still turning
    t21->TapHit();
    settle(0.1f);
    EXPECT_EQ(resultText(), "DECK COMPLETE");
    EXPECT_EQ(t21->currentStreakIntVal, 4);
    EXPECT_EQ(t21->gameState, TS::GameStateUsedFullDeck);
    continueHand();
    ASSERT_TRUE(engine->stepUntil([&] { return t21->gameState == TS::GameStatePlaying; }, 600));
    EXPECT_EQ(t21->currentStreakIntVal, 4);
}

// Continue after a win deals the next hand from the same stock; after a
// loss the whole table is cleared for a fresh deck and the streak restarts.
TEST_F(TwentyOneTest, ContinueGoesOnWithTheSameDeckOrAFreshOne) {
    letsGo();
    playHand({"Td", "7c"}, "5h");
    ASSERT_EQ(resultText(), "WIN : DIDN'T BUST");
    size_t left = t21->cards.size();
    EXPECT_EQ(left, 49u);
    continueHand();
    EXPECT_EQ(t21->gameState, TS::GameStatePlaying);
    EXPECT_TRUE(t21->dealerHand.empty());
    playHand({"9d", "8c"}, "4h");
    ASSERT_EQ(resultText(), "LOSS : NOT BEST");
    EXPECT_EQ(t21->cards.size(), left - 3);
    EXPECT_EQ(t21->currentStreakIntVal, 1);
    // The streak of one earns its gem on the overlay; closing it goes on.
    ASSERT_TRUE(engine->stepUntil([&] { return t21->gemsWonScreen->active; }, 600));
    t21->CloseWinScreen();
    EXPECT_EQ(t21->gameState, TS::GameStateClearTable);
    ASSERT_TRUE(engine->stepUntil([&] { return t21->gameState == TS::GameStatePlaying; }, 600));
    EXPECT_EQ(t21->cards.size(), 52u);
    EXPECT_EQ(t21->currentStreakIntVal, 0);
    EXPECT_EQ(t21->GetCurrentLevel(), 1);
    EXPECT_EQ(label(t21->currentLevelText), "game 2 of 10");
}

// Continue does nothing while a hand is still open or cards are moving.
TEST_F(TwentyOneTest, ContinueWaitsForAnOpenHand) {
    letsGo();
    stackNextHand({"2d", "3c"});
    ASSERT_TRUE(waitForChoice());
    t21->TapDeal();
    EXPECT_EQ(t21->playerHand.size(), 2u);
    EXPECT_EQ(t21->gameState, TS::GameStatePlaying);
}

// The first deck of an entry depends on the swap count alone; before the
// tutorial is done it is 196 swaps from seed 0 on every run.
TEST_F(TwentyOneTest, TutorialDeckIsTheSameOnEveryRun) {
    std::vector<std::vector<std::string>> decks;
    for (int64_t ms : {7, 512}) {
        makeWorld(ms);
        enter();
        ASSERT_FALSE(t21->tutorialDone());
        t21->generateCards();
        t21->resetGame();
        EXPECT_EQ(t21->randomSeed, 196);
        std::vector<std::string> deck;
        for (BJCard* c : t21->cards) deck.push_back(c->notation());
        decks.push_back(deck);
    }
    EXPECT_EQ(decks[0], decks[1]);
    ASSERT_EQ(decks[0].size(), 52u);
    std::vector<std::string> head(decks[0].begin(), decks[0].begin() + 6);
    EXPECT_EQ(head, (std::vector<std::string>{"9s", "8d", "8h", "Jh", "Js", "Tc"}));
}

// Once the tutorial is done the swap count comes from the clock; a count of
// 0 leaves the deck in creation order.
TEST_F(TwentyOneTest, SwapCountFromTheClockAndZeroLeavesTheOrder) {
    markTutorialDone();
    std::set<int> seeds;
    for (int64_t ms : {3, 400, 999}) {
        makeWorld(ms);
        markTutorialDone();
        enter();
        seeds.insert(t21->randomSeed);
        EXPECT_GE(t21->randomSeed, 0);
        EXPECT_LT(t21->randomSeed, 5000);
    }
    EXPECT_EQ(seeds.size(), 3u);
    t21->generateCards();
    t21->randomSeed = 0;
    t21->shuffleDeck();
    EXPECT_EQ(t21->cards, t21->cardList);
    EXPECT_EQ(t21->cards.front()->notation(), "Ad");
    EXPECT_EQ(t21->cards.back()->notation(), "Kc");
}

} // namespace
