// The relaxed game's loss proof against deals self-play has won (the level
// map's seed list): none of them, nor any position on the winning line the
// solver finds for it, may be called lost.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "solver/relaxed.h"
#include "solver/solver.h"
#include "table/solver_link.h"

namespace {

TEST(RelaxedGameOnWonDeals, NoPositionOfAWinningLineIsLost) {
    std::ifstream in(std::string(SOL_TEST_DIR) + "/../resources/draw3wins");
    solver::Solver s;
    int deals = 0;
    size_t positions = 0;
    int lines = 0;
    for (std::string text; deals < 420 && std::getline(in, text); ++deals) {
        int32_t seed = std::stoi(text.substr(0, text.find(',')));
        for (int draw : {3, 1}) {
            SCOPED_TRACE("seed " + std::to_string(seed) + ", draw " + std::to_string(draw));
            solver::Position p = solverlink::dealOf(seed, draw);
            ASSERT_FALSE(solver::relaxedLost(p));
            // Draw one deals nearly all win as well; self-play's own
            // draw-three wins are never proven lost (a few take the search
            // longer than this budget).
            solver::Budget b;
            b.nodes = 300000;
            solver::Result r = s.solve(p, b);
            if (draw == 3) {
                ASSERT_NE(r.verdict, solver::Verdict::NotWinnable);
            }
            if (r.verdict != solver::Verdict::Winnable) continue;
            ++lines;
            for (size_t i = 0; i < r.line.size(); ++i) {
                ASSERT_TRUE(p.applyStep(r.line[i])) << "step " << i + 1;
                ASSERT_FALSE(solver::relaxedLost(p)) << "after step " << i + 1 << " " << solver::stepText(r.line[i]);
                ++positions;
            }
            EXPECT_TRUE(p.won());
        }
    }
    ASSERT_EQ(deals, 420);
    EXPECT_GT(lines, 700);
    EXPECT_GT(positions, 700u * 100);
}

} // namespace
