/*
 * Checks how finished games turn into statistics, how these are stored, loaded and reset, and what
 * the statistics and rules pages draw. Games go into a GameStats, which keeps one record per draw
 * mode; the tests then read the records or the stored keys. Storage passes through
 * SecurePlayerPrefs, state shared by the whole process, so tests that touch it use the fixture,
 * which binds it to a store in memory. The page tests draw into a recording GUI and inspect the
 * entries of the frame.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "prefs/secure_player_prefs.h"
#include "platform/headless/headless_engine.h"
#include "platform/random.h"
#include "table/game_stats.h"

namespace {

// Gives each test an empty store. Release comes before Init so that a binding left by an earlier
// test does not carry over, and again in TearDown, which runs before the settings member that
// SecurePlayerPrefs writes to is destroyed.
class GameStatsTest : public ::testing::Test {
protected:
    void SetUp() override {
        SecurePlayerPrefs::Release();
        // Seeded before Init, so that any draws from the global generator during the test repeat
        // from run to run.
        plat::Random::global().seed(3);
        SecurePlayerPrefs::Init(settings);
    }
    void TearDown() override { SecurePlayerPrefs::Release(); }

    plat::MemorySettings settings;
    GameStats stats;
};

// Key suffixes: a stored key is the mode followed by one of these, as in Draw1gamesWon. They are
// 21 integers and three PlayerID texts. A new record field needs an entry here and in
// distinctRecord, or the storage test passes without covering it.
const char* kFieldNames[] = {
    "gamesWon", "gamesLost", "myShortestTime", "myShortestTimeSeed", "shortestTime", "shortestTimeSeed",
    "shortestTimePlayerID", "longestTime", "totalTime", "totalTimeWinningGames", "myFewestMoves",
    "myFewestMovesSeed", "fewestMoves", "fewestMovesSeed", "fewestMovesPlayerID", "mostMoves", "winsWithoutUndo",
    "myHighStandardScore", "myHighStandardScoreSeed", "highStandardScore", "highStandardScoreSeed",
    "highStandardScorePlayerID", "currentWinningStreak", "longestWinningStreak",
};

// Every field a different value, texts included.
GameStatsInfo distinctRecord(int base) {
    GameStatsInfo g;
    int v = base;
    // Counts up through the 21 integers, so base 10 gives 10 to 30 and base 100 gives 100 to 120.
    // The two ranges do not overlap, so a value stored under the wrong field or the wrong mode
    // breaks the comparison.
    for (int32_t* f : {&g.gamesWon, &g.gamesLost, &g.myShortestTime, &g.myShortestTimeSeed, &g.shortestTime,
                       &g.shortestTimeSeed, &g.longestTime, &g.totalTime, &g.totalTimeWinningGames, &g.myFewestMoves,
                       &g.myFewestMovesSeed, &g.fewestMoves, &g.fewestMovesSeed, &g.mostMoves, &g.winsWithoutUndo,
                       &g.myHighStandardScore, &g.myHighStandardScoreSeed, &g.highStandardScore,
                       &g.highStandardScoreSeed, &g.currentWinningStreak, &g.longestWinningStreak})
        *f = v++;
    // Replaces base + 3 with a negative number, so that storing and loading must keep the sign.
    g.myShortestTimeSeed = -7;
    g.shortestTimePlayerID = "p" + std::to_string(base);
    g.fewestMovesPlayerID = "q" + std::to_string(base);
    g.highStandardScorePlayerID = "r" + std::to_string(base);
    return g;
}

// Pairs the labels of a statistics page in drawing order: the first is the title and is skipped,
// then each name is followed by its value. A last label without a partner is dropped. The pairing
// assumes a single title, as a second one shifts the pairs after it by one.
std::vector<std::pair<std::string, std::string>> rowsOf(const plat::RecordingGui& gui) {
    std::vector<std::string> labels;
    for (auto& e : gui.entries())
        if (e.kind == "label") labels.push_back(e.text);
    std::vector<std::pair<std::string, std::string>> rows;
    for (size_t i = 1; i + 1 < labels.size(); i += 2) rows.emplace_back(labels[i], labels[i + 1]);
    return rows;
}

// Where a label is drawn more than once, the first match wins. The marker for an absent row keeps
// it distinct from a row whose value is empty.
std::string valueOf(const plat::RecordingGui& gui, const std::string& label) {
    for (auto& [l, v] : rowsOf(gui))
        if (l == label) return v;
    return "<missing>";
}

} // namespace

TEST_F(GameStatsTest, FirstWinSetsBothEndsOfTimeAndMoves) {
    // The arguments are won, time, moves, score, undo used and seed. On an empty record the
    // shortest time and the fewest moves are 0, which has to count as unset: a plain minimum of 0
    // and 125 would stay 0.
    stats.accumulateDraw1(true, 125, 90, 640, false, 1234);
    auto& g = stats.gameStatsDraw1;
    EXPECT_EQ(g.gamesWon, 1);
    EXPECT_EQ(g.myShortestTime, 125);
    EXPECT_EQ(g.longestTime, 125);
    EXPECT_EQ(g.myShortestTimeSeed, 1234);
    EXPECT_EQ(g.myFewestMoves, 90);
    EXPECT_EQ(g.mostMoves, 90);
    EXPECT_EQ(g.myFewestMovesSeed, 1234);
    EXPECT_EQ(g.myHighStandardScore, 640);
    EXPECT_EQ(g.myHighStandardScoreSeed, 1234);
    EXPECT_EQ(g.winsWithoutUndo, 1);
    EXPECT_EQ(g.totalTime, 125);
    EXPECT_EQ(g.totalTimeWinningGames, 125);
    EXPECT_EQ(stats.gameStatsDraw3, GameStatsInfo{});
    // The key is written only for the mode played. It is no game counter: it reads 3 after one
    // game here and still 3 after five in the next test.
    EXPECT_EQ(SecurePlayerPrefs::GetInt("MyFirstDraw1"), 3);
    EXPECT_FALSE(SecurePlayerPrefs::HasKey("MyFirstDraw3"));
}

TEST_F(GameStatsTest, UpdateRuleOverASequenceOfGames) {
    struct Game { bool won; int time, moves, score; bool undo; int seed; };
    // The lost game has the lowest time and moves of all, 40 and 10, so the shortest time and
    // fewest moves come out wrong if losses are allowed to set them.
    for (auto& g : std::vector<Game>{{true, 300, 120, 500, true, 1},
                                     {true, 100, 150, 800, false, 2},
                                     {false, 40, 10, 0, false, 3},
                                     {true, 200, 100, 700, false, 4},
                                     {true, 250, 200, 800, true, 5}})
        stats.accumulateDraw3(g.won, g.time, g.moves, g.score, g.undo, g.seed);
    auto& s = stats.gameStatsDraw3;
    EXPECT_EQ(s.gamesWon, 4);
    EXPECT_EQ(s.gamesLost, 1);
    EXPECT_EQ(s.myShortestTime, 100);
    EXPECT_EQ(s.myShortestTimeSeed, 2);
    EXPECT_EQ(s.longestTime, 300);
    // 300 + 100 + 40 + 200 + 250: the lost game counts here, but not in the 850 of the winning
    // games.
    EXPECT_EQ(s.totalTime, 890);
    EXPECT_EQ(s.totalTimeWinningGames, 850);
    EXPECT_EQ(s.myFewestMoves, 100);
    EXPECT_EQ(s.myFewestMovesSeed, 4);
    EXPECT_EQ(s.mostMoves, 200);
    // Only games 2 and 4 were won without undo. The lost game had none either and must not count.
    EXPECT_EQ(s.winsWithoutUndo, 2);
    EXPECT_EQ(s.myHighStandardScore, 800); // a tie keeps the first seed
    EXPECT_EQ(s.myHighStandardScoreSeed, 2);
    EXPECT_EQ(s.currentWinningStreak, 2); // the loss broke the first run
    EXPECT_EQ(s.longestWinningStreak, 2);
    EXPECT_EQ(SecurePlayerPrefs::GetInt("MyFirstDraw3"), 3);
    EXPECT_FALSE(SecurePlayerPrefs::HasKey("MyFirstDraw1"));
}

TEST_F(GameStatsTest, AbandonResetsTheCurrentStreakButNotTheLongest) {
    for (int i = 0; i < 3; ++i) stats.accumulateDraw1(true, 60, 80, 100, false, i);
    stats.accumulateDraw1(false, 30, 5, 0, false, 9);
    EXPECT_EQ(stats.gameStatsDraw1.currentWinningStreak, 0);
    EXPECT_EQ(stats.gameStatsDraw1.longestWinningStreak, 3);
    EXPECT_EQ(stats.gameStatsDraw1.gamesLost, 1);
    // Three wins of 60 make 180, and the lost game adds its 30 to this total alone.
    EXPECT_EQ(stats.gameStatsDraw1.totalTime, 210);
    EXPECT_EQ(stats.gameStatsDraw1.totalTimeWinningGames, 180);
}

TEST_F(GameStatsTest, AllTwentyFourKeysPerModeAreStoredProtectedAndReadBack) {
    stats.gameStatsDraw1 = distinctRecord(10);
    stats.gameStatsDraw3 = distinctRecord(100);
    // Taken as a baseline, since saves made before this point are not the concern. The call below
    // is expected to save twice.
    int saves = settings.saveCount();
    stats.saveGameStats();
    EXPECT_EQ(settings.saveCount(), saves + 2);
    for (const char* mode : {"Draw1", "Draw3"})
        for (const char* f : kFieldNames) {
            std::string key = std::string(mode) + f;
            ASSERT_TRUE(settings.hasKey(key)) << key;
            std::string raw = settings.getString(key);
            EXPECT_EQ(raw.size() % 4, 0u) << key; // Base64, not the clear value
            // A number stored in the clear would parse here, so the check fails if the protection
            // is bypassed.
            EXPECT_EQ(SecurePlayerPrefs::parseInt(raw), std::nullopt) << key;
        }
    EXPECT_EQ(SecurePlayerPrefs::GetInt("Draw1gamesWon"), 10);
    EXPECT_EQ(SecurePlayerPrefs::GetString("Draw3fewestMovesPlayerID"), "q100");

    // A second object starts without these values, so equality can only come from the stored keys.
    GameStats loaded;
    loaded.loadGameStats();
    EXPECT_EQ(loaded.gameStatsDraw1, stats.gameStatsDraw1);
    EXPECT_EQ(loaded.gameStatsDraw3, stats.gameStatsDraw3);
}

TEST_F(GameStatsTest, AbsentKeysLoadAsZeroAndEmpty) {
    GameStats loaded;
    // Filled beforehand, so the load has to overwrite old values with the defaults; skipping
    // absent keys would leave them in place.
    loaded.gameStatsDraw1 = distinctRecord(5);
    loaded.loadGameStats();
    EXPECT_EQ(loaded.gameStatsDraw1, GameStatsInfo{});
}

TEST_F(GameStatsTest, ResetClearsCountersSetsSeedsToMinusOneKeepsTextsAndSaves) {
    stats.gameStatsDraw1 = distinctRecord(10);
    stats.gameStatsDraw3 = distinctRecord(100);
    int saves = settings.saveCount();
    stats.resetGameStats();
    EXPECT_GT(settings.saveCount(), saves);
    for (auto* g : {&stats.gameStatsDraw1, &stats.gameStatsDraw3}) {
        EXPECT_EQ(g->gamesWon, 0);
        EXPECT_EQ(g->totalTime, 0);
        EXPECT_EQ(g->longestWinningStreak, 0);
        // Cleared seeds become -1, not 0, because 0 is a seed that a game can pass, as the first
        // win of the streak test does.
        for (int32_t seed : {g->shortestTimeSeed, g->myShortestTimeSeed, g->fewestMovesSeed, g->myFewestMovesSeed,
                             g->highStandardScoreSeed, g->myHighStandardScoreSeed})
            EXPECT_EQ(seed, -1);
    }
    EXPECT_EQ(stats.gameStatsDraw1.shortestTimePlayerID, "p10");
    EXPECT_EQ(stats.gameStatsDraw3.highStandardScorePlayerID, "r100");
    EXPECT_EQ(SecurePlayerPrefs::GetInt("Draw3myFewestMovesSeed"), -1);
    // The default of 99 tells a stored zero from a missing key: had the reset deleted the key, 99
    // would come back.
    EXPECT_EQ(SecurePlayerPrefs::GetInt("Draw1gamesWon", 99), 0);
}

TEST(GameStatsTexts, WinPercentageAndAverageTime) {
    // The percentage is won / (won + lost), and the average is the winning time divided by the
    // wins, then held between shortest and longest. For example 400 / 2 = 200 gives 3:20, while
    // 200 / 5 = 40 is raised to 100 and 1000 / 2 = 500 is lowered to 150. Without a win there is
    // nothing to divide by, and the text is a question mark.
    struct Case { int won, lost, shortest, longest, totalWinning; std::string wonText, average; };
    for (auto& c : std::vector<Case>{
             {0, 0, 0, 0, 0, "0 (0%)", "?"},      // nothing counted: the empty text
             {0, 3, 0, 0, 0, "0  (0.00 %)", "?"},
             {1, 2, 100, 100, 100, "1  (33.33 %)", "1:40"},
             {2, 1, 100, 300, 400, "2  (66.67 %)", "3:20"},
             {1, 31, 50, 50, 50, "1  (3.13 %)", "0:50"},      // 3.125 rounds away from zero
             {5, 0, 100, 300, 200, "5  (100.00 %)", "1:40"},  // total below shortest × wins
             {2, 0, 100, 150, 1000, "2  (100.00 %)", "2:30"}, // and above longest
         }) {
        GameStatsInfo g;
        g.gamesWon = c.won;
        g.gamesLost = c.lost;
        g.myShortestTime = c.shortest;
        g.longestTime = c.longest;
        g.totalTimeWinningGames = c.totalWinning;
        SCOPED_TRACE(c.wonText);
        // 1 of 32 games is exactly 3.125 %. Plain printf rounding to two places commonly gives
        // 3.12 for such a tie, so the formatting has to round the half up itself.
        EXPECT_EQ(GameStatsPages::gamesWonText(g), c.wonText);
        EXPECT_EQ(GameStatsPages::averageWinningTimeText(g), c.average);
    }
}

TEST_F(GameStatsTest, StatsTableShowsTheRowsInOrder) {
    plat::RecordingGui gui({1080, 1920});
    // The last argument scales the layout. A row is 25 units high, so 75 pixels at scale 3 here
    // and 50 at scale 2 in the screen test.
    GameStatsPages pages(gui, nullptr, 3);
    stats.accumulateDraw1(true, 100, 90, 640, true, 1);
    stats.accumulateDraw1(true, 300, 120, 500, false, 2);
    stats.accumulateDraw1(false, 10, 1, 0, false, 3);
    float end = pages.gameplayStatsPage("Draw 1", 60, stats.gameStatsDraw1);
    // The page returns the y below its last row, which is where a following page can start: one
    // title row and 11 statistics from 60 on end at 960.
    EXPECT_FLOAT_EQ(end, 60 + 12 * 75);
    auto labels = gui.texts("label");
    ASSERT_FALSE(labels.empty());
    EXPECT_EQ(labels[0], "Game Style: Draw 1");
    auto rows = rowsOf(gui);
    std::vector<std::pair<std::string, std::string>> expected = {
        {"Games Won", "2  (66.67 %)"},     {"Games Lost", "1"},
        {"Shortest Winning Time", "1:40"}, {"Longest Winning Time", "5:00"},
        {"Average Winning Time", "3:20"},  {"Fewest Winning Moves", "90"},
        {"Most Winning Moves", "120"},     {"Wins Without Undo", "1"},
        {"High Score", "640"},             {"Current Winning Streak", "0"},
        {"Longest Winning Streak", "2"},
    };
    EXPECT_EQ(rows, expected);
    // Values sit on the right, right-aligned, one row height apart.
    auto& e = gui.entries();
    auto value = std::find_if(e.begin(), e.end(), [](auto& x) { return x.text == "2  (66.67 %)"; });
    ASSERT_NE(value, e.end());
    EXPECT_EQ(value->style.alignment, 1);
    // The title takes the row at 60, so the first value stands one row lower, at 135.
    EXPECT_FLOAT_EQ(value->rect.y, 60 + 75);
    EXPECT_FLOAT_EQ(value->rect.height, 75);
}

TEST_F(GameStatsTest, StatsScreenFramesBothModesAndItsButtonsAct) {
    plat::RecordingGui gui({1080, 1920});
    GameStatsPages pages(gui, nullptr, 2);
    stats.accumulateDraw1(true, 100, 90, 640, false, 1);
    stats.accumulateDraw3(true, 200, 80, 300, false, 2);

    // A frame is beginFrame, then a press if there is one, then the draw. beginFrame drops the
    // entries of the frame before; the checks that a text is gone depend on it.
    gui.beginFrame();
    EXPECT_EQ(pages.drawStatsScreen(stats), GameStatsPages::PageAction::None);
    // A reference to the live list, so the searches below see the current frame.
    auto& e = gui.entries();
    auto at = [&](const std::string& text) {
        return std::find_if(e.begin(), e.end(), [&](auto& x) { return x.text == text; });
    };
    ASSERT_NE(at("Game Style: Draw 1"), e.end());
    ASSERT_NE(at("Game Style: Draw 3"), e.end());
    EXPECT_FLOAT_EQ(at("Game Style: Draw 1")->rect.y, 40);                      // 20 × retina
    EXPECT_FLOAT_EQ(at("Game Style: Draw 3")->rect.y, 40 + 12 * 50 + 20);        // 10 × retina below
    // The first page ends at 40 + 600 = 640, the second runs from 660 to 1260, and 60 more are
    // left free below it, 1320 in all.
    EXPECT_EQ(pages.statsHeight, 40 + 12 * 50 + 20 + 12 * 50 + 60);
    auto scroll = std::find_if(e.begin(), e.end(), [](auto& x) { return x.kind == "scroll"; });
    ASSERT_NE(scroll, e.end());
    auto reset = at("Reset");
    ASSERT_NE(reset, e.end());
    EXPECT_EQ(reset->rect, (plat::Rect{1080 - 20 - 168, 50, 168, 52}));
    // The view begins below Reset (50 + 52 + 8 × 2) and ends 97 × 2 above
    // the bottom: no row ever passes under the button.
    EXPECT_FLOAT_EQ(scroll->rect.y, 118);
    // The height is 1608, so the view covers y 118 to 1726.
    EXPECT_FLOAT_EQ(scroll->rect.height, 1920 - 97 * 2 - 118);
    EXPECT_GE(scroll->rect.y, reset->rect.y + reset->rect.height);
    auto done = at("Done");
    ASSERT_NE(done, e.end());
    EXPECT_FLOAT_EQ(done->rect.width, 336);
    EXPECT_FLOAT_EQ(done->rect.x + done->rect.width / 2, 540);
    EXPECT_GE(done->rect.y, scroll->rect.height);
    EXPECT_NE(std::find_if(e.begin(), e.end(), [&](auto& x) { return x.kind == "texture" && x.text == pages.guiTransparentBottomTexture; }), e.end());

    // Reset asks first; No keeps everything.
    gui.beginFrame();
    // The press only opens the question: this frame returns None and the counters stay. The
    // question is looked for in the next frame.
    gui.press("Reset");
    EXPECT_EQ(pages.drawStatsScreen(stats), GameStatsPages::PageAction::None);
    EXPECT_EQ(stats.gameStatsDraw1.gamesWon, 1);
    gui.beginFrame();
    pages.drawStatsScreen(stats);
    EXPECT_TRUE(gui.hasText("Reset all statistics?"));
    // hasText compares whole texts, so the question, which starts with the same word, does not
    // count as the button.
    EXPECT_FALSE(gui.hasText("Reset"));
    gui.beginFrame();
    gui.press("No");
    EXPECT_EQ(pages.drawStatsScreen(stats), GameStatsPages::PageAction::None);
    EXPECT_EQ(stats.gameStatsDraw1.gamesWon, 1);
    gui.beginFrame();
    pages.drawStatsScreen(stats);
    EXPECT_TRUE(gui.hasText("Reset"));
    EXPECT_FALSE(gui.hasText("Reset all statistics?"));
    // Reset, then Yes: the statistics go.
    gui.beginFrame();
    gui.press("Reset");
    pages.drawStatsScreen(stats);
    gui.beginFrame();
    gui.press("Yes");
    // When the action comes back, the page has already reset the records and stored them, as the
    // next two checks show; the caller has nothing left to clear.
    EXPECT_EQ(pages.drawStatsScreen(stats), GameStatsPages::PageAction::Reset);
    EXPECT_EQ(stats.gameStatsDraw1.gamesWon, 0);
    EXPECT_EQ(SecurePlayerPrefs::GetInt("Draw3myShortestTimeSeed"), -1);
    gui.beginFrame();
    pages.drawStatsScreen(stats);
    // With wins and losses both back at zero, the text for no games at all returns instead of a
    // percentage with decimals.
    EXPECT_EQ(valueOf(gui, "Games Won"), "0 (0%)");
    EXPECT_EQ(valueOf(gui, "Average Winning Time"), "?");

    // Scrolled away from the top first, so that the zero below can only be the work of Done.
    pages.statsScrollPosition = {0, 40};
    gui.beginFrame();
    gui.press("Done");
    EXPECT_EQ(pages.drawStatsScreen(stats), GameStatsPages::PageAction::Done);
    EXPECT_EQ(pages.statsScrollPosition, (plat::Vec2{0, 0}));
}

TEST_F(GameStatsTest, DraggingScrollsThePagesWithinTheirContent) {
    // Dragging needs real pointer input, so this test takes the GUI and input of one engine; the
    // other page tests pass no input.
    plat::HeadlessEngine engine("/tmp");
    auto& gui = engine.recordingGui();
    GameStatsPages pages(gui, &engine.input(), 1);
    // One frame: the pointer is placed before the button changes, so a press starts at the new
    // position, and the page is drawn last, since drawing is what reads the drag. The page gets a
    // height of only 300, which leaves content to scroll to.
    auto frame = [&](float y, bool held) {
        engine.pointerTo({500, y});
        if (held) engine.pointerDown();
        else engine.pointerUp();
        gui.beginFrame();
        pages.rulesPage(1080, 300);
    };
    frame(400, true);   // press: nothing moves yet
    EXPECT_FLOAT_EQ(pages.rulesScrollPosition.y, 0);
    // Pointer y grows upwards, so going from 400 to 460 raises the scroll offset by the same 60.
    frame(460, true);   // finger up 60 px
    EXPECT_FLOAT_EQ(pages.rulesScrollPosition.y, 60);
    EXPECT_FLOAT_EQ(pages.deltaY, 60);
    frame(500, false);  // released: stays
    EXPECT_FLOAT_EQ(pages.rulesScrollPosition.y, 60);
    frame(900, true);
    // Going from 900 to 0 moves the offset by -900, far more than the page was scrolled, so it
    // stops at 0 and does not turn negative.
    frame(0, true);     // far down: clamped at the top
    EXPECT_FLOAT_EQ(pages.rulesScrollPosition.y, 0);
}

TEST(GameStatsRules, RulesPageShowsTitleParagraphsAndTheScoringTable) {
    plat::RecordingGui gui({1080, 1920});
    GameStatsPages pages(gui, nullptr, 3);
    gui.beginFrame();
    pages.rulesPage(1080, 1600);
    // Empty labels serve as spacing and are left out, so the fixed indices below count visible
    // texts only. The spacers are counted separately further down.
    std::vector<std::string> texts;
    for (auto& t : gui.texts("label"))
        if (!t.empty()) texts.push_back(t);
    // Title, paragraphs, the scoring table, two paragraphs, then the controls:
    // a paragraph and the table of keys.
    ASSERT_EQ(texts.size(), 1u + 3 + 2 + 12 + 2 + 1 + 2 + 24);
    EXPECT_EQ(texts[0], "Solitaire Rules:");
    EXPECT_EQ(texts[1].rfind("The classic Klondike Solitaire with a new beautiful design set inside a castle!", 0), 0u);
    EXPECT_EQ(texts[2].rfind("The object of the game is to sort the cards by suit and rank", 0), 0u);
    EXPECT_EQ(texts[3], "Play the standard one-card or three-card draw. Stuck on a move? Use the hint button to show you "
                        "the move, or click New Game to restart or deal a new hand. ");
    // Skips the title and three paragraphs, then takes 14 cells: two headers and six rows of move
    // and points.
    std::vector<std::string> table(texts.begin() + 4, texts.begin() + 18);
    EXPECT_EQ(table, (std::vector<std::string>{"Move", "Points", "Waste To Table", "5", "Waste to Suit Pile", "10",
                                               "Table to Suit Pile", "10", "Turn over Table card", "5",
                                               "Suit Pile to Table", "-15", "Recycle waste (Draw 1)", "-100"}));
    EXPECT_EQ(texts[18].rfind("Moving cards directly from the Waste stack to a Suit Pile awards 10 points.", 0), 0u);
    EXPECT_EQ(texts[19].rfind("Time can also play a factor in Solitaire, if the Timed game option is selected (coming soon!).", 0), 0u);
    EXPECT_NE(texts[19].find("700,000"), std::string::npos);
    EXPECT_NE(texts[19].find("25,000"), std::string::npos);
    EXPECT_EQ(texts[20].rfind("Mouse: tap, double-click or right-click a card", 0), 0u);
    EXPECT_EQ(texts[21], "Key");
    // Every key of keyboard play is listed with what it does.
    for (const char* k : {"1 - 7", "W", "F1 - F4, Shift+1 - 4", "Arrows", "Return, Space", "D, Space", "U, Ctrl+Z", "H", "N", "Esc", "F11"})
        EXPECT_NE(std::find(texts.begin() + 23, texts.end(), k), texts.end()) << k;
    // One empty line after the table, three at the end.
    auto all = gui.texts("label");
    EXPECT_EQ(std::count(all.begin(), all.end(), ""), 4);
    EXPECT_EQ(all.back(), "");
    auto& e = gui.entries();
    EXPECT_EQ(e.front().kind, "scroll");
    // The scroll view is the first entry and fills exactly the size passed in.
    EXPECT_EQ(e.front().rect, (plat::Rect{0, 0, 1080, 1600}));
    // The scoring table: black text on flat grey, 0.5 for the header and
    // 0.8 for the rows, with no dark box drawn behind it.
    for (auto& x : e) {
        if (x.kind != "label") continue;
        bool header = x.text == "Move" || x.text == "Points";
        // Cells are recognised by their text, so repeated points such as 5 and 10 match each time.
        // Any other label with the same text would be held to the row style too.
        bool row = std::any_of(table.begin() + 2, table.end(), [&](const std::string& t) { return t == x.text; });
        if (!header && !row) continue;
        SCOPED_TRACE(x.text);
        ASSERT_TRUE(x.style.background.has_value());
        float grey = header ? 0.5f : 0.8f;
        EXPECT_EQ(*x.style.background, (plat::Color{grey, grey, grey, 1}));
        EXPECT_EQ(x.style.textColor, (plat::Color{0, 0, 0, 1}));
    }
    EXPECT_EQ(std::count_if(e.begin(), e.end(), [](auto& x) { return x.kind == "box"; }), 0);
}

TEST_F(GameStatsTest, RulesScreenDoneResetsItsScroll) {
    plat::RecordingGui gui({1080, 1920});
    GameStatsPages pages(gui, nullptr, 1);
    // A nonzero start makes the return to the top visible.
    pages.rulesScrollPosition = {0, 10};
    gui.beginFrame();
    EXPECT_EQ(pages.drawRulesScreen(), GameStatsPages::PageAction::None);
    // The rules have nothing to clear, so the button of the statistics screen must not appear
    // here.
    EXPECT_FALSE(gui.hasText("Reset"));
    gui.beginFrame();
    gui.press("Done");
    EXPECT_EQ(pages.drawRulesScreen(), GameStatsPages::PageAction::Done);
    EXPECT_EQ(pages.rulesScrollPosition, (plat::Vec2{0, 0}));
}
