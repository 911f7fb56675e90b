// The relaxed game's loss proofs: on positions whose answer is known, and
// against a whole search of small random positions, where no position a
// win can be reached from may ever be called lost.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "position_text.h"
#include "solver/relaxed.h"
#include "solver/solver.h"

using namespace solver;
using solver::testing::build;

namespace {

// Each case lays out the cards off the foundations; the foundations hold
// the rest.
TEST(RelaxedGame, KnownPositions) {
    struct Case {
        const char* name;
        std::vector<std::string> columns;
        const char* talon;
        int draw;
        bool lost;
    };
    const Case cases[] = {
        // The two of spades covers its ace and both red threes.
        {"a card on its ace and both hosts", {"(5d) (4d) (As) (3h) (3d) 2s", "Kd", "Qd", "Jd", "Td", "9d"},
         "| 3s 4s 5s 6s 7s 8s 9s Ts Js Qs Ks 4h 5h 6h 7h 8h 9h Th Jh Qh Kh 8d 7d 6d", 1, true},
        {"a host elsewhere", {"(5d) (4d) (As) (3h) 2s", "Kd", "Qd", "Jd", "Td", "9d", "3d"},
         "| 3s 4s 5s 6s 7s 8s 9s Ts Js Qs Ks 4h 5h 6h 7h 8h 9h Th Jh Qh Kh 8d 7d 6d", 1, false},
        // The jack of spades could go up, but the ten of hearts on it can
        // neither go up (its nine lies under) nor onto the other black jack.
        {"a card on the run blocks the way up", {"(Qh) (Qd) (Jc) (9h) Js Th", "Ks", "Kh", "Kd", "Kc"}, "| Qs Jh Qc", 1, true},
        {"the run's card has a second host", {"(Qh) (Qd) (9h) Js Th", "Ks", "Kh", "Kd", "Kc", "Jc"}, "| Qs Jh Qc", 1, false},
        // Once the king of diamonds has gone up the stock's groups shift
        // and the ace of spades comes up.
        {"a card taken shifts the groups", {"(Ks) (Qs) (Js) (Ts) (9s) (8s) 7s"}, "| 3s 2s Kd As 6s 5s 4s", 3, false},
        // Every card under the waste's top comes up once those over it have gone.
        {"the waste unstacks", {"(Ks) (Qs) (Js) (Ts) (9s) 8s"}, "7s 6s 5s 4s 3s 2s As |", 3, false},
    };
    for (const Case& c : cases) {
        Position p = build(c.columns, c.talon, c.draw);
        EXPECT_EQ(relaxedLost(p), c.lost) << c.name;
        // The whole search agrees.
        Budget b;
        b.nodes = 2000000;
        Verdict v = Solver().search(p, b, Solver::Moves::Complete).verdict;
        EXPECT_EQ(v, c.lost ? Verdict::NotWinnable : Verdict::Winnable) << c.name;
        // What the weaker check proves, this one proves too.
        if (p.hopeless()) {
            EXPECT_TRUE(relaxedLost(p)) << c.name;
        }
    }
}

// A small random position: each suit's foundation part built, the other
// cards shuffled onto the columns (face down but the top one) and the talon.
Position randomPosition(std::mt19937& rng, int loose) {
    Position p;
    p.drawCount = rng() % 2 ? 3 : 1;
    // `loose` cards off the foundations, shared out among the suits.
    std::array<int, 4> off{};
    for (int i = 0; i < loose; ++i) {
        int s = static_cast<int>(rng() % 4);
        while (off[s] == 13) s = (s + 1) % 4;
        ++off[s];
    }
    std::vector<Card> cards;
    for (int s = 0; s < 4; ++s) {
        p.foundation[s] = static_cast<uint8_t>(13 - off[s]);
        for (int r = 14 - off[s]; r <= 13; ++r) cards.push_back(cardOf(s, r));
    }
    std::shuffle(cards.begin(), cards.end(), rng);
    size_t talon = rng() % (cards.size() / 2 + 1);
    // Few columns, deep ones: more deals lost.
    uint32_t used = 2 + rng() % 4;
    for (size_t i = 0; i < talon; ++i) p.talon[p.talonSize++] = cards[i];
    p.waste = static_cast<uint8_t>(rng() % (p.talonSize + 1));
    for (size_t i = talon; i < cards.size(); ++i) {
        int c = static_cast<int>(rng() % used);
        if (p.length[c] == 8) c = static_cast<int>(std::min_element(p.length.begin(), p.length.end()) - p.length.begin());
        p.column[c][p.length[c]++] = cards[i];
    }
    for (int c = 0; c < kColumns; ++c) p.down[c] = static_cast<uint8_t>(p.length[c] ? p.length[c] - 1 : 0);
    return p;
}

// Every position reachable from `start` by the solver's moves, and which of
// them a win can be reached from; false when there are more than `cap`.
struct Space {
    std::vector<Position> nodes;
    std::vector<bool> wins;
};

bool explore(const Position& start, size_t cap, Space& out) {
    std::unordered_map<uint64_t, uint32_t> index;
    std::vector<std::vector<uint32_t>> parents;
    out.nodes.assign(1, start);
    parents.emplace_back();
    index.emplace(start.hash(), 0);
    Move moves[Position::kMaxMoves];
    for (size_t i = 0; i < out.nodes.size(); ++i) {
        if (out.nodes[i].won()) continue;
        int n = out.nodes[i].moves(moves);
        for (int k = 0; k < n; ++k) {
            Position q = out.nodes[i];
            q.apply(moves[k]);
            auto [it, fresh] = index.emplace(q.hash(), static_cast<uint32_t>(out.nodes.size()));
            if (fresh) {
                if (out.nodes.size() >= cap) return false;
                out.nodes.push_back(q);
                parents.emplace_back();
            }
            parents[it->second].push_back(static_cast<uint32_t>(i));
        }
    }
    // Back from the won positions.
    out.wins.assign(out.nodes.size(), false);
    std::vector<uint32_t> todo;
    for (size_t i = 0; i < out.nodes.size(); ++i)
        if (out.nodes[i].won()) {
            out.wins[i] = true;
            todo.push_back(static_cast<uint32_t>(i));
        }
    while (!todo.empty()) {
        uint32_t i = todo.back();
        todo.pop_back();
        for (uint32_t from : parents[i])
            if (!out.wins[from]) {
                out.wins[from] = true;
                todo.push_back(from);
            }
    }
    return true;
}

TEST(RelaxedGame, NeverCallsAPositionLostThatAWinCanBeReachedFrom) {
    std::mt19937 rng(2027);
    int searched = 0, winnable = 0, lost = 0, proven = 0;
    Space space;
    for (int round = 0; round < 160; ++round) {
        Position start = randomPosition(rng, 8 + round % 9);
        std::string why;
        ASSERT_TRUE(start.valid(&why)) << why;
        if (!explore(start, 4000, space)) continue;
        ++searched;
        for (size_t i = 0; i < space.nodes.size(); ++i) {
            const Position& p = space.nodes[i];
            bool says = relaxedLost(p);
            if (space.wins[i]) {
                ++winnable;
                ASSERT_FALSE(says) << "round " << round << ", position " << i << " of " << space.nodes.size() << ", draw " << int{p.drawCount};
            } else {
                ++lost;
                proven += says;
            }
            if (p.hopeless()) {
                ASSERT_TRUE(says) << "round " << round << ", position " << i;
            }
        }
    }
    // The rounds reached both kinds of position, and the check proved some.
    EXPECT_GT(searched, 40);
    EXPECT_GT(winnable, 10000);
    EXPECT_GT(lost, 500);
    EXPECT_GT(proven, lost / 10);
}

} // namespace
