/*
 * Checks the velmark table and the grids built from it. The first tests read the 50-entry table
 * and the helpers computed over it, comparing names, level counts, targets and running totals with
 * literals. The grid tests then feed an entry's levelMap to mapGrid and follow its items in walk
 * order, where x and y locate a cell and path names the step to the next one. Velmark numbers in
 * names and traces count from 1, while table indexes and helper arguments count from 0.
 */
#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "map/county_info.h"
#include "platform/log.h"

using P = mapGrid::mapGridItemPaths;

TEST(Velmarks, TableOfNamesShapesAndTargets) {
    const auto& c = velmarks::countyInfo();
    struct Row {
        int number;
        const char* name;
        int levels;
        int goldTarget;
        int crownsToWin;
    };
    // The two targets follow rules visible in the rows. Gold starts at 300 and drops by 5 per
    // velmark until it stays at 160: number 6 has 300 - 5 * 5 = 275, and number 30 has 160 rather
    // than 155. Crowns are three quarters of the levels, rounded down: 11 levels need 8, 63 need
    // 47.
    const Row rows[] = {
        {1, "Northumberland", 4, 300, 3},   {2, "Cumbria", 11, 295, 8},       {3, "Herefordshire", 16, 290, 12},
        {4, "Rutland", 31, 285, 23},        {5, "North Yorkshire", 15, 280, 11}, {6, "Shropshire", 31, 275, 23},
        {21, "Worchestershire", 31, 200, 23}, {23, "Isle of Wight", 31, 190, 23}, {25, "Buckinghamshire", 31, 180, 23},
        {26, "Staffordshire", 36, 175, 27}, {27, "West Sussex", 36, 170, 27},   {28, "Cheshire", 41, 165, 30},
        {29, "East Sussex", 58, 160, 43},   {30, "Leicestershire", 55, 160, 41}, {31, "Kent", 59, 160, 44},
        {32, "Hampshire", 60, 160, 45},     {33, "Essex", 63, 160, 47},       {36, "Nottinghamshire", 63, 160, 47},
        {37, "Hertfordshire", 58, 160, 43}, {42, "Tyne and Wear", 58, 160, 43}, {50, "Wakefield", 58, 160, 43},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Rows hold the map's 1-based number; the table and both helpers take k, one less.
        int k = r.number - 1;
        EXPECT_EQ(c[static_cast<size_t>(k)].name, r.name);
        EXPECT_EQ(c[static_cast<size_t>(k)].nLevels, r.levels);
        EXPECT_EQ(velmarks::movesToEarnGold(k), r.goldTarget);
        EXPECT_EQ(velmarks::crownsToWinVelmark(k), r.crownsToWin);
    }
    // The total guards the velmarks that the sample above leaves out: a wrong level count in one
    // of them shifts the sum.
    EXPECT_EQ(velmarks::totalLevels(), 2106);
    int largest = 0;
    for (const auto& v : c) largest = std::max(largest, v.nLevels);
    EXPECT_EQ(largest, 63); // one 64-bit word per crown colour is enough
}

TEST(Velmarks, EveryNameIsTheMapsOwnInOrder) {
    const char* names[50] = {"Northumberland", "Cumbria", "Herefordshire", "Rutland", "North Yorkshire", "Shropshire",
                             "Lincolnshire", "Cornwall", "Norfolk", "Devon", "Suffolk", "Wiltshire", "Somerset",
                             "Cambridgeshire", "Yorkshire", "Oxfordshire", "Gloucestershire", "Warwickshire", "Dorset",
                             "Northamptonshire", "Worchestershire", "Durham", "Isle of Wight", "Derbyshire",
                             "Buckinghamshire", "Staffordshire", "West Sussex", "Cheshire", "East Sussex", "Leicestershire",
                             "Kent", "Hampshire", "Essex", "Lancashire", "Bedfordshire", "Nottinghamshire", "Hertfordshire",
                             "Surrey", "Berkshire", "South Yorkshire", "West Yorkshire", "Tyne and Wear",
                             "Greater Manchester", "Merseyside", "East Midlands", "London", "West Midlands", "Bristol",
                             "Liverpool", "Wakefield"};
    for (int k = 0; k < 50; ++k) EXPECT_EQ(velmarks::countyInfo()[static_cast<size_t>(k)].name, names[k]) << k;
}

TEST(Velmarks, DealNumbersCountLevelsOverTheWholeMap) {
    EXPECT_EQ(velmarks::levelsBefore(0), 0);
    EXPECT_EQ(velmarks::levelsBefore(1), 4);
    EXPECT_EQ(velmarks::levelsBefore(1) + 2, 6); // level 3 of velmark 2
    // 4 levels in velmark 1 plus 11 in velmark 2 put the first deal of velmark 3 at 15.
    EXPECT_EQ(velmarks::levelsBefore(2), 15);
    EXPECT_EQ(velmarks::levelsBefore(49), 2106 - 58);
}

