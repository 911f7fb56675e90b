#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

// One velmark: its title and the rows of its path, top to bottom.
struct CountyInfo {
    std::string name;
    std::vector<std::string> levelMap;
    int32_t nLevels = 0; // the path characters "<>^jJvV" over all rows

    CountyInfo(std::string n, std::vector<std::string> rows);
};

// The path of one velmark walked cell by cell from its start ("(" marks it),
// level 1 at x = y = 0; x grows to the right, y downward.
struct mapGrid {
    enum class mapGridItemPaths : int32_t { up = 0, down = 1, left = 2, right = 3, curveIn = 4, curveOut = 5, end = 6 };
    struct mapGridItem {
        int32_t x = 0, y = 0;
        std::string label; // the level number, 1-based
        mapGridItemPaths path = mapGridItemPaths::up;
    };

    int32_t h = 0, w = 0;
    std::vector<mapGridItem> items;
    // The smallest x and y over the items (the grid's top-left cell).
    int32_t minX = 0, minY = 0;

    mapGrid() = default;
    explicit mapGrid(const std::vector<std::string>& layouts);
};

const char* pathName(mapGrid::mapGridItemPaths p);

namespace velmarks {
constexpr int32_t count = 50;
// The 50 velmarks in map order, built once on first use.
const std::array<CountyInfo, count>& countyInfo();
// Levels of the velmarks before velmark k: the deal number of its level 1.
int32_t levelsBefore(int32_t k);
int32_t totalLevels();
// The velmark's gold move target: 300 - 5k, never below 160.
int32_t movesToEarnGold(int32_t k);
// Gold crowns that conquer it: three quarters of its levels, rounded down.
int32_t crownsToWinVelmark(int32_t k);
} // namespace velmarks
