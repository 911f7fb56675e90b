// The saved game is rewritten after every action and replayed whole at
// start-up: both must stay cheap for a long game of 1,500 actions.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <algorithm>
#include <random>

#include "map/calendar_script.h"
#include "platform/headless/headless_engine.h"
#include "platform/nrbf/records.h"
#include "table/drag_card.h"
#include "table/game_script.h"
#include "table/undo_move.h"

namespace {

constexpr size_t kActions = 1500;

// A table with a game of kActions recorded actions (moves, draws, recycles,
// undos) played on it through the move code, and its file written.
struct LongGame {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("sol_save_bench_" + std::to_string(::getpid()));
    plat::HeadlessEngine engine{dir.string()};
    calendarScript cs;
    GameScript gs{engine};

    LongGame() {
        gs.cs = &cs;
        gs.createPiles();
        gs.loadWinningGamesFrom("0,0,1\n");
        gs.initGame();
        cs.shown = false;
        gs.resetGame(0, true); // a deal the player below gets far in
        // Recorded in memory only while it is made up; written once below.
        gs.autoplay = true;
        std::mt19937 rng(5);
        gs.actualTime = 0;
        while (gs.saveRestore->items.size() < kActions) {
            gs.actualTime += 0.75f;
            act(rng);
        }
        gs.autoplay = false;
        gs.saveRestore->save();
    }
    ~LongGame() { std::filesystem::remove_all(dir); }
    Card* lastMoved = nullptr;

    // One action as a player might make it: now and then an undo; else a
    // card to a foundation, a run that uncovers a card, a waste card to a
    // column, sometimes another column move; else a draw or a recycle.
    void act(std::mt19937& rng) {
        if (UndoMove::undoCount() > 0 && rng() % 8 == 0) {
            gs.undo();
            return;
        }
        auto toFoundations = [&](Card* c) {
            for (auto& f : gs.suitPile)
                if (c && tryMove(c, f.get())) return true;
            return false;
        };
        auto toColumns = [&](Card* c) {
            if (!c) return false;
            for (auto& t : gs.tablePile)
                if (t.get() != c->pile && tryMove(c, t.get())) return true;
            return false;
        };
        if (toFoundations(gs.wastePile->lastCard())) return;
        for (auto& t : gs.tablePile)
            if (toFoundations(t->lastCard())) return;
        for (auto& t : gs.tablePile) {
            Card* c = t->firstVisibleCard();
            if (c && c != t->firstCard() && toColumns(c)) return;
        }
        if (toColumns(gs.wastePile->lastCard())) return;
        for (auto& t : gs.tablePile) {
            Card* c = t->firstVisibleCard();
            // (A king alone in its column gains nothing by moving, and a run
            // just moved is not moved straight back.)
            bool loneKing = c && c == t->firstCard() && c->rank == Card::Rank::King;
            if (c && !loneKing && c != lastMoved && toColumns(c)) return;
        }
        if (gs.deckPile->count() > 0) {
            gs.drawCard(gs.cardsToDraw);
        } else if (gs.canRecycle()) {
            SaveRestore::tappedNCardsTurned = -1;
            gs.deckPile->turnDeck->doMouseUp();
            saved();
        } else if (UndoMove::undoCount() > 0) {
            gs.undo();
        }
    }

    bool tryMove(Card* card, Pile* to) {
        size_t before = gs.saveRestore->items.size();
        DragCard* d = card->gameobject->getBehaviour<DragCard>();
        SaveRestore::tappedCard = card;
        d->doMouseDown();
        d->releasedOverSomething(to, nullptr, true);
        pileDrag* drag = DragCard::dragPile;
        if (drag->count() > 0) {
            Pile* src = drag->sourcePile;
            std::vector<Card*> held = drag->cards;
            drag->removeCards();
            src->addCards(held);
        }
        int points = d->revealTopOfPile();
        if (points != 0) UndoMove::updateScore(points);
        saved();
        if (gs.saveRestore->items.size() == before) return false;
        lastMoved = card;
        return true;
    }

