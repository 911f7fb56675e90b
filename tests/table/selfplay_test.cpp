#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>

#include "klondike_solver.h"
#include "moves_fixture.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/nrbf/records.h"

namespace fs = std::filesystem;

namespace {

struct Line {
    int32_t seed = 0;
    int undoRecords = 0, moves = 0;
    bool operator==(const Line&) const = default;
};

std::ostream& operator<<(std::ostream& o, const Line& l) { return o << l.seed << "," << l.undoRecords << "," << l.moves; }

Line parse(const std::string& s) {
    Line l;
    std::sscanf(s.c_str(), "%d,%d,%d", &l.seed, &l.undoRecords, &l.moves);
    return l;
}

std::vector<Line> parseAll(const std::string& text) {
    std::vector<Line> out;
    std::istringstream in(text);
    std::string s;
    while (std::getline(in, s))
        if (!s.empty()) out.push_back(parse(s));
    return out;
}

std::string shippedList() {
    auto t = plat::Resources().text("draw3wins");
    return t ? *t : std::string();
}

int cardId(const Card* c) { return static_cast<int>(c->suit) * 13 + c->rankValue() - 1; }

// The deal on the table, as the solver's model.
ksolve::State modelOf(GameScript& gs) {
    ksolve::State s;
    for (Card* c : gs.deckPile->cards) s.stock.push_back(cardId(c));
    for (size_t i = 0; i < 7; ++i)
        for (Card* c : gs.tablePile[i]->cards) {
            s.tab[i].push_back(cardId(c));
            if (!c->frontVisible) ++s.down[i];
        }
    return s;
}

// A won game's saved actions replayed on the solver's model, which knows the
// rules by itself: every action must be legal there, and the line that is
// left must end with four full foundations. Also counts what self-play
// reports (undo records left, moves) by the counting rules, and the longest
// run of recycles without a card played in between.
struct Replay {
    bool legal = true;
    std::string why;
    bool won = false;
    int undoRecords = 0, moves = 0, longestRecycleRun = 0;
};

Replay replayOnModel(ksolve::State s, const std::vector<SaveRestoreItem>& items, int drawCount) {
    struct Node {
        ksolve::State state;
        int recycleRun;
        bool countedNothing; // a lone king between empty columns
    };
    Replay r;
    std::vector<Node> line;
    int recycleRun = 0;
    auto fail = [&](size_t i, const std::string& why) {
        r.legal = false;
        r.why = "action " + std::to_string(i) + ": " + why;
        return r;
    };
    for (size_t i = 0; i < items.size(); ++i) {
        const SaveRestoreItem& it = items[i];
        if (it.card & 0x8000) {
            if (line.empty()) return fail(i, "undo of nothing");
            s = line.back().state;
            recycleRun = line.back().recycleRun;
            if (!line.back().countedNothing) ++r.moves;
            line.pop_back();
            continue;
        }
        Node before{s, recycleRun, false};
        if (it.nCardsTurned == 255) {
            if (!s.stock.empty() || s.waste.empty()) return fail(i, "recycle with a stock or without a waste");
            ksolve::Move m{ksolve::Move::Recycle};
            s.apply(m, drawCount);
            r.longestRecycleRun = std::max(r.longestRecycleRun, ++recycleRun);
        } else if (it.nCardsTurned != 0) {
            if (s.stock.empty()) return fail(i, "draw from an empty stock");
            if (it.nCardsTurned != drawCount) return fail(i, "draw of " + std::to_string(it.nCardsTurned));
            ksolve::Move m{ksolve::Move::Draw};
            s.apply(m, drawCount);
        } else {
            if (!(it.card & 0x40) || it.pile > 10) return fail(i, "a card move without card or destination");
            int c = (it.card >> 4 & 3) * 13 + (it.card & 0xF) - 1;
            recycleRun = 0;
            // Where the card lies: the waste's top, or face up in a column.
            int from = -1, start = -1;
            if (!s.waste.empty() && s.waste.back() == c) from = 7;
            for (size_t t = 0; t < 7 && from < 0; ++t)
                for (size_t k = static_cast<size_t>(s.down[t]); k < s.tab[t].size(); ++k)
                    if (s.tab[t][k] == c) {
                        from = static_cast<int>(t);
                        start = static_cast<int>(k);
                    }
            if (from < 0) return fail(i, "card not playable where it lies");
            bool single = from == 7 || static_cast<size_t>(start) + 1 == s.tab[static_cast<size_t>(from)].size();
            ksolve::Move m{};
            if (it.pile < 4) {
                if (!single || !s.toFoundation(c)) return fail(i, "illegal move to a foundation");
                m.kind = from == 7 ? ksolve::Move::WasteToFoundation : ksolve::Move::TableauToFoundation;
                m.from = from;
            } else {
                size_t to = it.pile - 4u;
                if (static_cast<int>(to) == from || !s.onto(c, to)) return fail(i, "illegal move to a column");
                m.kind = from == 7 ? ksolve::Move::WasteToTableau : ksolve::Move::TableauToTableau;
                m.from = from;
                m.to = static_cast<int>(to);
                m.start = start;
                before.countedNothing = from != 7 && start == 0 && s.tab[to].empty();
            }
            s.apply(m, drawCount);
        }
        if (!before.countedNothing) ++r.moves;
        line.push_back(before);
    }
    r.won = s.won();
    r.undoRecords = static_cast<int>(line.size());
    return r;
}

} // namespace

