/*
 * Holds the fixed table of velmarks, each with a path drawn in text rows, and turns such a drawing
 * into an ordered list of cells. CountyInfo counts the path characters as it is built, and
 * levelsBefore and crownsToWinVelmark work from that count. mapGrid reads the same kind of rows on
 * its own, following the arrows from the parenthesised start cell. The table is filled from the
 * shared shapes on the first countyInfo() call, so a change to one shape's length resizes each
 * velmark using it and shifts the level numbering of those after it.
 */
#include "map/county_info.h"

#include <algorithm>

#include "platform/log.h"

CountyInfo::CountyInfo(std::string n, std::vector<std::string> rows) : name(std::move(n)), levelMap(std::move(rows)) {
    // rows has been moved from by now, so the count has to read the member.
    for (const auto& r : levelMap)
        nLevels += static_cast<int32_t>(std::count_if(r.begin(), r.end(), [](char c) {
            // Padding, parentheses and '.' are left out: "^(<)" counts 2, and the whole of shape B
            // counts 11.
            return c == '<' || c == '>' || c == '^' || c == 'j' || c == 'J' || c == 'v' || c == 'V';
        }));
}

mapGrid::mapGrid(const std::vector<std::string>& layouts) {
    size_t cells = 0;
    int row = -1, col = 0;
    std::vector<std::string> stripped;
    for (size_t r = 0; r < layouts.size(); ++r) {
        const std::string& s = layouts[r];
        std::string bare;
        for (char c : s)
            if (c != '(' && c != ')') bare += c;
        // Each non-space character is one step of the walk, '.' included, although nLevels does
        // not count that one.
        cells += static_cast<size_t>(std::count_if(bare.begin(), bare.end(), [](char c) { return c != ' '; }));
        // The raw column also fits the stripped row, as nothing before the first '(' is removed:
        // in "^(<)" it is 1, where "^<" has its '<'. If several rows have a '(', the last one
        // wins.
        size_t open = s.find('(');
        if (open != std::string::npos) {
            row = static_cast<int>(r);
            col = static_cast<int>(open);
        }
        stripped.push_back(std::move(bare));
    }
    if (row < 0) return; // no start cell: an empty path

    int x = 0, y = 0;
    // The cell count bounds the walk, so arrows that form a loop still end.
    for (size_t i = 0; i < cells; ++i) {
        char c = ' ';
        if (row >= 0 && row < static_cast<int>(stripped.size()) && col >= 0 && col < static_cast<int>(stripped[static_cast<size_t>(row)].size()))
            c = stripped[static_cast<size_t>(row)][static_cast<size_t>(col)];
        mapGridItem item;
        // The position is stored before the step, so path tells how the walk leaves this cell.
        item.x = x;
        item.y = y;
        item.label = std::to_string(i + 1);
        switch (c) {
        case '^': item.path = mapGridItemPaths::up; --row; --y; break;
        case 'v':
        case 'V': item.path = mapGridItemPaths::down; ++row; ++y; break;
        case '<': item.path = mapGridItemPaths::left; --col; --x; break;
        case '>': item.path = mapGridItemPaths::right; ++col; ++x; break;
        case 'j':
        case 'J': item.path = mapGridItemPaths::curveOut; break;
        case '.': item.path = mapGridItemPaths::end; break;
        // A space or a position outside the rows lands here too; the item keeps its default path,
        // up, and the walk stays put.
        default: plat::Log::write("Bad Data in paths"); break;
        }
        items.push_back(std::move(item));
    }
    int maxX = 0, maxY = 0;
    for (const auto& it : items) {
        // Zero is a valid starting extreme because the first cell is at 0, 0. Shape B spans x -1
        // to 0 and y -5 to 0, giving w = 2 and h = 6.
        minX = std::min(minX, it.x);
        maxX = std::max(maxX, it.x);
        minY = std::min(minY, it.y);
        maxY = std::max(maxY, it.y);
    }
    h = maxY - minY + 1;
    w = maxX - minX + 1;
}

const char* pathName(mapGrid::mapGridItemPaths p) {
    switch (p) {
    case mapGrid::mapGridItemPaths::up: return "up";
    case mapGrid::mapGridItemPaths::down: return "down";
    case mapGrid::mapGridItemPaths::left: return "left";
    case mapGrid::mapGridItemPaths::right: return "right";
    case mapGrid::mapGridItemPaths::curveIn: return "curveIn";
    case mapGrid::mapGridItemPaths::curveOut: return "curveOut";
    case mapGrid::mapGridItemPaths::end: return "end";
    }
    // Reached only by a value outside the enum, such as a cast integer.
    return "up";
}