    void saved() {
        SaveRestore::tappedScore = gs.score;
        SaveRestore::tappedTime = gs.actualTime;
        gs.saveRestore->add();
    }
};

LongGame& longGame() {
    static LongGame g;
    return g;
}

} // namespace

// What every action costs on disk: the whole record encoded and replaced
// atomically (temporary file, flush, rename).
static void BM_SaveRestoreSave1500(benchmark::State& state) {
    LongGame& g = longGame();
    size_t bytes = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(g.gs.saveRestore->save());
        bytes = std::filesystem::file_size(g.dir / "gameState.dat");
    }
    state.counters["items"] = static_cast<double>(g.gs.saveRestore->items.size());
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_SaveRestoreSave1500)->Unit(benchmark::kMicrosecond);

// The same at a player's pace: the disk is idle when an action's save starts
// (back to back, each save also waits for the work the last one left the disk).
static void BM_SaveRestoreSave1500Paced(benchmark::State& state) {
    LongGame& g = longGame();
    for (auto _ : state) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(g.gs.saveRestore->save());
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}
BENCHMARK(BM_SaveRestoreSave1500Paced)->Unit(benchmark::kMicrosecond)->UseManualTime();

// The encoding part of it alone.
static void BM_SaveRestoreEncode1500(benchmark::State& state) {
    LongGame& g = longGame();
    for (auto _ : state) {
        auto out = nrbf::writeSaveRestore(g.gs.saveRestore->toRecord());
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_SaveRestoreEncode1500)->Unit(benchmark::kMicrosecond);

// The encoding as the save makes it: straight from the table's fields into
// the buffer kept from the previous write.
static void BM_SaveRestoreEncodeKept1500(benchmark::State& state) {
    LongGame& g = longGame();
    std::vector<uint8_t> out;
    for (auto _ : state) {
        nrbf::writeSaveRestore(*g.gs.saveRestore, nrbf::ListInfo{}, out);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_SaveRestoreEncodeKept1500)->Unit(benchmark::kMicrosecond);

// The resume at start-up: read the file, deal the seed again and replay every
// action through the move code.
static void BM_SaveRestoreResume1500(benchmark::State& state) {
    LongGame& g = longGame();
    for (auto _ : state) {
        auto loaded = SaveRestore::load();
        g.gs.saveRestore = loaded;
        loaded->apply();
        benchmark::DoNotOptimize(g.gs.score);
    }
    // What the game is made of.
    int cardMoves = 0, draws = 0, recycles = 0, undos = 0, upCards = 0;
    for (const SaveRestoreItem& i : g.gs.saveRestore->items) {
        if (i.card & 0x8000) ++undos;
        else if (i.nCardsTurned == 255) ++recycles;
        else if (i.nCardsTurned != 0) ++draws;
        else ++cardMoves;
    }
    for (auto& f : g.gs.suitPile) upCards += f->count();
    state.counters["items"] = static_cast<double>(g.gs.saveRestore->items.size());
    state.counters["cardMoves"] = cardMoves;
    state.counters["draws"] = draws;
    state.counters["recycles"] = recycles;
    state.counters["undos"] = undos;
    state.counters["onFoundations"] = upCards;
    state.counters["movesCounted"] = g.gs.moves;
}
BENCHMARK(BM_SaveRestoreResume1500)->Unit(benchmark::kMillisecond);

// The replay alone, without the file.
static void BM_SaveRestoreReplay1500(benchmark::State& state) {
    LongGame& g = longGame();
    for (auto _ : state) {
        g.gs.saveRestore->apply();
        benchmark::DoNotOptimize(g.gs.score);
    }
}
BENCHMARK(BM_SaveRestoreReplay1500)->Unit(benchmark::kMillisecond);
