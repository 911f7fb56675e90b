// Twenty One in the whole program: entered from the map, played through the
// window's own hit test, its day named by the challenges on the embedded
// cloud's clock.
#include <algorithm>

#include "program_world.h"
#include "twentyone/twenty_one_dir.h"

using namespace plat;
using TS = TwentyOneDir::GameStates;

class TwentyOneProgram : public ProgramWorld {
protected:
    TwentyOneProgram() : ProgramWorld("sol_21p_", true) {}

    TwentyOneDir& t21() { return *game->twentyOne; }
    DailyWeeklyChallengeManager& day() { return challenges->manager; }
    int stored(const char* suffix) { return SecurePlayerPrefs::GetInt(day().dailyChallengeName + suffix, -1); }

    // From the map, past the screen's first frames, LET'S GO pressed.
    void enterAndGo() {
        ASSERT_TRUE(engine->stepUntil([&] { return !day().dailyChallengeName.empty(); }, 300));
        engine->settings().setInt(TwentyOneDir::tutorialKey, 7);
        cs->PlayTwentyOneChallenge();
        seconds(1);
        ASSERT_TRUE(click(t21().letsGoButton));
    }
    // The next hand's cards on top of the stock, in order: by rank ("T",
    // "7": any suit still in the stock).
    void stackNextHand(const std::vector<std::string>& top) {
        ASSERT_TRUE(engine->stepUntil([&] { return t21().gameState == TS::GameStatePlaying; }, 600));
        auto& stock = t21().cards;
        for (size_t i = 0; i < top.size(); ++i) {
            auto it = std::find_if(stock.begin() + static_cast<long>(i), stock.end(), [&](BJCard* c) { return c->notation()[0] == top[i][0]; });
            ASSERT_NE(it, stock.end()) << top[i];
            BJCard* c = *it;
            stock.erase(it);
            stock.insert(stock.begin() + static_cast<long>(i), c);
        }
        ASSERT_TRUE(engine->stepUntil(
            [&] { return t21().hasFinishedDealingTwoCards && !t21().cardsAreAnimating() && !t21().animatingShowHide; }, 600));
        seconds(0.2f);
    }
    // Ten and Seven, then Stay: the dealer's card decides (a Five wins, a
    // Four loses).
    void stayOnSeventeen(const std::string& dealerCard) {
        stackNextHand({"T", "7", dealerCard});
        ASSERT_TRUE(click(t21().stayText));
        ASSERT_TRUE(engine->stepUntil([&] { return !t21().lastResult.empty(); }, 60));
    }
    void continueHand() {
        ASSERT_TRUE(engine->stepUntil([&] { return t21().dealText->active && !t21().cardsAreAnimating(); }, 600));
        seconds(0.8f);
        ASSERT_TRUE(click(t21().dealText));
    }
};

// The Stay ends the hand: Hit and Stay pressed while the buttons slide away
// change nothing (a won hand is not turned into a bust, no card is drawn).
TEST_F(TwentyOneProgram, HitAndStayAreRefusedFromTheStayOn) {
    enterAndGo();
    struct Case { const char* name; SceneObject* TwentyOneDir::*button; };
    const Case cases[] = {{"Hit", &TwentyOneDir::hitText}, {"Stay", &TwentyOneDir::stayText}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int streak = t21().currentStreakIntVal;
        stayOnSeventeen("5");
        ASSERT_EQ(t21().lastResult, "WIN : DIDN'T BUST");
        // Past the half second after the Stay, the buttons still on screen.
        ASSERT_TRUE(engine->stepUntil([&] { return t21().canHitAgain; }, 60));
        ASSERT_TRUE(click(t21().*c.button));
        seconds(1);
        EXPECT_EQ(t21().lastResult, "WIN : DIDN'T BUST");
        EXPECT_EQ(t21().playerHand.size(), 2u);
        EXPECT_EQ(t21().dealerHand.size(), 1u);
        EXPECT_EQ(t21().currentStreakIntVal, streak + 1);
        continueHand();
    }
}

// A streak-ending loss left at once (before its overlay shows): the
// streak's gems are the day's all the same.
TEST_F(TwentyOneProgram, AStreakIsCreditedAtTheLossEvenWhenTheScreenIsLeftAtOnce) {
    enterAndGo();
    stayOnSeventeen("5");
    continueHand();
    stayOnSeventeen("4");
    ASSERT_EQ(t21().lastResult, "LOSS : NOT BEST");
    seconds(0.5f);
    ASSERT_TRUE(click(t21().exitGUI));
    seconds(2);
    EXPECT_FALSE(t21().isEnabled());
    EXPECT_EQ(stored("current_gems_total_key"), 1);
    EXPECT_EQ(day().GetGemsForTwentyOneWinIndex(day().dailyChallengeName + "last_won_twenty_one"), 1);
    // Back on the screen, the day's total reads it.
    cs->PlayTwentyOneChallenge();
    seconds(1);
    EXPECT_EQ(t21().gemsEarnedText->text->text, "1");
}

// The server day changes with the screen open: the new day starts from
// zero, so yesterday's collected gems are not paid again.
TEST_F(TwentyOneProgram, ANewServerDayWhileTheScreenIsOpenStartsFromZero) {
    enterAndGo();
    stayOnSeventeen("5");
    continueHand();
    stayOnSeventeen("4");
    ASSERT_TRUE(engine->stepUntil([&] { return t21().gemsWonScreen->active; }, 600));
    const std::string yesterday = day().dailyChallengeName;
    ASSERT_EQ(stored("current_gems_total_key"), 1);
    SecurePlayerPrefs::SetBool(yesterday + "collected_gems_key", true);
    // Midnight on the server.
    cloudOffsetMs = cloudOffsetMs.load() + 86'400'000;
    day().refreshTimestamp();
    ASSERT_TRUE(engine->stepUntil([&] { return day().dailyChallengeName != yesterday; }, 300));
    seconds(0.5f);
    EXPECT_EQ(t21().totalEarned, 0);
    EXPECT_EQ(t21().gemsEarnedText->text->text, "0");
    // A streak of the new day earns the new day's gems alone.
    t21().CloseWinScreen();
    stayOnSeventeen("5");
    continueHand();
    stayOnSeventeen("4");
    ASSERT_TRUE(engine->stepUntil([&] { return t21().gemsWonScreen->active; }, 600));
    EXPECT_EQ(stored("current_gems_total_key"), 1);
    EXPECT_EQ(SecurePlayerPrefs::GetInt(yesterday + "current_gems_total_key", -1), 1);
}