class SelfPlayTest : public MovesTest {
protected:
    struct Won {
        Line line;
        std::vector<SaveRestoreItem> items;
    };

    // Self-play switched on in draw three, with the shipped seed list loaded
    // and the start-up deal's glides over.
    void begin(int32_t from, bool walkTheList = false) {
        start(shippedList());
        cs->shown = false;
        settle(120);
        engine->settings().setInt("isDraw3", 1);
        gs->verifyAutoplay = walkTheList;
        gs->autoplaySeed = from;
        gs->hooks.onAutoplayWin = [this] { won.push_back({Line{gs->seed, UndoMove::undoCount(), gs->moves}, gs->saveRestore->items}); };
        gs->autoplay = true;
    }
    // Frames until that many wins (each frame plays one whole game).
    void playUntilWins(size_t n, int maxGames) {
        for (int g = 0; g < maxGames && won.size() < n; ++g) engine->step();
    }
    // The deal of a seed as the solver's model (self-play is over by then).
    ksolve::State dealOf(int32_t seed) {
        gs->autoplay = false;
        gs->resetGame(seed, false);
        return modelOf(*gs);
    }
    void expectRecordWins(const Won& w) {
        Replay r = replayOnModel(dealOf(w.line.seed), w.items, 3);
        EXPECT_TRUE(r.legal) << r.why;
        EXPECT_TRUE(r.won);
        EXPECT_EQ(r.undoRecords, w.line.undoRecords);
        EXPECT_EQ(r.moves, w.line.moves);
        EXPECT_LE(r.longestRecycleRun, 2);
    }

    std::vector<Won> won;
};

TEST_F(SelfPlayTest, FromSeedZeroItReproducesTheHeadOfTheSeedList) {
    std::vector<Line> listed = parseAll(shippedList());
    ASSERT_GE(listed.size(), 8000u);
    plat::Log::startCapture();
    begin(0);
    playUntilWins(20, 1000);
    ASSERT_EQ(won.size(), 20u);
    for (size_t i = 0; i < 20; ++i) EXPECT_EQ(won[i].line, listed[i]) << "line " << i + 1;
    // The same lines were appended to the results file, and logged.
    auto file = plat::Files::readText(engine->files.path("/draw3Wins.txt"));
    ASSERT_TRUE(file);
    EXPECT_EQ(parseAll(*file), std::vector<Line>(listed.begin(), listed.begin() + 20));
    std::ostringstream first;
    first << "WON: " << listed[0].seed << " Wins: 1," << listed[0].undoRecords << "," << listed[0].moves;
    EXPECT_TRUE(plat::Log::contains(first.str())) << first.str();
    EXPECT_EQ(gs->autoplayWinCount, 20);
    plat::Log::stopCapture();
    for (const Won& w : won) {
        SCOPED_TRACE("seed " + std::to_string(w.line.seed));
        expectRecordWins(w);
    }
}

// Listed seeds played again one by one, each from a fresh start: the same
// counts as when the list was made in one long run, and a record that the
// solver's model accepts move by move and that ends with four full foundations.
TEST_F(SelfPlayTest, ASampleOfListedSeedsIsWonAgainWithTheSameCounts) {
    std::vector<Line> listed = parseAll(shippedList());
    ASSERT_GE(listed.size(), 8000u);
    begin(0, true);
    engine->step(); // self-play under way
    won.clear();
    std::vector<size_t> sample;
    for (size_t i = 0; i < listed.size(); i += listed.size() / 40) sample.push_back(i);
    sample.push_back(listed.size() - 1);
    for (size_t index : sample) {
        size_t before = won.size();
        gs->autoplaySeed = static_cast<int32_t>(index);
        gs->startAutoplaySeed();
        engine->step();
        ASSERT_EQ(won.size(), before + 1) << "list line " << index + 1 << ", seed " << listed[index].seed << " not won";
        EXPECT_EQ(won.back().line, listed[index]) << "list line " << index + 1;
    }
    for (const Won& w : won) {
        SCOPED_TRACE("seed " + std::to_string(w.line.seed));
        expectRecordWins(w);
    }
}

