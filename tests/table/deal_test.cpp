/*
 * Checks dealing: which table a seed gives, what a new deal resets, what it reports about the game
 * it replaces, and where the seed comes from when none is given. Each test begins with start(),
 * some handing it the text of a seed list, and then drives gs directly through resetGame and its
 * relatives. Tables are compared as strings made by one helper, so a failure prints both card
 * orders. Callbacks put into gs->hooks and the recorded events catch what a deal sends out.
 */
#include "table_fixture.h"

#include "platform/log.h"
#include "platform/random.h"
#include "table/drag_card.h"
#include "table/undo_move.h"

namespace {
// Writes the seven columns, each closed by a bar, and then the stock, every pile in the order of
// its cards vector. A face-down card comes out in parentheses, so equal strings agree on order and
// on which side shows. Waste and foundations are left out.
std::string layout(GameScript& gs) {
    std::string out;
    for (auto& t : gs.tablePile) {
        for (Card* c : t->cards) out += c->notation() + " ";
        out += "| ";
    }
    for (Card* c : gs.deckPile->cards) out += c->notation() + " ";
    return out;
}
} // namespace

using DealTest = TableTest;

// Pins the table that seed 0 gives; a change in the generator or in the dealing order would turn
// every stored seed into another game. The columns take 1 + 2 + ... + 7 = 28 cards and the other
// 24 lie face down in the stock.
TEST_F(DealTest, SeedZeroDealsTheKnownTable) {
    start();
    gs->resetGame(0, false);
    EXPECT_EQ(layout(*gs),
              "6c | (9d) Qc | (4h) (Ac) 3h | (7c) (7d) (4d) Jd | (Ts) (6h) (2h) (4c) 5s | (Kd) (Kh) (9h) (2s) (Kc) 9c | "
              "(7s) (Jc) (7h) (Td) (Ad) (2c) Qh | (9s) (8d) (8h) (Jh) (Js) (Tc) (5h) (6s) (5d) (Qd) (3s) (Th) (Qs) (As) (Ah) "
              "(3c) (2d) (8c) (6d) (3d) (Ks) (4s) (8s) (5c) ");
}

TEST_F(DealTest, SameSeedSameDealWhateverCameBefore) {
    start();
    gs->resetGame(4242, true);
    std::string first = layout(*gs);
    // Disturb everything: other deals, generator draws, cards moved by hand.
    gs->resetGame(7, true);
    // Leaves the shared generator in a different state, so the next deal can only match if it
    // depends on its seed argument alone.
    plat::Random::global().seed(99);
    for (int i = 0; i < 50; ++i) plat::Random::global().next();
    Card* c = gs->tablePile[6]->getCard();
    gs->suitPile[0]->addCard(c);
    gs->wastePile->addCard(gs->deckPile->getCard());
    gs->wastePile->lastCard()->setVisible(true);
    engine->steps(30);
    // The second argument was true for the first deal and is false here: reusing the record must
    // not change the table either.
    gs->resetGame(4242, false);
    EXPECT_EQ(layout(*gs), first);
    EXPECT_TRUE(gs->tableIsConsistent());
}

TEST_F(DealTest, DealtShape) {
    start();
    // Zero and a negative seed must give a complete deal like the others.
    for (int s : {0, 1, 123456, -5}) {
        gs->resetGame(s, true);
        for (int p = 0; p < 7; ++p) {
            auto& pile = *gs->tablePile[static_cast<size_t>(p)];
            ASSERT_EQ(pile.count(), p + 1);
            // Only the last card of a column is face up: column 2 holds three cards, so k = 0 and
            // k = 1 are hidden and k = 2 shows.
            for (int k = 0; k <= p; ++k) EXPECT_EQ(pile.cards[static_cast<size_t>(k)]->frontVisible, k == p);
        }
        EXPECT_EQ(gs->deckPile->count(), 24);
        for (Card* c : gs->deckPile->cards) EXPECT_FALSE(c->frontVisible);
        EXPECT_EQ(gs->wastePile->count(), 0);
        for (auto& u : gs->suitPile) EXPECT_EQ(u->count(), 0);
        std::string why;
        EXPECT_TRUE(gs->tableIsConsistent(&why)) << why;
    }
}

// The list runs suit by suit with the ace first: index 51 gives suit 51 / 13 = 3 and rank 51 % 13
// + 1 = 13, hence the name 3_13. cardSprites must keep the same order, since card and sprite share
// an index.
TEST_F(DealTest, CardsAreCreatedInSheetOrder) {
    start();
    ASSERT_EQ(gs->cardList.size(), 52u);
    for (int k = 0; k < 52; ++k) {
        Card* c = gs->cardList[static_cast<size_t>(k)];
        EXPECT_EQ(static_cast<int>(c->suit), k / 13);
        EXPECT_EQ(c->rankValue(), k % 13 + 1);
        EXPECT_EQ(c->gameobject->name, std::to_string(k / 13) + "_" + std::to_string(k % 13 + 1));
        EXPECT_EQ(c->front, gs->cardSprites[static_cast<size_t>(k)]);
    }
    EXPECT_EQ(gs->cardList[51]->gameobject->name, "3_13");
    EXPECT_FLOAT_EQ(Card::width, 48);
    EXPECT_FLOAT_EQ(Card::height, 72);
    EXPECT_EQ(gs->cardList[0]->back, "Textures/back_04"); // setCardDeck at the first game
}

