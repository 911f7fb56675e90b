#include "solver/solver.h"

#include <algorithm>

#include "solver/relaxed.h"

namespace solver {

const char* verdictName(Verdict v) {
    switch (v) {
    case Verdict::Winnable: return "winnable";
    case Verdict::NotWinnable: return "not-winnable";
    case Verdict::Unknown: break;
    }
    return "unknown";
}

namespace {
constexpr int kFirstBits = 16;
constexpr int kMaxBitsAfterSolve = 20; // a bigger table is given back after the deal that needed it
constexpr size_t kMaxDepth = 4096;
} // namespace

Solver::Solver(int maxTableBits) : maxBits_(std::max(kFirstBits, maxTableBits)) {}

void Solver::clearTable() {
    if (table_.size() > (size_t{1} << kMaxBitsAfterSolve) || table_.empty()) {
        table_.assign(size_t{1} << kFirstBits, 0);
    } else {
        std::fill(table_.begin(), table_.end(), 0);
    }
    used_ = 0;
}

// Buckets of eight hashes (one cache line); 0 marks a free slot. The table
// grows to its limit and then forgets a position of a full bucket: a
// forgotten position is searched again, which costs time but never a wrong
// verdict.
bool Solver::insert(uint64_t h) {
    if (h == 0) h = 1;
    if ((used_ + 1) * 4 > table_.size() * 3 && table_.size() < (size_t{1} << maxBits_)) {
        std::vector<uint64_t> old(table_.size() * 2, 0);
        old.swap(table_);
        used_ = 0;
        for (uint64_t k : old)
            if (k) place(k);
    }
    return place(h);
}

bool Solver::place(uint64_t h) {
    size_t b = (h >> 8) & (table_.size() - 1) & ~size_t{7};
    uint64_t* slot = table_.data() + b;
    for (int i = 0; i < 8; ++i) {
        if (slot[i] == h) return false;
        if (!slot[i]) {
            slot[i] = h;
            ++used_;
            return true;
        }
    }
    slot[h & 7] = h;
    return true;
}

void Solver::settle(Frame& f) const {
    Position& p = f.pos;
    for (bool moved = true; moved;) {
        moved = false;
        for (int c = 0; c < kColumns; ++c) {
            if (!p.length[c]) continue;
            Card t = p.top(c);
            if (p.fitsFoundation(t) && p.safeToFoundation(t)) {
                Move m{Move::TableauToFoundation, static_cast<uint8_t>(c), 0, 1};
                p.apply(m);
                f.autoMove[f.autos++] = m;
                moved = true;
            }
        }
        // In draw three a card taken from the waste shifts the stock's
        // alignment, which may cost a card later: only draw one is safe.
        if (p.drawCount == 1 && p.waste > 0) {
            Card t = p.talon[p.waste - 1];
            if (p.fitsFoundation(t) && p.safeToFoundation(t)) {
                Move m{Move::TalonToFoundation, static_cast<uint8_t>(p.waste - 1), 0, 1};
                p.apply(m);
                f.autoMove[f.autos++] = m;
                moved = true;
            }
        }
    }
}

// Best first: cards up, cards turned over (from the deepest columns),
// talon cards that need fewest taps, and moves that only shuffle runs last.
void Solver::order(Frame& f, Moves kind) const {
    const Position& p = f.pos;
    f.next = 0;
    if (kind == Moves::Player) {
        f.count = static_cast<uint8_t>(p.playerMoves(f.moves));
        return;
    }
    bool complete = kind == Moves::Complete;
    f.count = static_cast<uint8_t>(p.moves(f.moves, complete));
    uint8_t index[kMaxTalon], taps[kMaxTalon], tapsAt[kMaxTalon] = {};
    int r = p.reachable(index, taps);
    for (int i = 0; i < r; ++i) tapsAt[index[i]] = taps[i];
    int score[Position::kMaxMoves];
    for (int i = 0; i < f.count; ++i) {
        const Move& m = f.moves[i];
        int s = 0;
        switch (m.kind) {
        case Move::TableauToFoundation: {
            bool turns = p.down[m.from] > 0 && p.length[m.from] - 1 == p.down[m.from];
            s = 1000 + (turns ? 200 + 10 * p.down[m.from] : 0);
            break;
        }
        case Move::TalonToFoundation: s = 900 - tapsAt[m.from]; break;
        case Move::TableauToTableau: {
            bool whole = m.count == p.length[m.from] - p.down[m.from];
            if (whole && p.down[m.from] > 0) s = 700 + 10 * p.down[m.from];
            else if (whole) s = 300;
            else s = 100;
            break;
        }
        case Move::TalonToTableau: s = (p.length[m.to] ? 500 : 450) - tapsAt[m.from]; break;
        case Move::FoundationToTableau: s = 50; break;
        }
        score[i] = s;
    }
    for (int i = 1; i < f.count; ++i) {
        Move m = f.moves[i];
        int s = score[i], j = i;
        for (; j > 0 && score[j - 1] < s; --j) {
            f.moves[j] = f.moves[j - 1];
            score[j] = score[j - 1];
        }
        f.moves[j] = m;
        score[j] = s;
    }
}

std::vector<Step> Solver::lineOf(size_t depth, const Position& root, const Frame& rootFrame) const {
    std::vector<Step> line;
    Step buf[Position::kMaxSteps];
    auto emit = [&](Position& p, const Move& m) {
        int k = p.steps(m, buf);
        line.insert(line.end(), buf, buf + k);
        p.apply(m);
    };
    Position p = root;
    for (int i = 0; i < rootFrame.autos; ++i) emit(p, rootFrame.autoMove[i]);
    for (size_t d = 1; d <= depth; ++d) {
        p = stack_[d - 1].pos;
        emit(p, stack_[d].via);
        for (int i = 0; i < stack_[d].autos; ++i) emit(p, stack_[d].autoMove[i]);
    }
    return line;
}

Result Solver::search(const Position& start, const Budget& budget, Moves moves) {
    bool complete = moves == Moves::Complete;
    using Clock = std::chrono::steady_clock;
    auto t0 = Clock::now();
    Result res;
    auto finish = [&](Verdict v) {
        res.verdict = v;
        res.ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        return res;
    };
    if (budget.stop && budget.stop->load()) return finish(Verdict::Unknown);
    clearTable();
    if (stack_.empty()) stack_.resize(64);
    Frame& root = stack_[0];
    root.pos = start;
    root.pos.keyUp();
    root.autos = 0;
    settle(root);
    if (root.pos.won()) {
        res.line = lineOf(0, start, root);
        return finish(Verdict::Winnable);
    }
    if (relaxedLost(root.pos)) return finish(complete ? Verdict::NotWinnable : Verdict::Unknown);
    insert(root.pos.keyedHash());
    order(root, moves);
    size_t depth = 0;
    bool cut = false;
    for (;;) {
        Frame& f = stack_[depth];
        if (f.next == f.count) {
            if (depth == 0) return finish(cut || !complete ? Verdict::Unknown : Verdict::NotWinnable);
            --depth;
            continue;
        }
        if (depth + 1 >= stack_.size()) {
            // Only a cycle through forgotten positions runs this deep: its
            // end is searched no further, so a failure proves nothing then.
            if (stack_.size() >= kMaxDepth) {
                ++f.next;
                cut = true;
                continue;
            }
            stack_.resize(stack_.size() * 2);
        }
        Frame& parent = stack_[depth];
        Frame& child = stack_[depth + 1];
        child.via = parent.moves[parent.next++];
        child.pos = parent.pos;
        child.pos.apply(child.via);
        child.autos = 0;
        settle(child);
        ++res.nodes;
        if (child.pos.won()) {
            res.line = lineOf(depth + 1, start, stack_[0]);
            return finish(Verdict::Winnable);
        }
        if (!insert(child.pos.keyedHash())) continue;
        // Lost in the relaxed game: so is every position after it.
        if (complete && relaxedLost(child.pos)) continue;
        if ((budget.nodes && res.nodes >= budget.nodes)) return finish(Verdict::Unknown);
        if ((res.nodes & 1023) == 0) {
            if (budget.stop && budget.stop->load(std::memory_order_relaxed)) return finish(Verdict::Unknown);
            if (budget.ms && Clock::now() - t0 >= std::chrono::milliseconds(budget.ms)) return finish(Verdict::Unknown);
        }
        order(child, moves);
        ++depth;
    }
}

} // namespace solver

