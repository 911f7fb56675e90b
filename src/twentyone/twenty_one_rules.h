#pragma once
// Twenty One's rules as plain functions of plain values: no scene, no store,
// no clock. The controller (TwentyOneDir) feeds them its hands and counters
// and applies what they answer.
#include <cstdint>
#include <functional>
#include <span>
#include <utility>
#include <vector>

namespace twentyone {

enum class GameStates : int32_t {
    GameStateUnknown = 0,
    GameStateClearTable = 1,
    GameStateShuffle = 2,
    GameStatePlaying = 3,
    GameStateDeckFinished = 4,
    GameStateUsedFullDeck = 5,
    GameStateRecap = 6,
};

// Ranks are 1 (the ace) to 13 (the king).
// Points towards a total: the ace 11 (it may harden to 1), tens and faces 10.
int cardValue(int rank);
// The sum of the cards; while it is 22 or more an ace still counted as 11
// counts 1 instead, one ace at a time.
int handTotal(std::span<const int> ranks);
// The player's total: the player's cards alone.
int playerTotal(std::span<const int> player);
// The dealer's card goes on top of the player's: 0 while the dealer has no
// card, else the total of both hands together.
int dealerTotal(std::span<const int> player, std::span<const int> dealer);

// The result of an evaluation, in the order the rules test them.
enum class Result { None, Bust, TwentyOne, DeckComplete, Draw, LossNotBest, WinBest, WinDidntBust };

// What an evaluation looks at.
struct HandView {
    int player = 0;            // the player's total
    bool bust = false;         // the player's total is over 21
    bool dealerHasCard = false;
    int dealer = 0;            // the dealer's total (with the player's cards)
    bool stockShort = false;   // the stock is below the cards a hand needs
    bool cardsMoving = false;  // a card of either hand is still moving
};

Result outcome(const HandView& h);
// The text shown for a result ("" for None).
const char* resultText(Result r);
bool isLoss(Result r);
bool isWin(Result r);

// Where a hand in GameStatePlaying goes after its result, and what it adds
// to the streak. (A stock that runs short before an opening card is not an
// evaluation: it ends the hand without adding to the streak.)
struct AfterHand {
    GameStates state;
    int streakGain;
};
AfterHand afterHand(Result r);

// Whether a hand can go on from a stock of this size.
bool stockTooShort(int stockSize, int cardsToEndOn);

// A Hit: only evaluate on a short stock, a new hand once the total is over
// 20, else one more card for the player.
enum class HitStep { EvaluateOnly, NewHand, DealPlayer };
HitStep hitStep(int stockSize, int cardsToEndOn, int handScore);
// A Stay: only evaluate on a short stock, the dealer's one card while the
// total is 20 or less, else a new hand.
enum class StayStep { EvaluateOnly, DealDealer, NewHand };
StayStep stayStep(int stockSize, int cardsToEndOn, int handScore);

// Gems for an ended streak of this many wins.
int gemsForStreak(int streak);
// An ended streak earns when it has wins and the day's games are not past
// their count.
bool streakEarns(int streak, int gamesCompleted, int maxLevels);
// The day's final screen is due once its games are played and its gems are
// not collected.
bool finalScreenDue(bool collected, int gamesCompleted, int maxLevels);

// The tutorial's deck: the same swaps from seed 0 on every device.
inline constexpr int kTutorialSwaps = 196;
// Swaps of the next shuffle.
int shuffleSwaps(bool tutorialDone, int randomSeed);
// Shuffles by `swaps` swaps of two positions, each drawn by draw(52): first
// i, then j. Positions past the deck's end swap nothing.
template <class T>
void swapShuffle(std::vector<T>& deck, int swaps, const std::function<int(int)>& draw) {
    for (int k = 0; k < swaps; ++k) {
        int i = draw(52);
        int j = draw(52);
        if (i < static_cast<int>(deck.size()) && j < static_cast<int>(deck.size()))
            std::swap(deck[static_cast<size_t>(i)], deck[static_cast<size_t>(j)]);
    }
}

} // namespace twentyone