TEST(MapGrid, FirstVelmarkIsAColumnOfFourClimbing) {
    mapGrid g(velmarks::countyInfo()[0].levelMap);
    ASSERT_EQ(g.items.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(g.items[static_cast<size_t>(i)].x, 0);
        // y shrinks as the path climbs, so the top of this column is at -3 while h counts 4 rows.
        EXPECT_EQ(g.items[static_cast<size_t>(i)].y, -i);
        EXPECT_EQ(g.items[static_cast<size_t>(i)].label, std::to_string(i + 1));
        EXPECT_EQ(g.items[static_cast<size_t>(i)].path, P::up);
    }
    EXPECT_EQ(g.h, 4);
    EXPECT_EQ(g.w, 1);
}

TEST(MapGrid, TurningPathsWalkFromTheStartCell) {
    // Velmark 5 starts mid-row and runs right before it climbs.
    mapGrid e(velmarks::countyInfo()[4].levelMap);
    ASSERT_EQ(e.items.size(), 15u);
    std::vector<std::pair<int, int>> head;
    for (int i = 0; i < 5; ++i) head.push_back({e.items[static_cast<size_t>(i)].x, e.items[static_cast<size_t>(i)].y});
    // Items 0 and 1 step right and item 2 steps up, so x stops at 2 and y begins to fall at item
    // 3.
    EXPECT_EQ(head, (std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {2, 0}, {2, -1}, {2, -2}}));
    EXPECT_EQ(e.items[0].path, P::right);
    EXPECT_EQ(e.items[2].path, P::up);
    EXPECT_EQ(e.items[14].path, P::curveOut);
    EXPECT_EQ(e.w, 6);
    EXPECT_EQ(e.h, 6);
    // Velmark 2 starts on the right of its two columns.
    mapGrid b(velmarks::countyInfo()[1].levelMap);
    EXPECT_EQ(b.items[0].path, P::left);
    EXPECT_EQ(b.items[1].x, -1);
    EXPECT_EQ(b.items.back().path, P::curveOut);
}

// Each walk covers every path cell once, moving to the neighbour its
// direction names, and the castle turn ends it.
TEST(MapGrid, EveryVelmarkWalksWithoutOverlap) {
    for (int k = 0; k < velmarks::count; ++k) {
        SCOPED_TRACE(k + 1);
        const auto& info = velmarks::countyInfo()[static_cast<size_t>(k)];
        // Capture starts before the grid is built, since the complaint about bad path data is
        // logged during construction, and the log is searched before capture stops.
        plat::Log::startCapture();
        mapGrid g(info.levelMap);
        EXPECT_FALSE(plat::Log::contains("Bad Data in paths"));
        plat::Log::stopCapture();
        ASSERT_EQ(static_cast<int>(g.items.size()), info.nLevels);
        std::set<std::pair<int, int>> seen;
        for (size_t i = 0; i < g.items.size(); ++i) {
            const auto& it = g.items[i];
            EXPECT_TRUE(seen.insert({it.x, it.y}).second) << "cell " << i << " visited twice";
            // The last cell has no successor to compare with, so its direction is not tested here.
            if (i + 1 == g.items.size()) break;
            const auto& next = g.items[i + 1];
            int dx = next.x - it.x, dy = next.y - it.y;
            switch (it.path) {
            case P::up: EXPECT_EQ(std::make_pair(dx, dy), std::make_pair(0, -1)) << i; break;
            case P::down: EXPECT_EQ(std::make_pair(dx, dy), std::make_pair(0, 1)) << i; break;
            case P::left: EXPECT_EQ(std::make_pair(dx, dy), std::make_pair(-1, 0)) << i; break;
            case P::right: EXPECT_EQ(std::make_pair(dx, dy), std::make_pair(1, 0)) << i; break;
            default: ADD_FAILURE() << "path stops before its last cell at " << i;
            }
        }
        // Level 1 lies on the bottom row and nothing goes below it.
        for (const auto& it : g.items) EXPECT_LE(it.y, 0);
        // With the start at y = 0 and nothing below it, h rows reach up to -(h - 1): 4 rows end at
        // -3.
        EXPECT_EQ(g.minY, -(g.h - 1));
    }
}

TEST(MapGrid, TheOnlyPathWithDownwardStepsWalksIntoTheCastle) {
    mapGrid g(velmarks::countyInfo()[28].levelMap);
    ASSERT_EQ(g.items.size(), 58u);
    int downs = 0;
    for (const auto& it : g.items) downs += it.path == P::down;
    EXPECT_GT(downs, 0);
    EXPECT_EQ(g.items.back().path, P::curveOut);
    EXPECT_EQ(g.h, 17);
    EXPECT_EQ(g.w, 6);
}

TEST(MapGrid, UnknownCharacterKeepsTheUpPathAndStaysPut) {
    plat::Log::startCapture();
    mapGrid g({"^", "x", "(^)"});
    auto log = plat::Log::stopCapture();
    ASSERT_EQ(g.items.size(), 3u);
    // The first cell steps up to y = -1. The unknown one is still counted as an item but adds no
    // step, so the third item has the same y.
    EXPECT_EQ(g.items[1].y, -1);
    EXPECT_EQ(g.items[1].path, P::up);
    EXPECT_EQ(g.items[2].y, -1); // the walk did not move
    EXPECT_NE(std::find(log.begin(), log.end(), "Bad Data in paths"), log.end());
    mapGrid end({".", "(^)"});
    EXPECT_EQ(end.items[1].path, P::end);
}
