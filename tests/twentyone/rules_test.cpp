// Twenty One's rules on plain values: no screen, no store.
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "twentyone/twenty_one_rules.h"

namespace {

using twentyone::GameStates;
using twentyone::Result;

// "Ad", "Tc", "Ks" ... to ranks (the suit plays no part in a total).
std::vector<int> ranks(const std::vector<std::string>& cards) {
    static const std::string order = "A23456789TJQK";
    std::vector<int> out;
    for (const auto& c : cards) {
        auto at = order.find(c.at(0));
        EXPECT_NE(at, std::string::npos) << c;
        out.push_back(static_cast<int>(at) + 1);
    }
    return out;
}

TEST(TwentyOneRules, CardValues) {
    struct Case {
        int rank, value;
    };
    for (Case c : {Case{1, 11}, Case{2, 2}, Case{5, 5}, Case{9, 9}, Case{10, 10}, Case{11, 10}, Case{12, 10}, Case{13, 10}})
        EXPECT_EQ(twentyone::cardValue(c.rank), c.value) << "rank " << c.rank;
}

struct TotalCase {
    std::vector<std::string> player;
    std::string dealer;
    int playerTotal, dealerTotal;
};

class Totals : public ::testing::TestWithParam<TotalCase> {};

// Aces count 11 until the total would pass 21; the dealer's total always
// includes the player's cards.
TEST_P(Totals, SoftAndHardAces) {
    const auto& c = GetParam();
    auto player = ranks(c.player);
    auto dealer = c.dealer.empty() ? std::vector<int>{} : ranks({c.dealer});
    EXPECT_EQ(twentyone::playerTotal(player), c.playerTotal);
    EXPECT_EQ(twentyone::dealerTotal(player, dealer), c.dealerTotal);
}

INSTANTIATE_TEST_SUITE_P(Hands, Totals,
                         ::testing::Values(TotalCase{{"Ad", "6c"}, "Th", 17, 17},       // the dealer's ten hardens the ace
                                           TotalCase{{"Ad", "9c"}, "5h", 20, 15},       //
                                           TotalCase{{"Td", "7c"}, "4h", 17, 21},       //
                                           TotalCase{{"Td", "7c"}, "5h", 17, 22},       //
                                           TotalCase{{"Ad", "As"}, "", 12, 0},          // one of two aces hardens
                                           TotalCase{{"Ad", "As", "9c"}, "", 21, 0},    //
                                           TotalCase{{"Ad", "As", "Ah"}, "Ac", 13, 14}, // every ace but one hardens
                                           TotalCase{{"Ad", "Kc"}, "", 21, 0},          //
                                           TotalCase{{"Qd", "Js", "2c"}, "", 22, 0},    //
                                           TotalCase{{"Ad", "7c", "9h"}, "", 17, 0},    // 27 with the ace at 11
                                           TotalCase{{}, "", 0, 0}));

struct OutcomeCase {
    const char* name;
    twentyone::HandView hand;
    Result result;
    const char* text;
};

class HandResults : public ::testing::TestWithParam<OutcomeCase> {};

// The first condition that holds decides; the text is the one the banner shows.
TEST_P(HandResults, FirstConditionThatHolds) {
    const auto& c = GetParam();
    EXPECT_EQ(twentyone::outcome(c.hand), c.result);
    EXPECT_STREQ(twentyone::resultText(c.result), c.text);
}

// {player, bust, dealerHasCard, dealer, stockShort, cardsMoving}
INSTANTIATE_TEST_SUITE_P(
    Hands, HandResults,
    ::testing::Values(OutcomeCase{"Bust", {22, true, false, 0, false, false}, Result::Bust, "BUST"},
                      OutcomeCase{"BustBeforeTheDealer", {23, true, true, 25, true, false}, Result::Bust, "BUST"},
                      OutcomeCase{"TwentyOne", {21, false, false, 0, false, false}, Result::TwentyOne, "WIN : 21"},
                      OutcomeCase{"TwentyOneOnAShortStock", {21, false, false, 0, true, false}, Result::TwentyOne, "WIN : 21"},
                      OutcomeCase{"TwentyOneBeforeTheDealer", {21, false, true, 21, false, false}, Result::TwentyOne, "WIN : 21"},
                      OutcomeCase{"DeckComplete", {12, false, false, 0, true, false}, Result::DeckComplete, "DECK COMPLETE"},
                      OutcomeCase{"ShortStockWhileACardMoves", {12, false, false, 0, true, true}, Result::None, ""},
                      OutcomeCase{"HandGoesOn", {12, false, false, 0, false, false}, Result::None, ""},
                      OutcomeCase{"ShortStockAfterTheDealersCard", {17, false, true, 17, true, false}, Result::Draw, "DRAW"},
                      OutcomeCase{"Draw", {17, false, true, 17, false, false}, Result::Draw, "DRAW"},
                      OutcomeCase{"LossNotBest", {17, false, true, 21, false, false}, Result::LossNotBest, "LOSS : NOT BEST"},
                      OutcomeCase{"WinBest", {20, false, true, 15, false, false}, Result::WinBest, "WIN : BEST"},
                      OutcomeCase{"WinDidntBust", {17, false, true, 22, false, false}, Result::WinDidntBust, "WIN : DIDN'T BUST"}),
    [](const auto& info) { return std::string(info.param.name); });

// From a hand being played: wins and a completed deck add one to the streak,
// a draw keeps it, a loss ends the game; no result leaves the hand playing.
TEST(TwentyOneRules, WhereAResultTakesTheHand) {
    struct Case {
        Result result;
        GameStates state;
        int streakGain;
        bool loss, win;
    };
    for (Case c : {Case{Result::None, GameStates::GameStatePlaying, 0, false, false},
                   Case{Result::Bust, GameStates::GameStateDeckFinished, 0, true, false},
                   Case{Result::LossNotBest, GameStates::GameStateDeckFinished, 0, true, false},
                   Case{Result::TwentyOne, GameStates::GameStateRecap, 1, false, true},
                   Case{Result::WinBest, GameStates::GameStateRecap, 1, false, true},
                   Case{Result::WinDidntBust, GameStates::GameStateRecap, 1, false, true},
                   Case{Result::Draw, GameStates::GameStateRecap, 0, false, false},
                   Case{Result::DeckComplete, GameStates::GameStateUsedFullDeck, 1, false, false}}) {
        SCOPED_TRACE(twentyone::resultText(c.result));
        auto next = twentyone::afterHand(c.result);
        EXPECT_EQ(next.state, c.state);
        EXPECT_EQ(next.streakGain, c.streakGain);
        EXPECT_EQ(twentyone::isLoss(c.result), c.loss);
        EXPECT_EQ(twentyone::isWin(c.result), c.win);
    }
}

// Hit and Stay on a stock that must keep three cards.
TEST(TwentyOneRules, HitAndStaySteps) {
    using twentyone::HitStep;
    using twentyone::StayStep;
    struct Case {
        int stock, handScore;
        HitStep hit;
        StayStep stay;
    };
    for (Case c : {Case{2, 12, HitStep::EvaluateOnly, StayStep::EvaluateOnly}, Case{2, 21, HitStep::EvaluateOnly, StayStep::EvaluateOnly},
                   Case{0, 0, HitStep::EvaluateOnly, StayStep::EvaluateOnly}, Case{3, 12, HitStep::DealPlayer, StayStep::DealDealer},
                   Case{40, 20, HitStep::DealPlayer, StayStep::DealDealer}, Case{40, 21, HitStep::NewHand, StayStep::NewHand},
                   Case{40, 25, HitStep::NewHand, StayStep::NewHand}}) {
        SCOPED_TRACE("stock " + std::to_string(c.stock) + ", total " + std::to_string(c.handScore));
        EXPECT_EQ(twentyone::hitStep(c.stock, 3, c.handScore), c.hit);
        EXPECT_EQ(twentyone::stayStep(c.stock, 3, c.handScore), c.stay);
        EXPECT_EQ(twentyone::stockTooShort(c.stock, 3), c.stock < 3);
    }
}

// The reward table at every edge of its steps.
TEST(TwentyOneRules, GemsForAStreak) {
    struct Case {
        int streak, gems;
    };
    for (Case c : {Case{-1, 0}, Case{0, 0}, Case{1, 1}, Case{2, 1}, Case{3, 2}, Case{4, 2}, Case{5, 3}, Case{6, 3}, Case{7, 5}, Case{10, 5},
                   Case{11, 8}, Case{15, 8}, Case{16, 13}, Case{20, 13}, Case{21, 21}, Case{40, 21}})
        EXPECT_EQ(twentyone::gemsForStreak(c.streak), c.gems) << "streak " << c.streak;
}

// A streak earns while the day's games are within their count (the last
// game still earns); the final screen is due from the last game until the
// gems are collected.
TEST(TwentyOneRules, TheDaysGames) {
    struct Case {
        int streak, gamesCompleted;
        bool collected;
        bool earns, finalDue;
    };
    for (Case c : {Case{0, 1, false, false, false}, Case{1, 1, false, true, false}, Case{3, 9, false, true, false},
                   Case{3, 10, false, true, true}, Case{3, 11, false, false, true}, Case{3, 11, true, false, false},
                   Case{3, 10, true, true, false}}) {
        SCOPED_TRACE("streak " + std::to_string(c.streak) + ", games " + std::to_string(c.gamesCompleted));
        EXPECT_EQ(twentyone::streakEarns(c.streak, c.gamesCompleted, 10), c.earns);
        EXPECT_EQ(twentyone::finalScreenDue(c.collected, c.gamesCompleted, 10), c.finalDue);
    }
}

// Before the tutorial is done every shuffle is the tutorial's 196 swaps.
TEST(TwentyOneRules, SwapsOfAShuffle) {
    EXPECT_EQ(twentyone::shuffleSwaps(false, 4321), twentyone::kTutorialSwaps);
    EXPECT_EQ(twentyone::shuffleSwaps(false, 0), 196);
    EXPECT_EQ(twentyone::shuffleSwaps(true, 4321), 4321);
    EXPECT_EQ(twentyone::shuffleSwaps(true, 0), 0);
}

// Each swap draws i then j from 52; a position past the deck swaps nothing;
// no swaps leave the order.
TEST(TwentyOneRules, SwapShuffleDrawsTwoPositionsPerSwap) {
    std::vector<int> drawn{0, 1, 5, 2, 51, 0, 3, 3};
    size_t next = 0;
    std::vector<int> bounds;
    auto draw = [&](int n) {
        bounds.push_back(n);
        return drawn.at(next++);
    };
    std::vector<int> deck(6);
    std::iota(deck.begin(), deck.end(), 0);
    twentyone::swapShuffle(deck, 4, draw);
    EXPECT_EQ(deck, (std::vector<int>{1, 0, 5, 3, 4, 2}));
    EXPECT_EQ(next, drawn.size());
    EXPECT_EQ(bounds, std::vector<int>(8, 52));

    std::vector<int> same{7, 8, 9};
    twentyone::swapShuffle(same, 0, draw);
    twentyone::swapShuffle(same, -3, draw);
    EXPECT_EQ(same, (std::vector<int>{7, 8, 9}));
    EXPECT_EQ(next, drawn.size());
}

} // namespace
