/*
 * Turns card ranks, stock sizes and counters into totals, results and next steps, keeping nothing
 * between calls. Hand totals go into a HandView, outcome() picks its result, and that result gives
 * the shown text, the next game state and the streak's gain. The steps for Hit and Stay are chosen
 * apart from this, from the stock size and the current total.
 */
#include "twentyone/twenty_one_rules.h"

namespace twentyone {

int cardValue(int rank) {
    if (rank == 1) return 11;
    return rank >= 10 ? 10 : rank;
}

namespace {
// Counts aces at 11 first and remembers how many may still drop to 1, so two hands can be pooled
// before an ace is hardened.
struct Sum {
    int points = 0, softAces = 0;
    void add(std::span<const int> ranks) {
        for (int r : ranks) {
            points += cardValue(r);
            if (r == 1) ++softAces;
        }
    }
    // Ace, ace and 9 add up to 31; one ace drops to 1, giving 21, and the loop stops with the
    // other still at 11.
    int hardened() const {
        int p = points, soft = softAces;
        while (p >= 22 && soft > 0) {
            p -= 10;
            --soft;
        }
        return p;
    }
};
} // namespace

int handTotal(std::span<const int> ranks) {
    Sum s;
    s.add(ranks);
    return s.hardened();
}

int playerTotal(std::span<const int> player) { return handTotal(player); }

// Aces are settled over both hands together, so the player's ace can change value here: ace and 7
// are 18 alone, but a dealer's 10 makes 28, hardened to 18, which is a draw.
int dealerTotal(std::span<const int> player, std::span<const int> dealer) {
    if (dealer.empty()) return 0;
    Sum s;
    s.add(player);
    s.add(dealer);
    return s.hardened();
}

Result outcome(const HandView& h) {
    if (h.bust) return Result::Bust;
    if (h.player == 21) return Result::TwentyOne;
    // While cards move, a short stock gives None, so the deck is not called complete before they
    // land.
    if (!h.dealerHasCard) return h.stockShort && !h.cardsMoving ? Result::DeckComplete : Result::None;
    if (h.dealer == h.player) return Result::Draw;
    if (h.player < h.dealer && h.dealer <= 21) return Result::LossNotBest;
    if (h.dealer < h.player) return Result::WinBest;
    // Reached when the dealer's total is over 21 and above the player's.
    return Result::WinDidntBust;
}

const char* resultText(Result r) {
    switch (r) {
    case Result::None: return "";
    case Result::Bust: return "BUST";
    case Result::TwentyOne: return "WIN : 21";
    case Result::DeckComplete: return "DECK COMPLETE";
    case Result::Draw: return "DRAW";
    case Result::LossNotBest: return "LOSS : NOT BEST";
    case Result::WinBest: return "WIN : BEST";
    case Result::WinDidntBust: return "WIN : DIDN'T BUST";
    }
    return "";
}

bool isLoss(Result r) { return r == Result::Bust || r == Result::LossNotBest; }

bool isWin(Result r) { return r == Result::TwentyOne || r == Result::WinBest || r == Result::WinDidntBust; }

AfterHand afterHand(Result r) {
    if (isLoss(r)) return {GameStates::GameStateDeckFinished, 0};
    if (isWin(r)) return {GameStates::GameStateRecap, 1};
    if (r == Result::Draw) return {GameStates::GameStateRecap, 0};
    if (r == Result::DeckComplete) return {GameStates::GameStateUsedFullDeck, 1};
    return {GameStates::GameStatePlaying, 0};
}

bool stockTooShort(int stockSize, int cardsToEndOn) { return stockSize < cardsToEndOn; }

HitStep hitStep(int stockSize, int cardsToEndOn, int handScore) {
    if (stockTooShort(stockSize, cardsToEndOn)) return HitStep::EvaluateOnly;
    return handScore > 20 ? HitStep::NewHand : HitStep::DealPlayer;
}

StayStep stayStep(int stockSize, int cardsToEndOn, int handScore) {
    if (stockTooShort(stockSize, cardsToEndOn)) return StayStep::EvaluateOnly;
    return handScore <= 20 ? StayStep::DealDealer : StayStep::NewHand;
}

int gemsForStreak(int s) {
    if (s <= 0) return 0;
    if (s <= 2) return 1;
    if (s <= 4) return 2;
    if (s <= 6) return 3;
    if (s <= 10) return 5;
    if (s <= 15) return 8;
    if (s <= 20) return 13;
    return 21;
}

bool streakEarns(int streak, int gamesCompleted, int maxLevels) { return streak > 0 && gamesCompleted <= maxLevels; }

// At exactly maxLevels games a streak still earns while this screen falls due.
bool finalScreenDue(bool collected, int gamesCompleted, int maxLevels) { return !collected && gamesCompleted >= maxLevels; }

int shuffleSwaps(bool tutorialDone, int randomSeed) { return tutorialDone ? randomSeed : kTutorialSwaps; }

} // namespace twentyone
