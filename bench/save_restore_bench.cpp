// The saved game is rewritten after every action and replayed whole at
// start-up: both must stay cheap for a long game of 1,500 actions.
#include <benchmark/benchmark.h>

#include <filesystem>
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
        gs.resetGame(11, true);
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

    // One action as the pointer would make it: a legal move picked at random,
    // else a draw or a recycle; now and then an undo.
    void act(std::mt19937& rng) {
        if (UndoMove::undoCount() > 0 && rng() % 8 == 0) {
            gs.undo();
            return;
        }
        std::vector<std::pair<Card*, Pile*>> moves;
        auto consider = [&](Card* c) {
            if (!c) return;
            for (auto& f : gs.suitPile) moves.emplace_back(c, f.get());
            for (auto& t : gs.tablePile)
                if (t.get() != c->pile) moves.emplace_back(c, t.get());
        };
        consider(gs.wastePile->lastCard());
        for (auto& t : gs.tablePile)
            if (Card* c = t->firstVisibleCard()) consider(c);
        std::shuffle(moves.begin(), moves.end(), rng);
        for (auto [card, to] : moves) {
            if (tryMove(card, to)) return;
        }
        if (gs.deckPile->count() > 0) gs.drawCard(gs.cardsToDraw);
        else if (gs.canRecycle()) {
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
        return gs.saveRestore->items.size() > before;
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

// The encoding part of it alone.
static void BM_SaveRestoreEncode1500(benchmark::State& state) {
    LongGame& g = longGame();
    for (auto _ : state) {
        auto out = nrbf::writeSaveRestore(g.gs.saveRestore->toRecord());
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_SaveRestoreEncode1500)->Unit(benchmark::kMicrosecond);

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
    state.counters["items"] = static_cast<double>(g.gs.saveRestore->items.size());
    state.counters["undos"] = static_cast<double>(std::count_if(g.gs.saveRestore->items.begin(), g.gs.saveRestore->items.end(),
                                                                [](const SaveRestoreItem& i) { return (i.card & 0x8000) != 0; }));
    state.counters["moves"] = static_cast<double>(g.gs.moves);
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