// Every new deal, with a record of its own or not, starts with the clock
// stopped and no moves: the last game's counters do not run on.
TEST_F(DealTest, ResetKeepsOrRenewsTheRecordAndAlwaysClearsTheCounters) {
    start();
    gs->resetGame(5, true);
    auto record = gs->saveRestore;
    gs->moves = 12;
    gs->actualTime = 30;
    gs->resetGame(6, false);
    EXPECT_EQ(gs->moves, 0);
    // -1 means the clock has not started; 0 would be a clock already running.
    EXPECT_EQ(gs->actualTime, -1);
    EXPECT_EQ(gs->saveRestore, record);
    gs->moves = 12;
    gs->resetGame(6, true);
    EXPECT_EQ(gs->moves, 0);
    EXPECT_EQ(gs->actualTime, -1);
    EXPECT_NE(gs->saveRestore, record);
    EXPECT_EQ(gs->saveRestore->seed, 6);
}

// resetGame judges the game it replaces: with the clock started and no win, that game is reported
// as a loss. The report has to be made before the counters are cleared, since it carries the old
// seed 11, not 12, and the old time, 42.7 cut to 42.
TEST_F(DealTest, DealAfterTheClockStartedCountsALoss) {
    start();
    struct Loss { bool won; int time, moves, score, seed; bool draw1; };
    std::vector<Loss> recorded;
    int saves = 0;
    gs->hooks.onAccumulateStats = [&](bool won, int time, int moves, int score, bool, int seed, bool draw1) {
        recorded.push_back({won, time, moves, score, seed, draw1});
    };
    gs->hooks.onSaveStats = [&] { ++saves; };
    std::vector<int> gameOverTypes;
    gs->hooks.onSendGameOver = [&](int type, int, int, int, int) { gameOverTypes.push_back(type); };

    gs->resetGame(10, true);
    gs->resetGame(11, true); // clock never started
    EXPECT_TRUE(recorded.empty());

    gs->actualTime = 42.7f;
    gs->moves = 9;
    gs->score = 35;
    gs->resetGame(12, true);
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_FALSE(recorded[0].won);
    EXPECT_EQ(recorded[0].time, 42);
    EXPECT_EQ(recorded[0].moves, 9);
    EXPECT_EQ(recorded[0].score, 35);
    EXPECT_EQ(recorded[0].seed, 11);
    EXPECT_TRUE(recorded[0].draw1);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(gameOverTypes, (std::vector<int>{-1}));

    // Draw three reports -3; a won game is not a loss.
    engine->settings().setInt("isDraw3", 1);
    // Only brings the draw-three setting into force. The clock has stood at -1 since the deal
    // before, so this adds no loss.
    gs->resetGame(13, true);
    gs->actualTime = 5;
    gs->resetGame(14, true);
    EXPECT_EQ(gameOverTypes.back(), -3);
    EXPECT_FALSE(recorded.back().draw1);
    gs->actualTime = 5;
    gs->isGameWon = true;
    gs->resetGame(15, true);
    // The two losses are the games with seeds 11 and 13; the won game with seed 14 adds none.
    EXPECT_EQ(recorded.size(), 2u);
}

// New, Restart and New again after one move: one loss, and each new deal's
// clock stands until the first touch, however long the player waits.
TEST_F(DealTest, OnlyAGameWhoseClockStartedCountsALoss) {
    start();
    int losses = 0;
    gs->hooks.onAccumulateStats = [&](bool won, int, int, int, bool, int, bool) { losses += won ? 0 : 1; };
    gs->resetGame(1, true);
    engine->steps(60);
    gs->drawCard(1); // the first touch starts the clock
    // Zero is the running clock's first value; 120 frames then carry it past one second.
    gs->actualTime = 0;
    engine->steps(120);
    ASSERT_GT(gs->actualTime, 1.0f);
    // Only the first of these three deals replaces a game with a running clock. The other two find
    // it at -1, which is why the total stays at one.
    for (auto deal : std::vector<std::function<void()>>{[&] { gs->resetGame(); }, [&] { gs->restartGame(); }, [&] { gs->resetGame(); }}) {
        deal();
        EXPECT_EQ(gs->actualTime, -1);
        EXPECT_EQ(gs->moves, 0);
        engine->steps(120);
        EXPECT_EQ(gs->actualTime, -1) << "the clock runs before a touch";
    }
    EXPECT_EQ(losses, 1);
}