namespace solver {

Result Solver::solve(const Position& start, const Budget& budget) {
    auto t0 = std::chrono::steady_clock::now();
    Result total;
    // Tenths of the whole budget: one, three, the rest. The wider quick set
    // wins most deals in a few milliseconds; the player's tries win some of
    // the rest that take it seconds.
    const std::pair<Moves, int> phases[] = {{Moves::Quick, 1}, {Moves::Player, 3}, {Moves::Complete, 10}};
    for (auto [moves, share] : phases) {
        if (moves != Moves::Complete && relaxedLost(start)) continue;
        Budget b = budget;
        uint64_t nodesLeft = budget.nodes > total.nodes ? budget.nodes - total.nodes : 1;
        auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
        int64_t msLeft = std::max<int64_t>(1, budget.ms - spent);
        if (budget.nodes) b.nodes = std::max<uint64_t>(1, moves == Moves::Complete ? nodesLeft : budget.nodes / 10 * static_cast<uint64_t>(share));
        if (budget.ms) b.ms = moves == Moves::Complete ? msLeft : std::max<int64_t>(1, budget.ms / 10 * share);
        Result r = search(start, b, moves);
        total.nodes += r.nodes;
        if (r.verdict == Verdict::Winnable || moves == Moves::Complete) {
            r.nodes = total.nodes;
            r.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            return r;
        }
    }
    return total;
}

} // namespace solver