namespace velmarks {

namespace {
using Rows = std::vector<std::string>;
// The path shapes the velmarks share.
const Rows A = {"^", "^", "^", "(^)"};
// Read from the bottom: the start '<' leads left to '^', up to '>', and so on in zigzags to the
// 'j' at the top.
const Rows B = {"j ", "^<", ">^", "^<", ">^", "^(<)"};
const Rows C = {">^ ", "^<<", ">>^", "^<<", ">>^", "^(<) "};
const Rows D = {">>j   ", "^<<<<<", ">>>>>^", "^<<<<<", ">>>>>^", "^<<(<)  "};
const Rows E = {">>J   ", "^     ", "^     ", "^<<<<<", "     ^", "   (>)>^"};
const Rows F = {">>j   ", "^     ", "^<<<<<", "     ^", ">>>>>^", "^     ", "^<<<<<", "     ^", ">>>>>^", "^     ", "^<<(<)  "};
const Rows G = {">>j   ", "^     ", "^     ", "^<<<<<", "     ^", "     ^", ">>>>>^", "^     ",
                "^     ", "^<<<<<", "     ^", "     ^", ">>>>>^", "^     ", "^     ", "^<<(<)  "};
const Rows H = {">>j   ", "^<<<v<", "   ^v^", "   ^v^", "   ^v^", "   ^v^", "   ^v^", "   ^<^", ">v>>>^",
                "^v^   ", "^v^   ", "^v^   ", "^v^   ", "^v^   ", "^v^   ", "^>^   ", "^<<(<)  "};
const Rows I = {">>j   ", "^<<<<<", ">>>>>^", "^<<<<<", ">>>>>^", "^<<<<<", ">>>>>^", "^<<<<<", ">>>>>^", "^<<(<)  "};
const Rows J = {">>j   ", "^<<<<<", "     ^", ">>>>>^", "^<<<<<", "     ^", ">>>>>^",
                "^<<<<<", "     ^", ">>>>>^", "^<<<<<", "     ^", ">>>>>^", "^<<(<)  "};
const Rows K = {">>j   ", "^     ", "^<<<<<", ">>>>>^", "^     ", "^<<<<<", ">>>>>^", "^     ",
                "^<<<<<", ">>>>>^", "^     ", "^<<<<<", ">>>>>^", "^     ", "^<<(<)  "};
const Rows L = {">>j   ", "^<<<<<", "     ^", ">>>>>^", "^     ", "^<<<<<", "     ^", ">>>>>^", "^     ",
                "^<<<<<", "     ^", ">>>>>^", "^     ", "^<<<<<", "     ^", ">>>>>^", "^     ", "^<<(<)  "};
const Rows M = {">>j   ", "^     ", "^<<<<<", "     ^", ">>>>>^", "^     ", "^<<<<<",
                ">>>>>^", "^<<<<<", ">>>>>^", "^<<<<<", ">>>>>^", "^<<(<)  "};

// The position in this list is the velmark's index k. CountyInfo has no default constructor, so a
// list shorter than count does not compile.
std::array<CountyInfo, count> build() {
    return {{
        {"Northumberland", A}, {"Cumbria", B}, {"Herefordshire", C}, {"Rutland", D}, {"North Yorkshire", E},
        {"Shropshire", D}, {"Lincolnshire", D}, {"Cornwall", D}, {"Norfolk", D}, {"Devon", D},
        {"Suffolk", D}, {"Wiltshire", D}, {"Somerset", D}, {"Cambridgeshire", D}, {"Yorkshire", D},
        {"Oxfordshire", D}, {"Gloucestershire", D}, {"Warwickshire", D}, {"Dorset", D}, {"Northamptonshire", D},
        {"Worchestershire", D}, {"Durham", D}, {"Isle of Wight", D}, {"Derbyshire", D}, {"Buckinghamshire", D},
        {"Staffordshire", F}, {"West Sussex", F}, {"Cheshire", G}, {"East Sussex", H}, {"Leicestershire", I},
        {"Kent", J}, {"Hampshire", K}, {"Essex", L}, {"Lancashire", L}, {"Bedfordshire", L},
        {"Nottinghamshire", L}, {"Hertfordshire", M}, {"Surrey", M}, {"Berkshire", M}, {"South Yorkshire", M},
        {"West Yorkshire", M}, {"Tyne and Wear", M}, {"Greater Manchester", M}, {"Merseyside", M}, {"East Midlands", M},
        {"London", M}, {"West Midlands", M}, {"Bristol", M}, {"Liverpool", M}, {"Wakefield", M},
    }};
}
} // namespace

// Call it only once static initialisation is over, since build() copies the namespace-scope shapes
// above.
const std::array<CountyInfo, count>& countyInfo() {
    static const std::array<CountyInfo, count> table = build();
    return table;
}

// Shapes A and B hold 4 and 11 levels, so k = 2 gives 15. A negative k gives 0, and a k above
// count gives the total.
int32_t levelsBefore(int32_t k) {
    int32_t n = 0;
    for (int32_t i = 0; i < k && i < count; ++i) n += countyInfo()[static_cast<size_t>(i)].nLevels;
    return n;
}

int32_t totalLevels() { return levelsBefore(count); }

// k = 10 gives 250; the floor is reached at k = 28.
int32_t movesToEarnGold(int32_t k) { return std::max(300 - 5 * k, 160); }

int32_t crownsToWinVelmark(int32_t k) {
    if (k < 0 || k >= count) return 0;
    // Multiplying first keeps the fraction until the end: 11 levels give 33 / 4 = 8.
    return countyInfo()[static_cast<size_t>(k)].nLevels * 3 / 4;
}

} // namespace velmarks
