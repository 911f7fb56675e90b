// The solver on positions whose answer is known, and its rules of play.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "position_text.h"
#include "solver/solver.h"

using namespace solver;
using solver::testing::build;
using solver::testing::C;

namespace {

std::string text(const std::vector<Step>& line) {
    std::string out;
    for (const Step& s : line) out += (out.empty() ? "" : " ") + stepText(s);
    return out;
}

// Every step of the line is legal on the model and the line ends in a win.
void expectWins(Position p, const std::vector<Step>& line) {
    for (size_t i = 0; i < line.size(); ++i) ASSERT_TRUE(p.applyStep(line[i])) << "step " << i + 1 << " " << stepText(line[i]);
    EXPECT_TRUE(p.won());
}

TEST(SolverRules, PlacementFollowsTheTable) {
    Position p = build({"(Ah) 8h", "9s", "", "Kd"}, "", 3, false);
    // Onto a face-up top of the other colour and one rank higher only.
    EXPECT_TRUE(p.fitsColumn(C("8h"), 1));
    EXPECT_TRUE(p.fitsColumn(C("8d"), 1));
    EXPECT_FALSE(p.fitsColumn(C("8s"), 1));
    EXPECT_FALSE(p.fitsColumn(C("7h"), 1));
    // Only kings on an empty column.
    EXPECT_TRUE(p.fitsColumn(C("Ks"), 2));
    EXPECT_FALSE(p.fitsColumn(C("Qs"), 2));
    // Foundations take the next card of their suit.
    EXPECT_FALSE(p.fitsFoundation(C("2h")));
    EXPECT_TRUE(p.fitsFoundation(C("Ah")));
}

TEST(SolverRules, SafeFoundationMovesLeaveNoNeededHost) {
    struct Case {
        std::array<uint8_t, 4> found;
        const char* card;
        bool safe;
    } cases[] = {
        {{0, 0, 0, 0}, "Ah", true},
        {{0, 1, 0, 0}, "2h", true},
        {{0, 2, 2, 2}, "3h", false}, // the other red suit may still need the black twos
        {{1, 2, 2, 2}, "3h", true},
        {{1, 2, 1, 2}, "3h", false}, // the two of spades may still need it
        {{5, 5, 4, 4}, "6d", false},
        {{5, 5, 5, 5}, "6d", true},
    };
    for (const Case& c : cases) {
        Position p;
        p.foundation = c.found;
        EXPECT_EQ(p.safeToFoundation(C(c.card)), c.safe) << c.card;
    }
}

TEST(SolverRules, DrawThreeReachesTheTalonInGroupsAndAfterARecycle) {
    // Seven cards, one of them already on the waste: the groups from here
    // end at 4 and 7, after a recycle at 3 and 6.
    Position p = build({}, "As | 2s 3s 4s 5s 6s 7s", 3, false);
    uint8_t index[kMaxTalon], taps[kMaxTalon];
    int n = p.reachable(index, taps);
    std::vector<std::pair<int, int>> got;
    for (int i = 0; i < n; ++i) got.emplace_back(index[i], taps[i]);
    std::vector<std::pair<int, int>> want{{0, 0}, {3, 1}, {6, 2}, {2, 4}, {5, 5}};
    EXPECT_EQ(got, want);
    // Draw one reaches every card.
    p.drawCount = 1;
    EXPECT_EQ(p.reachable(index, taps), 7);
}

TEST(SolverRules, AlignmentsThatReachTheSameCardsHashAlike) {
    Position a = build({"Kd"}, "| 2s 3s 4s 5s 6s 7s As", 3, false);
    Position b = a, c = a;
    b.waste = 3; // one draw on
    c.waste = 1; // an alignment of its own
    EXPECT_EQ(a.hash(), b.hash());
    EXPECT_NE(a.hash(), c.hash());
    // Columns in another order are the same position.
    Position d = build({"", "", "Kd"}, "| 2s 3s 4s 5s 6s 7s As", 3, false);
    EXPECT_EQ(a.hash(), d.hash());
}

// The keys that moves keep up to date agree with keys made afresh, after
// every kind of move (columns, stock, foundations, face-down turns).
TEST(SolverRules, KeysFollowTheMoves) {
    const Position starts[] = {
        build({"(Ks) (Qs) (Js) (Ts) (9s) (8s) 7s"}, "| 3s 2s Kd As 6s 5s 4s", 3),
        build({"(5d) (4d) (As) (3h) 2s", "Kd", "Qd", "Jd", "Td", "9d", "3d"},
              "| 3s 4s 5s 6s 7s 8s 9s Ts Js Qs Ks 4h 5h 6h 7h 8h 9h Th Jh Qh Kh 8d 7d 6d", 1),
        build({"Qh", "(2s) Ks", "Jc"}, "| Qc", 3, false),
    };
    int kinds = 0;
    auto walk = [&](auto& self, const Position& p, int depth) -> void {
        ASSERT_EQ(p.keyedHash(), p.hash());
        if (depth == 0) return;
        Move moves[Position::kMaxMoves];
        int n = p.moves(moves);
        for (int i = 0; i < n; ++i) {
            Position q = p;
            q.apply(moves[i]);
            kinds |= 1 << moves[i].kind;
            self(self, q, depth - 1);
        }
    };
    for (Position p : starts) {
        p.keyUp();
        walk(walk, p, 4);
    }
    EXPECT_EQ(kinds, 0x1F) << "every kind of move was made";
}

TEST(SolverKnown, OneMoveFromAWin) {
    Position p = build({}, "Kc |", 3);
    Result r = Solver().solve(p);
    ASSERT_EQ(r.verdict, Verdict::Winnable);
    EXPECT_EQ(text(r.line), "W:Kc>F");
}

TEST(SolverKnown, WonInAFewMoves) {
    // The face-down king turns over once the one above it goes up; the
    // stock's two kings come up with one draw of three.
    Position p = build({"(Kh) Ks"}, "| Kd Kc", 3);
    Result r = Solver().solve(p);
    ASSERT_EQ(r.verdict, Verdict::Winnable);
    EXPECT_EQ(r.line.size(), 5u) << text(r.line);
    expectWins(p, r.line);
}

TEST(SolverKnown, ProvenLostWhenEveryNextCardLiesFaceDown) {
    // Every suit's next card is face down under a king or a jack that has
    // nowhere to go; the stock only feeds what is up already.
    Position p = build({"(Ts) Ks", "(Th) Kh", "(Td) Kd", "(Tc) Kc", "(Qs) (Qh) Js", "(Qd) (Qc) Jh", "(Jc) Jd"}, "| 9h 8h 9d", 3);
    Result r = Solver().solve(p);
    EXPECT_EQ(r.verdict, Verdict::NotWinnable);
    EXPECT_TRUE(r.line.empty());
}

TEST(SolverKnown, DrawThreeCyclesTheStock) {
    // The ace of spades comes up in draw three only once the king of
    // diamonds has gone up and a recycle has shifted the groups of three.
    const std::string spades = "(Ks) (Qs) (Js) (Ts) (9s) (8s) 7s";
    Position p = build({spades}, "| 3s 2s Kd As 6s 5s 4s", 3);
    Result r = Solver().solve(p);
    ASSERT_EQ(r.verdict, Verdict::Winnable);
    EXPECT_NE(text(r.line).find('R'), std::string::npos) << text(r.line);
    expectWins(p, r.line);
    // With only three cards in the stock, draw three shows the last of them
    // for ever: lost, however often the stock is cycled; draw one wins.
    Position three = build({"(Ks) (Qs) (Js) (Ts) (9s) (8s) (7s) (6s) (5s) 4s"}, "| As 2s 3s", 3);
    EXPECT_EQ(Solver().solve(three).verdict, Verdict::NotWinnable);
    three.drawCount = 1;
    Result one = Solver().solve(three);
    ASSERT_EQ(one.verdict, Verdict::Winnable);
    expectWins(three, one.line);
}

TEST(SolverKnown, CardsComeBackFromTheFoundationsWhenThatIsTheOnlyWay) {
    // The two of spades can only get off the ace by a red three taken back
    // down onto a black four, itself taken back onto a red five ...
    Position p = build({"(As) 2s"}, "| 3s 4s 5s 6s 7s 8s 9s Ts Js Qs Ks", 1);
    Result r = Solver().solve(p);
    ASSERT_EQ(r.verdict, Verdict::Winnable);
    EXPECT_NE(text(r.line).find("F:"), std::string::npos) << text(r.line);
    expectWins(p, r.line);
}

// Column 0 and the stock of the relaxed-game cases; the diamonds from the
// nine up lie alone on columns 1 to 5.
const char* const kTalon = "| 3s 4s 5s 6s 7s 8s 9s Ts Js Qs Ks 4h 5h 6h 7h 8h 9h Th Jh Qh Kh 8d 7d 6d";

TEST(SolverKnown, RelaxedGameProvesLostDeals) {
    struct Case {
        const char* name;
        std::vector<std::string> columns;
        bool hopeless;
    };
    const Case cases[] = {
        // The two of spades covers its ace and both red threes.
        {"host and ace under the card", {"(5d) (4d) (As) (3h) (3d) 2s", "Kd", "Qd", "Jd", "Td", "9d"}, true},
        {"ace between the hosts", {"(5d) (4d) (3h) (3d) (As) 2s", "Kd", "Qd", "Jd", "Td", "9d"}, true},
        // The three of diamonds is up on column 6: the two can leave.
        {"a host elsewhere", {"(5d) (4d) (As) (3h) 2s", "Kd", "Qd", "Jd", "Td", "9d", "3d"}, false},
    };
    for (const Case& c : cases) {
        Position p = build(c.columns, kTalon, 1);
        EXPECT_EQ(p.hopeless(), c.hopeless) << c.name;
        Result r = Solver().solve(p);
        EXPECT_EQ(r.verdict, c.hopeless ? Verdict::NotWinnable : Verdict::Winnable) << c.name;
        if (!c.hopeless) expectWins(p, r.line);
    }
}

TEST(SolverKnown, BudgetsEndInUnknown) {
    Position p = build({"(5d) (4d) (As) (3h) 2s", "Kd", "Qd", "Jd", "Td", "9d", "3d"}, kTalon, 1);
    Budget b;
    b.nodes = 1;
    EXPECT_EQ(Solver().solve(p, b).verdict, Verdict::Unknown);
    // A stop asked for before the search ends it before a proof.
    std::atomic<bool> stop{true};
    Budget s;
    s.stop = &stop;
    EXPECT_EQ(Solver().solve(p, s).verdict, Verdict::Unknown);
}

TEST(SolverKnown, InvalidPositionsAreNamed) {
    Position p = build({"Kd"}, "", 3);
    p.column[1][p.length[1]++] = C("Kd");
    std::string why;
    EXPECT_FALSE(p.valid(&why));
    EXPECT_NE(why.find("Kd"), std::string::npos) << why;
}

} // namespace
