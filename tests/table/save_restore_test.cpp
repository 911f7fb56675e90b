#include <algorithm>
#include <filesystem>
#include <fstream>

#include "failing_file_layer.h"
#include "dealt_model.h"
#include "line_player.h"
#include "platform/log.h"
#include "platform/nrbf/json.h"
#include "platform/nrbf/nrbf.h"
#include "platform/nrbf/records.h"

using ksolve::Move;

namespace {

std::vector<uint8_t> readAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeAll(const std::filesystem::path& p, const std::vector<uint8_t>& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

uint16_t cardCode(const Card* c) { return static_cast<uint16_t>(0x40 | c->rankValue() | (static_cast<int>(c->suit) << 4)); }

} // namespace

// Games played by gestures, the application closed and started again over the
// same data folder.
class SaveRestoreTest : public LinePlayerTest {
protected:
    std::filesystem::path file() const { return dir_ / "gameState.dat"; }

    // Closes the application and starts it again: a new engine (its settings
    // start empty, so the draw mode is one) and table over the same folder.
    void reopen(const std::function<void(GameScript&)>& beforeStart = {}) {
        makeWorld();
        if (beforeStart) beforeStart(*gs);
        start();
    }

    // Every pile with its cards in order ("(9d)" face down), score, moves,
    // draw mode and the undo list: what a resume must bring back.
    std::string table() {
        std::string out;
        auto pile = [&](const char* name, const Pile& p) {
            out += std::string(name) + ":";
            for (const Card* c : p.cards) out += " " + c->notation();
            out += "\n";
        };
        pile("stock", *gs->deckPile);
        pile("waste", *gs->wastePile);
        for (size_t i = 0; i < 7; ++i) pile(("T" + std::to_string(i)).c_str(), T(i));
        for (size_t j = 0; j < 4; ++j) pile(("F" + std::to_string(j)).c_str(), F(j));
        out += "score " + std::to_string(gs->score) + " moves " + std::to_string(gs->moves) + " draw " +
               std::to_string(gs->cardsToDraw) + "\n";
        for (const auto& r : UndoMove::undoList) {
            out += "undo " + std::to_string(r->cardScore) + " flip " + std::to_string(r->nCardsToFlip) + " " +
                   std::to_string(gs->pileCode(r->sourcePile)) + ">" + std::to_string(gs->pileCode(r->destinationPile)) +
                   (r->nextSourceCardWasVisible ? " up" : " down");
            if (r->cards)
                for (const Card* c : *r->cards) out += " " + c->notation();
            out += "\n";
        }
        return out;
    }

    // The piles alone.
    std::string piles() {
        std::string t = table();
        return t.substr(0, t.find("score"));
    }

    // A winning line for the dealt table from the test solver.
    std::vector<Move> solve() {
        std::vector<Move> line;
        ksolve::Solver solver(gs->cardsToDraw, 100000);
        EXPECT_TRUE(solver.solve(dealtModel(*gs), line));
        return line;
    }

    // Plays line[from, to) by the pointer and the undo control, answering
    // the completion question by hand; with `untilAsked` it stops when the
    // question comes up and returns the index reached.
    size_t playLine(const std::vector<Move>& line, size_t from, size_t to, bool untilAsked = false) {
        for (size_t n = from; n < to; ++n) {
            const Move& m = line[n];
            SCOPED_TRACE("move " + std::to_string(n));
            playMove(m);
            EXPECT_TRUE(heldNothing());
            // Every action of the line is one saved item.
            EXPECT_EQ(gs->saveRestore->items.size(), n + 1);
            if (gs->autoCompleteDialog->active) {
                if (untilAsked) return n + 1;
                gs->autoCompleteDialog->find("ManualButton")->button->click();
            }
            if (::testing::Test::HasFailure()) return n + 1;
        }
        return to;
    }

    // Seed 0's winning line with an undone draw and an undone move (each made
    // again), long enough to hold a recycle.
    std::vector<Move> lineWithUndos() {
        std::vector<Move> line = solve();
        auto draw = std::find_if(line.begin(), line.end(), [](const Move& m) { return m.kind == Move::Draw; });
        EXPECT_NE(draw, line.end());
        line.insert(draw + 1, {Move{Move::Undo}, Move{Move::Draw}});
        auto reveal = std::find_if(line.begin(), line.end(), [](const Move& m) { return m.kind == Move::TableauToFoundation && m.reveals; });
        EXPECT_NE(reveal, line.end());
        Move again = *reveal;
        line.insert(reveal + 1, {Move{Move::Undo}, again});
        return line;
    }

