#pragma once
// A complete search of a Klondike position: depth-first over the moves of
// `Position`, best moves first, with a table of the positions already seen
// (by hash, columns in any order) and safe foundation moves made without
// branching. One `Solver` per thread; it keeps its memory between deals.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "solver/position.h"

namespace solver {

enum class Verdict { Winnable, NotWinnable, Unknown };
const char* verdictName(Verdict v); // "winnable", "not-winnable", "unknown"

struct Budget {
    uint64_t nodes = 0;           // positions expanded (0: no limit)
    int64_t ms = 0;               // wall time (0: no limit)
    const std::atomic<bool>* stop = nullptr; // asked to give up
};

struct Result {
    Verdict verdict = Verdict::Unknown;
    std::vector<Step> line; // the table's actions of a win, in order
    uint64_t nodes = 0;     // positions expanded
    double ms = 0;
};

class Solver {
public:
    // The seen-table grows to at most 2^maxTableBits entries of 8 bytes and
    // then forgets old positions (searching them again if they come back).
    explicit Solver(int maxTableBits = 24);
    // Quick searches first, on the moves that win most deals (a wider set,
    // then a player's first tries); when they do not win within their
    // share of the budget, the complete search.
    Result solve(const Position& start, const Budget& budget = {});
    enum class Moves { Player, Quick, Complete };
    // One search; only a complete one's failure is a proof.
    Result search(const Position& start, const Budget& budget, Moves moves);

private:
    struct Frame {
        Position pos;
        Move via{};                 // the move that led here
        uint8_t autos = 0;          // safe foundation moves made after it
        // A column whose top the next move must use (-1: any move): see
        // `owe`. Such a position is searched only in part.
        int8_t owed = -1;
        bool owedUp = false;  // the column's top may go up
        Move autoMove[kCards];
        uint8_t count = 0, next = 0;
        Move moves[Position::kMaxMoves];
    };
    // Makes the safe foundation moves of a position; appends them to the frame.
    void settle(Frame& f) const;
    void order(Frame& f, Moves moves) const;
    static void owe(Frame& child, const Position& before, const Position& after);
    bool insert(uint64_t h);
    bool contains(uint64_t h) const;
    bool place(uint64_t h);
    void clearTable();
    std::vector<Step> lineOf(size_t depth, const Position& root, const Frame& rootFrame) const;

    // Buckets start on a cache line, so that a probe touches one line.
    struct AlignedFree {
        void operator()(uint64_t* p) const { ::operator delete[](p, std::align_val_t{64}); }
    };
    using Slots = std::unique_ptr<uint64_t[], AlignedFree>;
    static Slots slots(size_t n);

    int maxBits_;
    Slots table_;
    size_t tableSize_ = 0;
    size_t used_ = 0;
    std::vector<Frame> stack_;
};

} // namespace solver