// The setting is read when dealing, so a change takes effect with the next resetGame.
TEST_F(DealTest, DrawModeComesFromTheSetting) {
    start();
    engine->settings().setInt("isDraw3", 1);
    plat::Log::startCapture();
    gs->resetGame(1, true);
    EXPECT_TRUE(plat::Log::contains("has draw 1: False"));
    plat::Log::stopCapture();
    EXPECT_EQ(gs->cardsToDraw, 3);
    EXPECT_FALSE(gs->hasDraw1);
    engine->settings().setInt("isDraw3", 0);
    gs->resetGame(1, true);
    EXPECT_EQ(gs->cardsToDraw, 1);
    EXPECT_TRUE(gs->hasDraw1);
}

// Each load replaces both lists, and they stay equally long because a bad line gives zeros instead
// of being dropped. An unreadable seed zeroes its turn too: "12x,4" gives 0 and 0, while "9,y"
// keeps the 9. 4294967297 is 2^32 + 1 and would pass as seed 1 if it were merely cut to 32 bits.
TEST_F(DealTest, SeedListLoaderRules) {
    start();
    struct Case { std::string text; std::vector<int32_t> games, turns; };
    std::vector<Case> cases = {
        {"5,1,90\n7,2,80\n", {5, 7}, {1, 2}},
        {"5,1,90\n7,2,80", {5}, {1}},          // the part after the last line feed is ignored
        {"", {}, {}},
        {"-3,0,1\n\n", {-3, 0}, {0, 0}},        // an empty line reads as zeros (logged)
        {"12,4\n", {12}, {4}},
        {"12,4\r\n8,1,3\r\n", {12, 8}, {4, 1}},   // line ends of another system
        {"12x,4\n4294967297,1\n9,y\n", {0, 0, 9}, {0, 0, 0}}, // unreadable or past 32 bits: logged, zero
    };
    for (auto& c : cases) {
        gs->loadWinningGamesFrom(c.text);
        EXPECT_EQ(gs->winningGames, c.games) << c.text;
        EXPECT_EQ(gs->winningTurns, c.turns) << c.text;
    }
}

// The level number counts from zero and is taken modulo the list length: with three seeds, 3 % 3 =
// 0 gives 100 and 7 % 3 = 1 gives 200.
TEST_F(DealTest, LevelNumbersWrapAroundTheList) {
    start("100,0,1\n200,0,1\n300,0,1\n");
    gs->playDailyChallenge(1, "VELMARK 1 : 2");
    EXPECT_EQ(gs->seed, 200);
    EXPECT_TRUE(gs->levelHeader->active);
    EXPECT_EQ(gs->levelHeader->text->text, "VELMARK 1 : 2");
    gs->playDailyChallenge(3, "x");
    EXPECT_EQ(gs->seed, 100);
    gs->playDailyChallenge(7, "x");
    EXPECT_EQ(gs->seed, 200);
}

TEST_F(DealTest, RandomAndWinningDealsSendTheirEvents) {
    start("100,0,1\n200,0,1\n");
    gs->resetGame();
    EXPECT_GE(gs->seed, 0);
    EXPECT_LE(gs->seed, 200000);
    gs->WinningDeals();
    // The pick from the list is random, so either seed is right.
    EXPECT_TRUE(gs->seed == 100 || gs->seed == 200);
    EXPECT_EQ(events.count("reset_game"), 1);
    EXPECT_EQ(events.count("play_winning_hand"), 1);
}

// The field is handed out and then counted up. With verifyAutoplay on, it is an index into the
// winning list instead of a seed, so it has to go back to 0 before the second half.
TEST_F(DealTest, AutoplaySeedsCountOrWalkTheList) {
    start("100,0,1\n200,0,1\n");
    gs->autoplaySeed = 5;
    EXPECT_EQ(gs->nextAutoplaySeedValue(), 5);
    EXPECT_EQ(gs->nextAutoplaySeedValue(), 6);
    gs->verifyAutoplay = true;
    gs->autoplaySeed = 0;
    EXPECT_EQ(gs->nextAutoplaySeedValue(), 100);
    EXPECT_EQ(gs->nextAutoplaySeedValue(), 200);
}

TEST_F(DealTest, FirstGameWithoutSaveShowsTheMapAndDealsTheFirstSeed) {
    start("77,0,1\n");
    EXPECT_EQ(gs->seed, 77);
    EXPECT_TRUE(cs->isShown());
    EXPECT_TRUE(gs->saveRestore != nullptr);
    // The record exists in memory, but the first deal alone writes no save file.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "gameState.dat"));
    EXPECT_EQ(gs->deckPile->count(), 24);
    EXPECT_EQ(UndoMove::undoCount(), 0);
}

TEST_F(DealTest, DealAnimationGlidesCardsIntoPlace) {
    start();
    gs->resetGame(3, true);
    Card* top = gs->tablePile[6]->lastCard();
    // The card starts below the screen and glides to its place.
    EXPECT_TRUE(top->isAnimating);
    engine->steps(120);
    EXPECT_FALSE(top->isAnimating);
    plat::Vec3 p = top->gameobject->position;
    EXPECT_EQ(p.x, 150);
    // Six cards lie under the top one and each shifts the next by -8, so y is 120 - 48 = 72. The
    // comparison is exact because the glide must end on the place itself, not near it.
    EXPECT_EQ(p.y, std::round(120.0f + 6 * -8.0f));
}