    size_t indexAfterFirstRecycle(const std::vector<Move>& line) {
        auto r = std::find_if(line.begin(), line.end(), [](const Move& m) { return m.kind == Move::Recycle; });
        EXPECT_NE(r, line.end());
        return static_cast<size_t>(r - line.begin()) + 1;
    }

    // The saved game as another program would have written it.
    void writeRecord(const nrbf::SaveRestoreRecord& r) { writeAll(file(), nrbf::writeSaveRestore(r)); }
};

// Moves, draws, a recycle and undos, interrupted twice: each resume shows the
// same table, score, moves and undo list, play goes on from there to the win,
// and after the win nothing is resumed.
TEST_F(SaveRestoreTest, InterruptedGameResumesWhereItStoodAndPlaysOnToTheWin) {
    play(0);
    std::vector<Move> line = lineWithUndos();
    size_t first = indexAfterFirstRecycle(line) + 3, second = first + (line.size() - first) / 2;
    ASSERT_LT(second, line.size());

    playLine(line, 0, first);
    std::string before = table();
    float clock = gs->saveRestore->items.back().time;
    size_t items = gs->saveRestore->items.size();
    ASSERT_EQ(items, first); // one item per action, undos included
    reopen();
    EXPECT_FALSE(cs->isShown());
    EXPECT_FALSE(gs->saveRestore->inPlayback);
    EXPECT_EQ(gs->saveRestore->items.size(), items);
    EXPECT_EQ(table(), before);
    EXPECT_EQ(gs->actualTime, clock);
    EXPECT_TRUE(gs->hasUndo);
    EXPECT_TRUE(gs->tableIsConsistent());
    EXPECT_TRUE(heldNothing());
    // The HUD shows the resumed score and clock at once.
    EXPECT_EQ(gs->hud.scoreText->text->text, std::to_string(gs->score));
    EXPECT_EQ(gs->hud.timeText->text->text, GameScript::timeString(static_cast<int32_t>(clock)));
    settle();
    EXPECT_EQ(table(), before); // the first frames change nothing

    playLine(line, first, second);
    before = table();
    reopen();
    EXPECT_EQ(gs->saveRestore->items.size(), second);
    EXPECT_EQ(table(), before);
    settle(); // cards that landed on a foundation are tappable again after 0.2 s

    playLine(line, second, line.size());
    settle();
    EXPECT_TRUE(gs->isGameWon);
    EXPECT_FALSE(std::filesystem::exists(file()));
    reopen();
    EXPECT_TRUE(cs->isShown());
    EXPECT_FALSE(gs->saveRestore->HasMadeMoves());
    EXPECT_FALSE(std::filesystem::exists(file()));
}

// Moves made by the automatic completion are saved like the player's: a game
// interrupted while it completes resumes where it stood, asks again and ends.
TEST_F(SaveRestoreTest, GameInterruptedDuringCompletionResumesAndCompletes) {
    play(0);
    std::vector<Move> line = solve();
    size_t asked = playLine(line, 0, line.size(), true);
    ASSERT_LT(asked, line.size());
    size_t items = gs->saveRestore->items.size();
    gs->autoCompleteDialog->find("AutoButton")->button->click();
    // Three completion moves (the aces are long up, so no points are still
    // on their way).
    ASSERT_TRUE(engine->stepUntil([&] { return gs->saveRestore->items.size() == items + 3; }, 100));
    ASSERT_FALSE(gs->isGameWon);
    EXPECT_TRUE(gs->isInAutocomplete);
    std::string before = table();
    reopen();
    EXPECT_EQ(table(), before);
    ASSERT_TRUE(engine->stepUntil([&] { return gs->autoCompleteDialog->active; }, 10));
    gs->autoCompleteDialog->find("AutoButton")->button->click();
    EXPECT_TRUE(engine->stepUntil([&] { return gs->isGameWon; }, 2000));
    EXPECT_FALSE(std::filesystem::exists(file()));
}

// The rebuilt undo list takes the resumed game back to its deal.
TEST_F(SaveRestoreTest, ResumedUndoListUndoesEveryActionBackToTheDeal) {
    play(0);
    std::string dealt = piles();
    std::vector<Move> line = lineWithUndos();
    size_t n = indexAfterFirstRecycle(line) + 3;
    playLine(line, 0, n);
    int records = UndoMove::undoCount();
    reopen();
    ASSERT_EQ(UndoMove::undoCount(), records);
    while (UndoMove::undoCount() > 0) {
        gs->undo();
        settle();
    }
    settle();
    EXPECT_EQ(piles(), dealt);
    EXPECT_TRUE(gs->tableIsConsistent());
    // Those undos were saved too: the next start shows the deal again.
    reopen();
    EXPECT_EQ(piles(), dealt);
}

// A game begun in draw three, resumed while the setting says draw one, keeps
// drawing three.
TEST_F(SaveRestoreTest, DrawThreeItemsReplayUnderADrawOneSetting) {
    engine->settings().setInt("isDraw3", 1);
    play(2);
    ASSERT_EQ(gs->cardsToDraw, 3);
    tapStock();
    tapStock();
    tapStock();
    std::string before = table();
    reopen();
    ASSERT_EQ(engine->settings().getInt("isDraw3", 0), 0);
    EXPECT_EQ(table(), before);
    EXPECT_EQ(gs->wastePile->count(), 9);
    EXPECT_EQ(gs->cardsToDraw, 3);
    EXPECT_FALSE(gs->hasDraw1); // never played in draw one
    tapStock();
    EXPECT_EQ(gs->wastePile->count(), 12);
    EXPECT_EQ(gs->saveRestore->items.back().nCardsTurned, 3);
}

// Releases that move nothing leave the saved game as it was, in memory and on
// disk; the draw that follows is saved.
TEST_F(SaveRestoreTest, NoItemForAReleaseThatMovedNothing) {
    play(1);
    clearTable();
    put(&T(0), "(2c) 9h");
    put(&T(1), "5s");
    lay();
    gs->saveRestore->save();
    std::vector<uint8_t> onDisk = readAll(file());
    struct Case {
        const char* name;
        std::function<void()> gesture;
    };
    const Case cases[] = {
        {"a tap on a card with nowhere to go", [&] { tap(card("9h")); }},
        {"a drag onto an illegal pile", [&] { drag(card("9h"), dropOn(T(1))); }},
        {"a drag into empty table space", [&] { drag(card("5s"), {0, -300, 0}); }},
        {"a drag back onto its own pile", [&] { drag(card("5s"), dropOn(T(1)) + plat::Vec3{0, -10, 0}); }},
        {"a drag over the stock", [&] { drag(card("9h"), gs->deckPile->position()); }},
        {"a tap on the empty waste", [&] { tapAt(gs->wastePile->position()); }},
        {"a tap on an empty column", [&] { tapAt(T(4).position()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.gesture();
        EXPECT_TRUE(heldNothing());
        EXPECT_TRUE(gs->saveRestore->items.empty());
        EXPECT_EQ(readAll(file()), onDisk);
    }
    tapStock();
    EXPECT_EQ(gs->saveRestore->items.size(), 1u);
    EXPECT_NE(readAll(file()), onDisk);
}

// A replayed undo of a draw puts the drawn cards back on the stock in their
// order, face down, in both draw modes.
TEST_F(SaveRestoreTest, ReplayedUndoOfADrawReturnsTheCardsToTheStock) {
    for (int mode : {1, 3}) {
        SCOPED_TRACE("draw " + std::to_string(mode));
        reopen([mode](GameScript& g) { g.engine.settings().setInt("isDraw3", mode == 3 ? 1 : 0); });
        cs->shown = false;
        gs->resetGame(4, true);
        settle(120);
        std::string dealt = piles();
        tapStock();
        std::string afterOneDraw = piles();
        tapStock();
        gs->undo();
        settle();
        ASSERT_EQ(piles(), afterOneDraw);
        const SaveRestoreItem& undo = gs->saveRestore->items.back();
        EXPECT_EQ(undo.card, 0x8000);
        EXPECT_EQ(undo.nCardsTurned, mode);
        std::string before = table();

        int spent = 0;
        reopen([&spent](GameScript& g) {
            g.hooks.canUseUndo = [] { return true; };
            g.hooks.useUndo = [&spent] { ++spent; };
        });
        EXPECT_EQ(table(), before);
        EXPECT_EQ(gs->deckPile->count(), 24 - mode);
        EXPECT_EQ(UndoMove::undoCount(), 1);
        EXPECT_EQ(spent, 0); // a replayed undo is no player's undo
        // The resumed list still holds the first draw.
        gs->undo();
        settle();
        EXPECT_EQ(piles(), dealt);
        EXPECT_EQ(spent, 1);
    }
}

// Replay of records that do not fit the deal (written elsewhere, or by an
// older table): a refused move leaves its cards in their pile, a card that is
// not found is skipped, and the clock is taken from every item.
TEST_F(SaveRestoreTest, RecordsThatDoNotFitTheDealReplayWithoutLosingCards) {
    // Seed 1's deal, to name its cards.
    play(1);
    Card* t0 = T(0).lastCard();
    Card* t6 = T(6).lastCard();
    Card* buried = T(6).firstCard(); // face down
    std::string dealt = piles();
    const int s = gs->seed;
    ASSERT_NE(t0->rankValue(), 1);

    struct Case {
        const char* name;
        std::vector<SaveRestoreItem> items;
    };
    const Case cases[] = {
        {"a card onto a foundation it does not fit", {{cardCode(t0), 0, 0, 10, 1}}},
        {"a card onto a column it does not fit", {{cardCode(t0), 0, 10, 0, 1}, {cardCode(t6), 0, 4, 0, 2}}},
        {"a card onto its own column", {{cardCode(t6), 0, 10, 0, 1}}},
        {"a face-down card", {{cardCode(buried), 0, 4, 0, 1}}},
        {"a card onto the waste", {{cardCode(t0), 0, 11, 0, 1}}},
        {"an undo with nothing to undo", {{0x8000, 0, 255, 0, 1}}},
        {"a recycle with cards in the stock", {{0, 255, 255, 0, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        nrbf::SaveRestoreRecord r;
        r.seed = s;
        r.isDailyChallenge = true;
        r.items = c.items;
        writeRecord(r);
        reopen();
        EXPECT_EQ(piles(), dealt);
        EXPECT_TRUE(heldNothing());
        EXPECT_TRUE(gs->tableIsConsistent());
        EXPECT_EQ(gs->moves, 0);
        EXPECT_EQ(gs->score, 0);
        EXPECT_EQ(UndoMove::undoCount(), 0);
        EXPECT_EQ(gs->actualTime, c.items.back().time);
        // Play goes on: the next draw is saved after the replayed items.
        tapStock();
        EXPECT_EQ(gs->saveRestore->items.size(), c.items.size() + 1);
    }
}

// Items whose clock runs backwards are held level with the one before.
TEST_F(SaveRestoreTest, ClockThatRanBackwardsIsHeldLevel) {
    nrbf::SaveRestoreRecord r;
    r.seed = 1;
    r.items = {{0, 1, 11, 0, 5}, {0, 1, 11, 0, 3}, {0, 1, 11, 0, 2.5f}, {0, 1, 11, 0, 8}, {0, 1, 11, 0, 7}};
    writeRecord(r);
    start();
    std::vector<float> times;
    for (const auto& it : gs->saveRestore->items) times.push_back(it.time);
    EXPECT_EQ(times, (std::vector<float>{5, 5, 5, 8, 8}));
    EXPECT_EQ(gs->actualTime, 8);
    EXPECT_EQ(gs->wastePile->count(), 5);
}

// What a resume shows: the level or challenge of the record in the header,
// and the map's place of it. The first two files come from another program.
TEST_F(SaveRestoreTest, ResumeShowsTheRecordsLevelOrChallenge) {
    struct Case {
        const char* name;
        std::function<void()> write;
        std::string label;
        int velmark, level;
        float x, y;
        bool weekly;
    };
    auto fixture = [this](const char* stem) {
        return [this, stem] {
            std::filesystem::copy_file(std::string(SOL_FIXTURE_DIR) + "/nrbf/" + stem + ".dat", file(),
                                       std::filesystem::copy_options::overwrite_existing);
        };
    };
    auto weekly = [this](int index) {
        return [this, index] {
            nrbf::SaveRestoreRecord r;
            r.seed = 9;
            r.isWeeklyChallenge = true;
            r.weeklyChallengeIndex = index;
            writeRecord(r);
        };
    };
    const Case cases[] = {
        {"a level", fixture("gamestate_level"), "VELMARK 3 : 5", 2, 4, 540, 1210, false},
        {"the sixth weekly challenge", fixture("gamestate_weekly_empty"), "Challenge 6 of 10", 0, 0, 0, 0, true},
        {"the fifth weekly challenge", weekly(4), "Challenge 5 of 5", 0, 0, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.write();
        reopen();
        EXPECT_FALSE(cs->isShown());
        EXPECT_TRUE(gs->levelHeader->active);
        EXPECT_EQ(gs->levelHeader->text->text, c.label);
        EXPECT_EQ(cs->currentVelmarkIndex, c.velmark);
        EXPECT_EQ(cs->currentLevelIndex, c.level);
        EXPECT_EQ(cs->currentItemScreenX, c.x);
        EXPECT_EQ(cs->currentItemScreenY, c.y);
        EXPECT_EQ(gs->isWeeklyChallenge, c.weekly);
        EXPECT_EQ(gs->movesOverlay->active, c.weekly);
        EXPECT_EQ(gs->seed, gs->saveRestore->seed);
        EXPECT_TRUE(gs->tableIsConsistent());
        EXPECT_TRUE(heldNothing());
        EXPECT_TRUE(std::filesystem::exists(file()));
    }
}

// A file that cannot be a saved game is set aside (never deleted: it may
// hold a game a later version reads) and the map is shown; a challenge game
// whose time has run out is over and goes.
TEST_F(SaveRestoreTest, UnusableFileIsSetAsideWithoutResume) {
    nrbf::SaveRestoreRecord good;
    good.seed = 2;
    good.items = {{0, 1, 11, 0, 1}};
    std::vector<uint8_t> stream = nrbf::writeSaveRestore(good);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool expired;
    };
    const Case cases[] = {
        {"an empty file", {}, false},
        {"text", {'s', 'a', 'v', 'e', 'd'}, false},
        {"a cut-off stream", std::vector<uint8_t>(stream.begin(), stream.begin() + static_cast<long>(stream.size() / 2)), false},
        {"another object graph", nrbf::writeCalendarData({{5, 2}, {}}), false},
        {"a saved challenge whose time ran out", stream, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeAll(file(), c.bytes);
        plat::Log::startCapture();
        reopen([&c](GameScript& g) {
            if (c.expired) g.hooks.IsDailyChallengeAndItHasDailyChallengeExpired = [](const SaveRestore& r) { return r.seed == 2; };
        });
        std::vector<std::string> log = plat::Log::stopCapture();
        EXPECT_TRUE(cs->isShown());
        EXPECT_FALSE(gs->saveRestore->HasMadeMoves());
        EXPECT_EQ(gs->seed, 0); // the first seed of the list, dealt under the map
        EXPECT_EQ(gs->wastePile->count(), 0);
        EXPECT_FALSE(std::filesystem::exists(file()));
        if (!c.expired) {
            bool kept = false;
            for (auto& e : std::filesystem::directory_iterator(dir_))
                if (e.path().filename().string().rfind("gameState.dat.corrupt", 0) == 0) kept = kept || readAll(e.path()) == c.bytes;
            EXPECT_TRUE(kept) << "the damaged file is gone";
        }
        bool reloaded = std::any_of(log.begin(), log.end(), [](const std::string& l) { return l.rfind("Previous game reloaded: ", 0) == 0; });
        EXPECT_EQ(reloaded, c.expired);
        bool unusable = std::any_of(log.begin(), log.end(), [](const std::string& l) { return l.rfind("saved game unusable", 0) == 0; });
        EXPECT_EQ(unusable, !c.expired);
    }
}

// A folder (or a FIFO, a device) where the file should be is not a saved
// game: left alone and logged, and the game starts on the map.
TEST_F(SaveRestoreTest, AFolderInPlaceOfTheFileIsLeftAloneAndLogged) {
    std::filesystem::create_directories(file() / "inside");
    plat::Log::startCapture();
    start();
    std::vector<std::string> log = plat::Log::stopCapture();
    EXPECT_TRUE(cs->isShown());
    EXPECT_NE(std::find(log.begin(), log.end(), "saved game ignored: " + file().string() + " is a folder, not a regular file"), log.end());
    EXPECT_TRUE(std::filesystem::exists(file() / "inside"));
}

// A write that fails (here a folder stands where the temporary file of the
// atomic replace goes) leaves the previous file whole, and the next start
// resumes the game as it was before that action.
TEST_F(SaveRestoreTest, FailedWriteLeavesThePreviousFile) {
    play(1);
    tapStock();
    tapStock();
    std::string before = table();
    std::vector<uint8_t> onDisk = readAll(file());
    std::filesystem::create_directories(dir_ / ("gameState.dat.tmp" + std::to_string(::getpid())) / "x");
    plat::Log::startCapture();
    tapStock();
    std::vector<std::string> log = plat::Log::stopCapture();
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& l) { return l.rfind("saved game not written: ", 0) == 0; }));
    EXPECT_EQ(readAll(file()), onDisk);
    reopen();
    EXPECT_EQ(table(), before);
}

// A full disk, a failing sync or rename, a read-only folder, part-way through
// an action's save: the previous file stays whole, the failure is reported
// for the player, and the next action once the disk is back saves again.
TEST_F(SaveRestoreTest, ASaveFailingPartWayKeepsThePreviousGameAndIsReported) {
    struct Case { const char* name; int64_t bytesLeft; int failSync; int failRename; int openErrno; };
    for (const Case& c : std::vector<Case>{{"disk full part-way", 40, -1, -1, 0},
                                           {"sync fails", -1, 0, -1, 0},
                                           {"rename fails", -1, -1, 0, 0},
                                           {"read-only folder", -1, -1, -1, EROFS}}) {
        SCOPED_TRACE(c.name);
        reopen();
        play(1);
        tapStock();
        std::string before = table();
        std::vector<uint8_t> onDisk = readAll(file());
        {
            FailingFileLayer disk;
            disk.bytesLeft = c.bytesLeft;
            disk.failSyncAt = c.failSync;
            disk.failRenameAt = c.failRename;
            disk.openErrno = c.openErrno;
            tapStock();
            EXPECT_GT(disk.refused, 0);
        }
        EXPECT_TRUE(engine->saves.failing("gameState.dat"));
        EXPECT_TRUE(engine->saves.takeFailureNotice());
        EXPECT_EQ(readAll(file()), onDisk);
        tapStock(); // the disk is back
        EXPECT_FALSE(engine->saves.failing("gameState.dat"));
        EXPECT_NE(readAll(file()), onDisk);
        std::string after = table();
        reopen();
        EXPECT_EQ(table(), after);
        EXPECT_NE(table(), before);
    }
}

// The file is a valid object-graph stream that reads back as the record in
// memory, and its dump names the saved game's fields.
TEST_F(SaveRestoreTest, FileIsAValidStreamOfTheRecord) {
    start();
    cs->shown = false;
    cs->currentVelmarkIndex = 3;
    cs->currentLevelIndex = 7;
    cs->currentItemScreenX = 321;
    cs->currentItemScreenY = 987;
    gs->resetGame(1, true);
    settle(120);
    tapStock();
    tapStock();
    gs->undo();
    settle();
    tap(gs->wastePile->lastCard());
    std::vector<uint8_t> bytes = readAll(file());
    nrbf::ReadResult read = nrbf::tryRead(bytes);
    ASSERT_TRUE(read) << read.error;
    nrbf::SaveRestoreRecord back = nrbf::saveRestoreFromGraph(*read.graph);
    EXPECT_EQ(back, gs->saveRestore->toRecord());
    EXPECT_EQ(back.seed, 1);
    EXPECT_EQ(back.dailyChallengeVelmark, 3);
    EXPECT_EQ(back.dailyChallengeLevel, 7);
    EXPECT_EQ(back.dailyChallengePosition, 321 + 987 * 10000);
    EXPECT_EQ(back.dailyChallengePositionX, 3210000);
    EXPECT_FALSE(back.inPlayback);
    ASSERT_GE(back.items.size(), 3u);
    EXPECT_EQ(back.items[2].card, 0x8000);
    std::string json = nrbf::toJson(read.graph->root);
    EXPECT_NE(json.find("\"type\":\"SaveRestore\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"nCardsTurned\":1"), std::string::npos) << json;
    // Replaced whole: no temporary file is left beside it.
    for (const auto& e : std::filesystem::directory_iterator(dir_))
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

// A new deal made without a new record (a free restart, a random game) starts
// the record over, so a resume shows that game and not the old one.
TEST_F(SaveRestoreTest, DealWithoutANewRecordStartsTheRecordOver) {
    play(1);
    tapStock();
    tapStock();
    gs->restartGame(); // same seed, no new record
    settle(120);
    ASSERT_EQ(gs->saveRestore->seed, 1);
    EXPECT_FALSE(gs->saveRestore->HasMadeMoves());
    tapStock();
    gs->resetGame(); // a random seed, still no new record
    settle(120);
    int32_t randomSeed = gs->seed;
    tapStock();
    std::string before = piles();
    reopen();
    EXPECT_EQ(gs->seed, randomSeed);
    EXPECT_EQ(piles(), before);
    EXPECT_EQ(gs->saveRestore->items.size(), 1u);
}

// A random game (New) after a level, interrupted, comes back as a random
// game: no level header, not a level of the map; a level comes back as one.
TEST_F(SaveRestoreTest, ARandomGameResumesAsARandomGame) {
    play(1);
    gs->playDailyChallenge(0, "VELMARK 1 : 1");
    settle(120);
    gs->resetGame();
    settle(120);
    int32_t randomSeed = gs->seed;
    tapStock();
    reopen();
    EXPECT_EQ(gs->seed, randomSeed);
    EXPECT_FALSE(gs->saveRestore->isDailyChallenge);
    EXPECT_FALSE(gs->isDailyChallenge);
    EXPECT_FALSE(gs->levelHeader->active);
    EXPECT_EQ(gs->saveRestore->items.size(), 1u);
    // Restarted, it stays a random game.
    gs->restartGame();
    settle(120);
    tapStock();
    reopen();
    EXPECT_FALSE(gs->levelHeader->active);

    gs->playDailyChallenge(0, "VELMARK 1 : 1");
    settle(120);
    tapStock();
    reopen();
    EXPECT_TRUE(gs->saveRestore->isDailyChallenge);
    EXPECT_TRUE(gs->levelHeader->active);
    EXPECT_EQ(gs->levelHeader->text->text, "VELMARK 1 : 1");
}

// Self-play leaves the saved game's file alone.
TEST_F(SaveRestoreTest, SelfPlayWritesNoFile) {
    play(1);
    tapStock();
    std::vector<uint8_t> onDisk = readAll(file());
    gs->autoplay = true;
    engine->step(); // self-play deals a game of its own and plays it within the frame
    EXPECT_GT(gs->autoplayGamesStarted, 0);
    EXPECT_GT(gs->autoplaySteps, 100);
    gs->drawCard(gs->cardsToDraw);
    EXPECT_EQ(readAll(file()), onDisk);
    gs->autoplay = false;
}

// The developer's stepping: after applyStart each space key replays one item,
// and the last one ends the replay at the same table as a full replay.
TEST_F(SaveRestoreTest, SpaceKeyStepsThroughTheReplay) {
    play(1);
    tapStock();
    tap(gs->wastePile->lastCard());
    tapStock();
    gs->undo();
    settle();
    std::string before = table();
    size_t n = gs->saveRestore->items.size();
    reopen();
    ASSERT_EQ(table(), before);

    gs->saveRestore->applyStart();
    EXPECT_TRUE(gs->saveRestore->inPlayback);
    EXPECT_EQ(gs->wastePile->count(), 0);
    for (size_t i = 0; i < n; ++i) {
        SCOPED_TRACE("item " + std::to_string(i));
        EXPECT_TRUE(gs->saveRestore->inPlayback);
        settle(3); // frames without the key replay nothing
        EXPECT_EQ(gs->saveRestore->applyTurn, static_cast<int32_t>(i));
        engine->keyPress(plat::KeySpace);
        engine->steps(2); // down, then up: the step
        EXPECT_EQ(gs->saveRestore->applyTurn, static_cast<int32_t>(i + 1));
        EXPECT_EQ(gs->actualTime, gs->saveRestore->items[i].time);
    }
    EXPECT_FALSE(gs->saveRestore->inPlayback);
    EXPECT_EQ(table(), before);
    // Nothing was recorded on the way.
    EXPECT_EQ(gs->saveRestore->items.size(), n);
}