// Two recycles without a card played, then the line is given up: with nothing
// playable the search backtracks to the deal and deals the next seed.
TEST_F(SelfPlayTest, NeverRecyclesMoreThanTwiceInARowWithoutPlayingACard) {
    play();
    clearTable();
    // Everything face down under a five of clubs, three dead cards in the stock.
    std::vector<Card*> rest;
    for (Card* c : gs->deckPile->cards)
        if (c != card("5c") && c != card("9h") && c != card("9d") && c != card("8s")) rest.push_back(c);
    for (Card* c : rest) {
        gs->deckPile->removeCard(c);
        T(0).addCard(c);
    }
    put(&T(0), "5c");
    put(gs->deckPile.get(), "(9h) (9d) (8s)");
    lay();
    UndoMove::reset();
    gs->cardsToDraw = 3;
    gs->autoplay = gs->oldAutoplay = true;
    gs->autoplaySeed = 77;
    plat::Log::startCapture();
    int32_t arranged = gs->seed;
    int games = gs->autoplayGamesStarted, recycles = 0, draws = 0;
    for (int step = 0; step < 200 && gs->autoplayGamesStarted == games; ++step) {
        size_t n = UndoMove::undoList.size();
        gs->autoplayStep();
        if (UndoMove::undoList.size() == n + 1) {
            const UndoMove& m = *UndoMove::undoList.back();
            if (m.nCardsToFlip > 0) ++draws;
            else if (!m.cards && !m.destinationPile) ++recycles;
        }
    }
    EXPECT_EQ(recycles, 2);
    EXPECT_EQ(draws, 3);
    EXPECT_TRUE(plat::Log::contains("LOST: " + std::to_string(arranged) + " Wins: 0"));
    EXPECT_EQ(gs->seed, 77);
    EXPECT_EQ(gs->moves, 0);
    plat::Log::stopCapture();
}

// With stock and waste both empty the recycle does nothing and adds no
// record; the last record is the last real move's and must keep the choice
// that move stored, or backtracking plays the same card again and again.
TEST_F(SelfPlayTest, AnEmptyRecycleLeavesTheLastMovesChoiceAlone) {
    play();
    clearTable();
    // One move (5c onto 6h), then nothing: the line is dead and given up.
    std::vector<Card*> rest;
    for (Card* c : gs->deckPile->cards)
        if (c != card("5c") && c != card("6h")) rest.push_back(c);
    for (Card* c : rest) {
        gs->deckPile->removeCard(c);
        T(1).addCard(c);
    }
    put(&T(1), "6h");
    put(&T(0), "5c");
    lay();
    UndoMove::reset();
    gs->cardsToDraw = 3;
    gs->autoplay = gs->oldAutoplay = true;
    gs->autoplaySeed = 77;
    int32_t arranged = gs->seed;
    plat::Log::startCapture();
    int games = gs->autoplayGamesStarted, plays = 0;
    for (int step = 0; step < 50 && gs->autoplayGamesStarted == games; ++step) {
        size_t n = UndoMove::undoList.size();
        gs->autoplayStep();
        if (UndoMove::undoList.size() == n + 1 && UndoMove::undoList.back()->cards) {
            ++plays;
            EXPECT_EQ(UndoMove::undoList.back()->autoplayMove, 1);
        }
        if (!UndoMove::undoList.empty()) {
            EXPECT_EQ(UndoMove::undoList.back()->autoplayMove, 1) << "step " << step;
            EXPECT_EQ(UndoMove::undoList.back()->autoplayWrap, 0) << "step " << step;
        }
    }
    EXPECT_EQ(plays, 1);
    EXPECT_NE(gs->autoplayGamesStarted, games) << "the dead line was not given up";
    EXPECT_TRUE(plat::Log::contains("LOST: " + std::to_string(arranged) + " Wins: 0"));
    plat::Log::stopCapture();
}

// Self-play deals each next seed with resetGame(seed, false), which keeps the
// move count: a game after one that hit the cap must still start from zero.
TEST_F(SelfPlayTest, AGameAfterOneThatHitTheMoveCapStartsFromZeroMoves) {
    // From seed 1: seeds 2 and 5 run into the cap (1, 3 and 4 run out of
    // lines); seed 6 is then won in full, not lost at its first move.
    std::vector<Line> listed = parseAll(shippedList());
    ASSERT_GE(listed.size(), 2u);
    Line target = listed[1];
    ASSERT_EQ(target.seed, 6);
    plat::Log::startCapture();
    begin(1);
    playUntilWins(1, 100);
    auto log = plat::Log::captured();
    plat::Log::stopCapture();
    ASSERT_EQ(won.size(), 1u);
    EXPECT_EQ(won[0].line, target);
    EXPECT_LT(won[0].line.moves, GameScript::autoplayMoveCap);
    int lost = 0;
    for (const std::string& l : log)
        if (l.rfind("LOST: ", 0) == 0) ++lost;
    EXPECT_EQ(lost, target.seed - 1) << "every seed before the first win is logged lost";
    // Each frame is one game: the next seed is dealt with a fresh count.
    EXPECT_EQ(gs->seed, target.seed + 1);
    EXPECT_EQ(gs->moves, 0);
}

