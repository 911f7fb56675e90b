/*
 * Keeps the win and loss statistics for one-card and three-card draw, stores them as preferences,
 * and draws the statistics and rules pages. One table of member pointers drives saving, loading
 * and resetting, so the three agree on the fields. accumulateStatsInto changes the numbers in
 * memory only; saveGameStats has to be called to store them. The pages are drawn anew on each
 * call, keep their scroll position between calls, and report a press of Done or a confirmed reset
 * to the caller.
 */
#include "table/game_stats.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "prefs/secure_player_prefs.h"
#include "table/game_script.h"

namespace {

// The 24 stored fields in order; exactly one of the two members is set.
struct Field {
    // Forms the storage key together with the game type, as in "Draw1gamesWon", so renaming an
    // entry cuts it off from values already saved.
    const char* name;
    int32_t GameStatsInfo::*number;
    std::string GameStatsInfo::*text;
};

const std::vector<Field>& fields() {
    using G = GameStatsInfo;
    static const std::vector<Field> f = {
        {"gamesWon", &G::gamesWon, nullptr},
        {"gamesLost", &G::gamesLost, nullptr},
        {"myShortestTime", &G::myShortestTime, nullptr},
        {"myShortestTimeSeed", &G::myShortestTimeSeed, nullptr},
        {"shortestTime", &G::shortestTime, nullptr},
        {"shortestTimeSeed", &G::shortestTimeSeed, nullptr},
        {"shortestTimePlayerID", nullptr, &G::shortestTimePlayerID},
        {"longestTime", &G::longestTime, nullptr},
        {"totalTime", &G::totalTime, nullptr},
        {"totalTimeWinningGames", &G::totalTimeWinningGames, nullptr},
        {"myFewestMoves", &G::myFewestMoves, nullptr},
        {"myFewestMovesSeed", &G::myFewestMovesSeed, nullptr},
        {"fewestMoves", &G::fewestMoves, nullptr},
        {"fewestMovesSeed", &G::fewestMovesSeed, nullptr},
        {"fewestMovesPlayerID", nullptr, &G::fewestMovesPlayerID},
        {"mostMoves", &G::mostMoves, nullptr},
        {"winsWithoutUndo", &G::winsWithoutUndo, nullptr},
        {"myHighStandardScore", &G::myHighStandardScore, nullptr},
        {"myHighStandardScoreSeed", &G::myHighStandardScoreSeed, nullptr},
        {"highStandardScore", &G::highStandardScore, nullptr},
        {"highStandardScoreSeed", &G::highStandardScoreSeed, nullptr},
        {"highStandardScorePlayerID", nullptr, &G::highStandardScorePlayerID},
        {"currentWinningStreak", &G::currentWinningStreak, nullptr},
        {"longestWinningStreak", &G::longestWinningStreak, nullptr},
    };
    return f;
}

// Counters saturate instead of overflowing.
int32_t plus(int32_t a, int32_t b) {
    // The sum is formed in 64 bits and then clamped: 2147483647 plus 1 stays 2147483647.
    int64_t s = static_cast<int64_t>(a) + b;
    return static_cast<int32_t>(std::clamp<int64_t>(s, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

void markFirstWin(const char* key) {
    // Writes on the first win only; once the value is there, later wins leave the store alone.
    if (SecurePlayerPrefs::GetInt(key) != 3) SecurePlayerPrefs::SetInt(key, 3);
}

} // namespace

void GameStats::accumulateDraw1(bool didWin, int32_t time, int32_t moves, int32_t score, bool hadUndo, int32_t seed) {
    if (didWin) markFirstWin("MyFirstDraw1");
    accumulateStatsInto(gameStatsDraw1, didWin, time, moves, score, hadUndo, seed);
}

void GameStats::accumulateDraw3(bool didWin, int32_t time, int32_t moves, int32_t score, bool hadUndo, int32_t seed) {
    if (didWin) markFirstWin("MyFirstDraw3");
    accumulateStatsInto(gameStatsDraw3, didWin, time, moves, score, hadUndo, seed);
}

// Adds one finished game to a set of statistics. Records, win totals and streaks change on a win,
// while totalTime grows for lost games as well.
void GameStats::accumulateStatsInto(GameStatsInfo& g, bool didWin, int32_t time, int32_t moves, int32_t score,
                                    bool hadUndo, int32_t seed) {
    if (didWin) {
        g.gamesWon = plus(g.gamesWon, 1);
        // 0 stands for no record yet, so a first win of 120 seconds is taken, and a later one of
        // 150 leaves it and raises longestTime instead. The fewest moves work the same way.
        if (time < g.myShortestTime || g.myShortestTime == 0) {
            g.myShortestTime = time;
            g.myShortestTimeSeed = seed;
        }
        g.longestTime = std::max(g.longestTime, time);
        g.totalTimeWinningGames = plus(g.totalTimeWinningGames, time);
        if (moves < g.myFewestMoves || g.myFewestMoves == 0) {
            g.myFewestMoves = moves;
            g.myFewestMovesSeed = seed;
        }
        g.mostMoves = std::max(g.mostMoves, moves);
        if (!hadUndo) g.winsWithoutUndo = plus(g.winsWithoutUndo, 1);
        if (score > g.myHighStandardScore) {
            g.myHighStandardScore = score;
            g.myHighStandardScoreSeed = seed;
        }
        g.currentWinningStreak = plus(g.currentWinningStreak, 1);
        // Must follow the raise above: a streak going from 4 to 5 then lifts a longest streak of 4
        // to 5 in the same game.
        g.longestWinningStreak = std::max(g.longestWinningStreak, g.currentWinningStreak);
    } else {
        g.gamesLost = plus(g.gamesLost, 1);
        g.currentWinningStreak = 0;
    }
    g.totalTime = plus(g.totalTime, time);
}

void GameStats::saveGameStats() const {
    saveGameStatsForType("Draw1", gameStatsDraw1);
    saveGameStatsForType("Draw3", gameStatsDraw3);
}

void GameStats::loadGameStats() {
    loadGameStatsForType("Draw1", gameStatsDraw1);
    loadGameStatsForType("Draw3", gameStatsDraw3);
}

void GameStats::saveGameStatsForType(const std::string& gameType, const GameStatsInfo& g) {
    for (auto& f : fields()) {
        // Exactly one member pointer is set per field, so a null number means that the text member
        // is valid.
        if (f.number) SecurePlayerPrefs::SetInt(gameType + f.name, g.*f.number);
        else SecurePlayerPrefs::SetString(gameType + f.name, g.*f.text);
    }
    // One flush after the whole set instead of one per field.
    SecurePlayerPrefs::Save();
}

void GameStats::loadGameStatsForType(const std::string& gameType, GameStatsInfo& g) {
    for (auto& f : fields()) {
        if (f.number) g.*f.number = SecurePlayerPrefs::GetInt(gameType + f.name);
        else g.*f.text = SecurePlayerPrefs::GetString(gameType + f.name);
    }
}

// Sets the numbers to 0, then the six seeds to -1 so that they read as no deal. The loop zeroes
// the seeds too, so the order matters. Text fields keep their values.
void GameStats::resetGameStatsForType(GameStatsInfo& g) {
    for (auto& f : fields())
        if (f.number) g.*f.number = 0;
    g.shortestTimeSeed = g.myShortestTimeSeed = -1;
    g.fewestMovesSeed = g.myFewestMovesSeed = -1;
    g.highStandardScoreSeed = g.myHighStandardScoreSeed = -1;
}

void GameStats::resetGameStats() {
    resetGameStatsForType(gameStatsDraw1);
    resetGameStatsForType(gameStatsDraw3);
    // The cleared values are stored at once, so a reset also survives a restart without a further
    // save.
    saveGameStats();
}

// ---------------------------------------------------------------- pages

namespace {

const plat::Color kWhite{1, 1, 1, 1};
const plat::Color kBlack{0, 0, 0, 1};

plat::GuiStyle style(float size, int alignment, plat::Color color = kWhite, bool wrap = false) {
    plat::GuiStyle s;
    s.fontSize = size;
    s.alignment = alignment;
    s.textColor = color;
    s.wordWrap = wrap;
    return s;
}

const char* kRulesTitle = "Solitaire Rules:";
const char* kRulesParagraphs[] = {
    "The classic Klondike Solitaire with a new beautiful design set inside a castle! Travel across the velmarks, "
    "win levels for crowns and collect gems on the way.",
    "The object of the game is to sort the cards by suit and rank onto the four suit piles, from the Ace up to the "
    "King. On the table, build down in alternating colours; an empty table pile takes only a King. Turn cards from "
    "the stock onto the waste when no move is left.",
    "Play the standard one-card or three-card draw. Stuck on a move? Use the hint button to show you the move, or "
    "click New Game to restart or deal a new hand. ",
};
// Display text only. The points themselves are awarded in the card-move code, so a change there
// has to be repeated here.
const char* kRulesTable[][2] = {
    {"Waste To Table", "5"},        {"Waste to Suit Pile", "10"},     {"Table to Suit Pile", "10"},
    {"Turn over Table card", "5"},  {"Suit Pile to Table", "-15"},    {"Recycle waste (Draw 1)", "-100"},
};
const char* kRulesAfterTable[] = {
    "Moving cards directly from the Waste stack to a Suit Pile awards 10 points. Moving a card first to the table "
    "and then to a Suit Pile awards 15 points in all.",
    "Time can also play a factor in Solitaire, if the Timed game option is selected (coming soon!). A timed win then "
    "earns a bonus of 700,000 divided by the seconds played, at most 25,000 points.",
};
// How to play with the mouse and from the keyboard alone.
const char* kControlsText =
    "Mouse: tap, double-click or right-click a card to send it to the first pile it fits (the suit piles first), "
    "or drag it where it should go. Keyboard: pick a pile, then name where its card goes, or play it as a tap.";
// Each pair becomes a row of two cells in rulesPage; changing an entry changes the help text, not
// the key.
const char* kKeysTable[][2] = {
    {"1 - 7", "Pick a column's card"}, {"W", "Pick the waste's card"}, {"F1 - F4, Shift+1 - 4", "Pick a suit pile's card"},
    {"Pile key after a pick", "Move the card there"}, {"Arrows", "Move the cursor"}, {"Return, Space", "Play the card"},
    {"D, Space", "Draw from the stock"}, {"U, Ctrl+Z", "Undo"}, {"H", "Hint"}, {"N", "New game"},
    {"Esc", "Put the card back, close"}, {"F11", "Full screen"},
};

} // namespace

// The gui is held by reference and must outlive the pages. The input may be null, which merely
// turns off scrolling by drag.
GameStatsPages::GameStatsPages(plat::Gui& gui, const plat::Input* input, int r) : retina(r), gui_(gui), input_(input) {}

std::string GameStatsPages::gamesWonText(const GameStatsInfo& s) {
    int64_t total = static_cast<int64_t>(s.gamesWon) + s.gamesLost;
    // Nothing counted yet: the page's own empty text, not a rate of 0/0.
    if (total <= 0) return "0 (0%)";
    // Hundredths of a percent, halves away from zero, in whole numbers.
    int64_t num = static_cast<int64_t>(s.gamesWon) * 10000;
    // Doubling before the division rounds without floating point: 2 wins out of 3 give (40000 + 3)
    // / 6 = 6667, shown as 66.67 %.
    int64_t mag = ((num < 0 ? -num : num) * 2 + total) / (2 * total);
    std::string frac = std::to_string(mag % 100);
    // Pads the fraction to two digits, so that 505 hundredths read 5.05 and not 5.5.
    if (frac.size() < 2) frac = "0" + frac;
    std::string pct = (num < 0 ? "-" : "") + std::to_string(mag / 100) + "." + frac + " %";
    return std::to_string(s.gamesWon) + "  (" + pct + ")";
}

std::string GameStatsPages::averageWinningTimeText(const GameStatsInfo& s) {
    // Also guards the division below when there are no wins.
    if (s.gamesWon <= 0) return "?";
    // Whole seconds, rounded down: wins of 100 and 101 seconds average 100. The two clamps keep
    // the result between the shortest and longest times listed beside it.
    int32_t avg = s.totalTimeWinningGames / s.gamesWon;
    avg = std::max(avg, s.myShortestTime);
    avg = std::min(avg, s.longestTime);
    return GameScript::timeString(avg);
}

plat::Rect GameStatsPages::frameArea() const {
    // Until setFrame has supplied a usable area, the page takes the whole screen.
    if (area.width > 0 && area.height > 0) return area;
    plat::Vec2 screen = gui_.screenSize();
    return {0, 0, screen.x, screen.y};
}

// Draws one game type as a header band and eleven rows and returns the y just below them, so that
// blocks can be stacked. At scale 1 a block is 12 * 25 = 300 high.
float GameStatsPages::gameplayStatsPage(const std::string& title, float y, const GameStatsInfo& s) {
    float k = frameScale();
    float r = 25.0f * k;
    float w = frameArea().width;
    float margin = 10.0f * k;

    gui_.setColor({0.5f, 0.5f, 0.5f, 1});
    gui_.box({0, y, w, r});
    gui_.setColor(kWhite);
    gui_.label({margin, y, w - margin, r}, "Game Style: " + title, style(22.0f * k, -1));
    y += r;

    const std::pair<const char*, std::string> rows[] = {
        {"Games Won", gamesWonText(s)},
        {"Games Lost", std::to_string(s.gamesLost)},
        {"Shortest Winning Time", GameScript::timeString(s.myShortestTime)},
        {"Longest Winning Time", GameScript::timeString(s.longestTime)},
        {"Average Winning Time", averageWinningTimeText(s)},
        {"Fewest Winning Moves", std::to_string(s.myFewestMoves)},
        {"Most Winning Moves", std::to_string(s.mostMoves)},
        {"Wins Without Undo", std::to_string(s.winsWithoutUndo)},
        {"High Score", std::to_string(s.myHighStandardScore)},
        {"Current Winning Streak", std::to_string(s.currentWinningStreak)},
        {"Longest Winning Streak", std::to_string(s.longestWinningStreak)},
    };
    for (auto& [label, value] : rows) {
        gui_.label({margin, y, w / 2 - margin, r}, label, style(18.0f * k, -1));
        gui_.label({w / 2, y, w / 2 - margin, r}, value, style(18.0f * k, 1));
        y += r;
    }
    return y;
}

// Scrolls by the pointer's movement while the button is held: from 300 to 310 adds 10. It sets no
// limits, so callers clamp the result.
void GameStatsPages::dragScroll(plat::Vec2& scroll) {
    if (!input_) return;
    bool held = input_->mouseButton(0);
    float py = input_->mousePosition().y;
    // The first held frame just notes the position; otherwise the view would jump by the distance
    // from the previous drag's end.
    if (held && !wasHeld_) touchY = py;
    if (held) {
        deltaY = py - touchY;
        scroll.y += deltaY;
        touchY = py;
    }
    wasHeld_ = held;
}

namespace {

// With content 660 high in a view of 500, y stays within 0 and 160. The inner max covers content
// shorter than the view, where std::clamp would get an upper bound below its lower one.
float clampScroll(float y, float content, float view) { return std::clamp(y, 0.0f, std::max(0.0f, content - view)); }

// Lines a wrapped text needs at this width, estimated from the font size.
float textHeight(const std::string& text, float fontSize, float width) {
    // Takes a character as half the font size wide: at size 20 and width 400 a line holds 40, so
    // 100 characters need 3 lines and 3 * 20 * 1.3 = 78 in height. The lower bound of 1 keeps the
    // next division valid on very narrow pages.
    float perLine = std::max(1.0f, width / (0.5f * fontSize));
    float lines = std::max(1.0f, std::ceil(static_cast<float>(text.size()) / perLine));
    return lines * fontSize * 1.3f;
}

} // namespace

// Builds the list of items with their heights, sums these for the scroll view, then draws the
// items from top to bottom. Text added to the tables above needs no change here.
void GameStatsPages::rulesPage(float w, float h) {
    float r = frameScale();
    float margin = 10 * r;
    float textW = w - 2 * margin;
    float body = 20 * r;
    float rowH = 30 * r;

    // Lay out first so the scroll view knows its content height.
    struct Item { enum Kind { Title, Para, Header, Row, Blank } kind; std::string a, b; float height; };
    std::vector<Item> items;
    items.push_back({Item::Title, kRulesTitle, "", 24 * r * 1.5f});
    for (const char* p : kRulesParagraphs) items.push_back({Item::Para, p, "", textHeight(p, body, textW) + margin});
    items.push_back({Item::Header, "Move", "Points", rowH + 2 * r});
    for (auto& row : kRulesTable) items.push_back({Item::Row, row[0], row[1], rowH});
    items.push_back({Item::Blank, "", "", body * 1.3f});
    for (const char* p : kRulesAfterTable) items.push_back({Item::Para, p, "", textHeight(p, body, textW) + margin});
    items.push_back({Item::Para, kControlsText, "", textHeight(kControlsText, body, textW) + margin});
    items.push_back({Item::Header, "Key", "Does", rowH + 2 * r});
    for (auto& row : kKeysTable) items.push_back({Item::Row, row[0], row[1], rowH});
    // The blank end is 78 high at scale 1, enough to scroll the last row clear of the 48 high fade
    // that drawRulesScreen puts over the view's lower edge.
    for (int i = 0; i < 3; ++i) items.push_back({Item::Blank, "", "", body * 1.3f});
    float content = 0;
    for (auto& it : items) content += it.height;

    dragScroll(rulesScrollPosition);
    // Clamped before the view opens because dragScroll may have overshot, and again afterwards
    // because the view returns a position of its own.
    rulesScrollPosition.y = clampScroll(rulesScrollPosition.y, content, h);
    rulesScrollPosition = gui_.beginScrollView({frameArea().x, 0, w, h}, rulesScrollPosition, {0, 0, w, content});
    rulesScrollPosition.y = clampScroll(rulesScrollPosition.y, content, h);

    float y = 0;
    float colW = (w - 2 * margin) / 2;
    for (auto& it : items) {
        switch (it.kind) {
        case Item::Title: gui_.label({margin, y, textW, it.height}, it.a, style(24 * r, -1)); break;
        case Item::Para: gui_.label({margin, y, textW, it.height}, it.a, style(body, -1, kWhite, true)); break;
        case Item::Header:
        case Item::Row: {
            // Black text on flat grey: 0.5 for the header, 0.8 for the rows.
            bool header = it.kind == Item::Header;
            float grey = header ? 0.5f : 0.8f;
            // Each cell is inset by r, which leaves a thin gap between neighbouring columns and
            // rows.
            plat::Rect left{margin, y + r, colW - r, it.height - r};
            plat::Rect right{margin + colW, y + r, colW - r, it.height - r};
            auto st = style(header ? 22 * r : body, 0, kBlack);
            st.background = plat::Color{grey, grey, grey, 1};
            // A cell's text shrinks to its cell rather than run into the next.
            auto fitted = [&](const std::string& t) {
                auto f = st;
                // Assumes 0.62 of the font size per character: 20 characters in a cell 200 wide
                // get 200 / 12.4, about 16, instead of 20. Counting at least one character avoids
                // dividing by zero for empty text.
                f.fontSize = std::min(st.fontSize, (colW - r) / (0.62f * static_cast<float>(std::max<size_t>(1, t.size()))));
                return f;
            };
            gui_.label(left, it.a, fitted(it.a));
            gui_.label(right, it.b, fitted(it.b));
            break;
        }
        case Item::Blank: gui_.label({margin, y, textW, it.height}, "", style(body, -1)); break;
        }
        y += it.height;
    }
    gui_.endScrollView();
}

// Draws the dimmed background, the scrolling blocks, and then the buttons on top. Reset is carried
// out here once confirmed; leaving the page is up to the caller, which acts on Done.
GameStatsPages::PageAction GameStatsPages::drawStatsScreen(GameStats& stats) {
    plat::Vec2 whole = gui_.screenSize();
    plat::Rect page = frameArea();
    // The page's own width from its left edge; the dim covers the window.
    plat::Vec2 screen{page.width, page.height};
    float x0 = page.x;
    float r = frameScale();
    // The content height is not known before the rows have been laid out once, so the first frame
    // borrows the page height.
    if (statsHeight == 0) statsHeight = static_cast<int>(screen.y);

    gui_.setColor({0, 0, 0, 0.9f});
    gui_.box({0, 0, whole.x, whole.y});
    gui_.setColor(kWhite);

    // Reset sits at the top right; the scroll view begins below it, so the
    // rows never pass under the button and the view never takes its press.
    plat::Rect resetRect{x0 + screen.x - 20 - 84 * r, 50, 84 * r, 26 * r};
    float top = resetRect.y + resetRect.height + 8 * r;
    // The view ends 97 * r above the page's bottom edge, whatever its top: at scale 1 on a page
    // 768 high it runs from 84 to 671.
    plat::Rect view{x0, top, screen.x, screen.y - (52 * r + 45 * r) - top};
    dragScroll(statsScrollPosition);
    statsScrollPosition.y = clampScroll(statsScrollPosition.y, static_cast<float>(statsHeight), view.height);
    statsScrollPosition = gui_.beginScrollView(view, statsScrollPosition, {0, 0, screen.x, static_cast<float>(statsHeight)});
    statsScrollPosition.y = clampScroll(statsScrollPosition.y, static_cast<float>(statsHeight), view.height);
    float y = gameplayStatsPage("Draw 1", 20 * r, stats.gameStatsDraw1);
    y = gameplayStatsPage("Draw 3", y + 10 * r, stats.gameStatsDraw3);
    // Measured from what was just drawn and used in the next frame. At scale 1 the blocks end at
    // 320 and 630, which gives 660.
    statsHeight = static_cast<int>(y + 30 * r);
    gui_.endScrollView();

    float viewEnd = view.y + view.height;
    // Drawn after the scroll view is closed, so the fade lies over the rows and stays in place
    // while they move.
    gui_.texture({x0, viewEnd - 48 * r, screen.x, 48 * r}, guiTransparentBottomTexture);

    // One press must not wipe a player's statistics: Reset asks first.
    PageAction action = PageAction::None;
    plat::GuiStyle resetStyle = style(22 * r, 0);
    if (!confirmingReset) {
        if (gui_.button(resetRect, "Reset", resetStyle)) confirmingReset = true;
    } else {
        // No takes Reset's own place and Yes appears to its left, so a second quick press on the
        // same spot cancels instead of wiping the statistics.
        plat::Rect no = resetRect;
        plat::Rect yes{no.x - no.width - 10 * r, no.y, no.width, no.height};
        gui_.label({x0 + 20, no.y, yes.x - x0 - 20 - 10 * r, no.height}, "Reset all statistics?", style(20 * r, 1));
        if (gui_.button(yes, "Yes", resetStyle)) {
            stats.resetGameStats();
            confirmingReset = false;
            action = PageAction::Reset;
        }
        if (gui_.button(no, "No", resetStyle)) confirmingReset = false;
    }
    plat::GuiStyle okStyle = style(24 * r, 0);
    float below = screen.y - viewEnd;
    // Centred in the strip below the view: of its 97 units at scale 1 the button takes 52, leaving
    // 22.5 above and below.
    if (gui_.button({x0 + (screen.x - 168 * r) / 2, viewEnd + (below - 52 * r) / 2, 168 * r, 52 * r}, "Done", okStyle)) {
        statsScrollPosition = {};
        // An unanswered reset question is dropped with the page, so that it does not reappear the
        // next time the page is opened.
        confirmingReset = false;
        action = PageAction::Done;
    }
    return action;
}

GameStatsPages::PageAction GameStatsPages::drawRulesScreen() {
    plat::Vec2 whole = gui_.screenSize();
    plat::Rect page = frameArea();
    plat::Vec2 screen{page.width, page.height};
    float x0 = page.x;
    float r = frameScale();

    gui_.setColor({0, 0, 0, 0.9f});
    gui_.box({0, 0, whole.x, whole.y});
    gui_.setColor(kWhite);

    // Leaves the same strip for Done as the statistics page, but the view starts at the page's
    // top, as there is no Reset button to clear.
    float viewH = screen.y - (52 * r + 45 * r);
    rulesPage(screen.x, viewH);
    gui_.texture({x0, viewH - 48 * r, screen.x, 48 * r}, guiTransparentBottomTexture);

    float below = screen.y - viewH;
    if (gui_.button({x0 + (screen.x - 168 * r) / 2, viewH + (below - 52 * r) / 2, 168 * r, 52 * r}, "Done", style(24 * r, 0))) {
        // The next visit starts at the top of the rules again.
        rulesScrollPosition = {};
        return PageAction::Done;
    }
    return PageAction::None;
}