// Self-play is silent: no glides, sounds, saved game, statistics, events or
// completion question; and a frame in which it cannot act does not hang.
TEST_F(SelfPlayTest, IsSilentAndLeavesThePlayersThingsAlone) {
    begin(0);
    size_t sounds = engine->audioLog().plays.size();
    size_t eventCount = events.events.size();
    GameStatsInfo d3 = gs->gameStatsDraw3, d1 = gs->gameStatsDraw1;
    fs::path saved = engine->files.path("/gameState.dat");
    ASSERT_FALSE(fs::exists(saved));
    for (int g = 0; g < 40; ++g) {
        engine->step();
        EXPECT_EQ(engine->tweens.running(), 0u);
        EXPECT_FALSE(gs->autoCompleteDialog->active);
        EXPECT_TRUE(gs->tableIsConsistent());
    }
    EXPECT_GE(won.size(), 1u);
    EXPECT_EQ(engine->audioLog().plays.size(), sounds);
    EXPECT_EQ(events.events.size(), eventCount);
    EXPECT_EQ(gs->gameStatsDraw3, d3);
    EXPECT_EQ(gs->gameStatsDraw1, d1);
    EXPECT_FALSE(fs::exists(saved));

    // The level map over the table: self-play waits, the frame returns.
    cs->shown = true;
    int32_t seed = gs->seed;
    engine->steps(3);
    EXPECT_EQ(gs->seed, seed);
    EXPECT_EQ(gs->moves, 0);
}

namespace {
fs::path selfplayTool() {
    fs::path self = fs::read_symlink("/proc/self/exe");
    return self.parent_path().parent_path() / "apps" / "selfplay" / "selfplay";
}
} // namespace

// A won game written with --record is a saved game: put in place of the
// player's, start-up replays it through the ordinary move code to a win.
// One case per won game of one run of the tool.
class RecordedWinTest : public SelfPlayTest, public ::testing::WithParamInterface<size_t> {
protected:
    // The tool's three recorded wins, run once per test program.
    struct Recording {
        std::string failure; // why there is none
        fs::path dir;
        std::vector<Line> lines;
    };
    static const Recording& recording() {
        static const Recording r = [] {
            Recording r;
            fs::path tool = selfplayTool();
            if (!fs::exists(tool)) {
                r.failure = "selfplay not built at " + tool.string();
                return r;
            }
            r.dir = fs::temp_directory_path() / ("sol_selfplay_rec_" + std::to_string(::getpid()));
            std::string out = r.dir.string() + ".out";
            std::string cmd = tool.string() + " --from 0 --wins 3 --record " + r.dir.string() + " > " + out + " 2>/dev/null";
            if (std::system(cmd.c_str()) != 0) r.failure = "failed: " + cmd;
            else if (auto text = plat::Files::readText(out)) r.lines = parseAll(*text);
            fs::remove(out);
            return r;
        }();
        return r;
    }
    static void TearDownTestSuite() {
        if (!recording().dir.empty()) fs::remove_all(recording().dir);
    }
};

TEST_P(RecordedWinTest, ARecordedWinReplaysAsASavedGameToFourFullFoundations) {
    const Recording& rec = recording();
    if (rec.failure.rfind("selfplay not built", 0) == 0) GTEST_SKIP() << rec.failure;
    ASSERT_TRUE(rec.failure.empty()) << rec.failure;
    ASSERT_EQ(rec.lines.size(), 3u);
    const Line& l = rec.lines[GetParam()];
    SCOPED_TRACE("seed " + std::to_string(l.seed));
    engine->settings().setInt("isDraw3", 1);
    fs::copy_file(rec.dir / (std::to_string(l.seed) + ".dat"), engine->files.path("/gameState.dat"));
    start(shippedList());
    EXPECT_EQ(gs->seed, l.seed);
    for (auto& f : gs->suitPile) EXPECT_EQ(f->count(), 13);
    EXPECT_EQ(UndoMove::undoCount(), l.undoRecords);
    EXPECT_TRUE(gs->tableIsConsistent());
    engine->step();
    EXPECT_TRUE(gs->isGameWon);
}
std::string winName(const ::testing::TestParamInfo<size_t>& i) {
    static const char* const names[] = {"FirstWin", "SecondWin", "ThirdWin"};
    return names[i.param];
}
INSTANTIATE_TEST_SUITE_P(Wins, RecordedWinTest, ::testing::Values(size_t{0}, size_t{1}, size_t{2}), winName);
