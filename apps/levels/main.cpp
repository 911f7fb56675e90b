// levels: the map's content as text, for the people who tune it. One line per
// level in map order (cell, path direction, deal number, seed, gold target),
// one velmark's path drawn as a grid, the ten challenges of a day, or the
// crowns of a progress file.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "challenges/daily_weekly_challenge_manager.h"
#include "map/calendar_data.h"
#include "map/calendar_script.h"
#include "map/county_info.h"
#include "platform/datetime.h"
#include "platform/files.h"
#include "platform/headless/headless_engine.h"
#include "table/game_script.h"

namespace {

// The caller picks the stream: --help prints to stdout, an unknown option to stderr. The range
// 1-50 is plain text here while main checks against velmarks::count, so a change of that count
// needs a change here too.
void usage(FILE* f) {
    std::fputs(
        "usage: levels [--velmark K | --grid K | --challenges YYYY-MM-DD | --progress FILE] [--seeds FILE]\n"
        "  (no option)            every level in map order, tab-separated after a '#' header:\n"
        "                         velmark, level, name, x, y, path, deal number, seed, gold target\n"
        "  --velmark K            only velmark K (1-50)\n"
        "  --grid K               velmark K's path as text: its shape, then its level numbers\n"
        "  --challenges DATE      the ten challenges of that server day: number and game index\n"
        "  --progress FILE        per velmark of a progress file (calendar.dat): open or locked,\n"
        "                         gold and silver crowns, conquest (0, 1, 2) and the crowns text\n"
        "  --seeds FILE           the seed list (default: the game's draw3wins)\n"
        "  --help                 this text\n",
        f);
}

// Takes the whole string as a decimal number within lo to hi, both included. On failure out keeps
// its old value. strtol skips leading spaces and accepts a sign, so a caller that wants digits
// alone has to check for them first, as parseDate does.
bool parseInt(const std::string& s, long lo, long hi, long& out) {
    // strtol would turn an empty string into 0 with nothing left over, which passes the checks
    // below whenever 0 is in range.
    if (s.empty()) return false;
    char* end = nullptr;
    // strtol sets errno on overflow but doesn't clear it on success, so a leftover value would
    // reject a good number.
    errno = 0;
    long v = std::strtol(s.c_str(), &end, 10);
    // end points at the first character not used: "12x" stops at the x and is refused, while "12"
    // ends at the terminating zero.
    if (errno || *end || v < lo || v > hi) return false;
    out = v;
    return true;
}

// Accepts exactly YYYY-MM-DD with a day that exists in that month. y, m and d are written only
// once every check has passed, so a false return leaves them untouched.
bool parseDate(const std::string& s, int& y, int& m, int& d) {
    if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
    // Digits only: strtol alone would take a sign or a leading space.
    for (size_t i = 0; i < s.size(); ++i)
        if (i != 4 && i != 7 && (s[i] < '0' || s[i] > '9')) return false;
    long yy, mm, dd;
    // The month must be known to be 1 to 12 before it indexes the day table below. The year 0000
    // is refused here.
    if (!parseInt(s.substr(0, 4), 1, 9999, yy) || !parseInt(s.substr(5, 2), 1, 12, mm) || !parseInt(s.substr(8, 2), 1, 31, dd)) return false;
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Gregorian rule: 2024 and 2000 are leap years, 1900 is not, so 2000-02-29 passes and
    // 1900-02-29 fails.
    bool leap = (yy % 4 == 0 && yy % 100 != 0) || yy % 400 == 0;
    int last = days[mm - 1] + (mm == 2 && leap ? 1 : 0);
    if (dd > last) return false;
    y = static_cast<int>(yy);
    m = static_cast<int>(mm);
    d = static_cast<int>(dd);
    return true;
}

// Here only is a zero-based velmark, or negative for all of them. The printed velmark and level
// count from 1, while the deal number is printed zero-based, just as it is computed. An empty seed
// list still gives every line, with "-" as the seed.
void printLevels(const std::vector<int32_t>& seeds, int only) {
    std::puts("# velmark\tlevel\tname\tx\ty\tpath\tdeal\tseed\tgold");
    int n = static_cast<int>(seeds.size());
    for (int k = 0; k < velmarks::count; ++k) {
        if (only >= 0 && k != only) continue;
        const CountyInfo& info = velmarks::countyInfo()[static_cast<size_t>(k)];
        mapGrid g(info.levelMap);
        for (size_t i = 0; i < g.items.size(); ++i) {
            const auto& it = g.items[i];
            int deal = velmarks::levelsBefore(k) + static_cast<int>(i);
            // The table deals deal number d with seed d of the list, wrapping.
            std::string seed = n > 0 ? std::to_string(seeds[static_cast<size_t>(((deal % n) + n) % n)]) : "-";
            // The seed index wraps at the list's length: with 5 seeds, deal 7 reads seed 2. The
            // gold target depends on the velmark alone, so it repeats on each of its lines.
            std::printf("%d\t%zu\t%s\t%d\t%d\t%s\t%d\t%s\t%d\n", k + 1, i + 1, info.name.c_str(), it.x, it.y, pathName(it.path), deal,
                        seed.c_str(), velmarks::movesToEarnGold(k));
        }
    }
}

// k is zero-based and isn't checked here; main has already held it to the valid range. Both
// drawings walk the same bounding box, from minX and minY over w by h cells, so a cell has the
// same row and column order in each.
void printGrid(int k) {
    const CountyInfo& info = velmarks::countyInfo()[static_cast<size_t>(k)];
    mapGrid g(info.levelMap);
    std::printf("# velmark %d: %s, %d levels, %d x %d cells, level 1 at the bottom\n", k + 1, info.name.c_str(), info.nLevels, g.w, g.h);
    std::map<std::pair<int, int>, size_t> at;
    // Indexes the levels by cell, so that the loops can tell an empty cell from a used one. If two
    // levels shared a cell, the later one would be drawn.
    for (size_t i = 0; i < g.items.size(); ++i) at[{g.items[i].x, g.items[i].y}] = i;
    auto glyph = [](mapGrid::mapGridItemPaths p) {
        switch (p) {
        case mapGrid::mapGridItemPaths::up: return '^';
        case mapGrid::mapGridItemPaths::down: return 'v';
        case mapGrid::mapGridItemPaths::left: return '<';
        case mapGrid::mapGridItemPaths::right: return '>';
        case mapGrid::mapGridItemPaths::curveOut: return 'J';
        case mapGrid::mapGridItemPaths::curveIn: return 'C';
        case mapGrid::mapGridItemPaths::end: return '.';
        }
        // Reached only by a value that is none of the cases above.
        return '?';
    };
    // The shape: one character per cell, the direction the path leaves it.
    for (int y = g.minY; y < g.minY + g.h; ++y) {
        std::string row;
        for (int x = g.minX; x < g.minX + g.w; ++x) {
            auto f = at.find({x, y});
            row += f == at.end() ? ' ' : glyph(g.items[f->second].path);
        }
        std::puts(row.c_str());
    }
    std::puts("");
    // The numbers: three columns per cell.
    for (int y = g.minY; y < g.minY + g.h; ++y) {
        std::string row;
        for (int x = g.minX; x < g.minX + g.w; ++x) {
            auto f = at.find({x, y});
            char buf[8];
            // Right-aligned to three columns: label "7" becomes two spaces and a 7, an empty cell
            // two spaces and a dot. A longer label widens its row, and the buffer cuts it at seven
            // characters.
            std::snprintf(buf, sizeof buf, "%3s", f == at.end() ? "." : g.items[f->second].label.c_str());
            row += buf;
        }
        std::puts(row.c_str());
    }
}

void printChallenges(int y, int m, int d) {
    // The challenges' own numbering, on that day's server time.
    plat::HeadlessEngine engine(std::filesystem::temp_directory_path().string());
    DailyWeeklyChallengeManager day(engine, nullptr, nullptr);
    // Setting the time directly stands in for a fetched one, so the date given decides the
    // challenges. Noon keeps the time well away from either end of the day.
    day.fetchedServerTime = plat::ticksFromCivil({y, m, d, 12, 0, 0});
    std::puts("# challenge\tgame index");
    for (int i = 0; i < 10; ++i) std::printf("%d\t%d\n", i + 1, day.SeedFromFetchedServerDate(i));
}

// The result is the program's exit code: 1 when the file can't be read or can't be decoded, each
// with its own message, and 0 after the table is printed.
int printProgress(const std::string& file) {
    auto bytes = plat::Files::readBytes(file);
    if (!bytes) {
        std::fprintf(stderr, "levels: cannot read %s\n", file.c_str());
        return 1;
    }
    auto data = calendarFile::deserialize(*bytes);
    if (!data) {
        std::fprintf(stderr, "levels: %s is not a progress file\n", file.c_str());
        return 1;
    }
    // The script object is filled by hand from the decoded file, so the crowns and states below
    // come from its own methods.
    calendarScript cs;
    cs.calendarData = *data;
    cs.dataInitialized = true;
    std::printf("# %zu entries\n", data->flags.size());
    std::puts("# velmark\tname\tstate\tgold\tsilver\tcomplete\tcrowns");
    for (int k = 0; k < velmarks::count; ++k) {
        const CountyInfo& info = velmarks::countyInfo()[static_cast<size_t>(k)];
        // Keeps the lowest nLevels bits: 5 levels give 31, binary 11111. Shifting a 64-bit value
        // by 64 is undefined in C++, hence the separate case for a full word.
        uint64_t mask = info.nLevels >= 64 ? ~uint64_t(0) : (uint64_t(1) << info.nLevels) - 1;
        int silver = 0;
        // Adds up one bit per level, level 1 being bit 0.
        for (int i = 0; i < info.nLevels; ++i) silver += ((cs.silverWord(k) & mask) >> i) & 1;
        std::printf("%d\t%s\t%s\t%d\t%d\t%d\t%s\n", k + 1, info.name.c_str(), cs.isVelmarkOpen(k) ? "open" : "locked",
                    cs.goldCrownsWonInVelmark(k), silver, cs.didCompleteVelmark(k), cs.crownsTextFor(k).c_str());
    }
    return 0;
}

} // namespace

// Exit codes: 0 for success, 1 for a file that can't be read or decoded, 2 for a wrong command
// line. Options are read first and the one chosen mode runs afterwards, so --seeds may stand
// before or after --velmark.
int main(int argc, char** argv) {
    std::string mode, arg, seedsFile;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            usage(stdout);
            return 0;
        }
        if (a == "--velmark" || a == "--grid" || a == "--challenges" || a == "--progress" || a == "--seeds") {
            // The next argument is taken as the value whatever it looks like, so "--grid --help"
            // fails as a bad number instead of printing the help.
            if (i + 1 >= argc) {
                std::fprintf(stderr, "levels: %s needs a value\n", a.c_str());
                return 2;
            }
            // Not a mode, so it combines with any of them, though only the level listing reads it.
            // Given twice, the last one counts.
            if (a == "--seeds") {
                seedsFile = argv[++i];
                continue;
            }
            // One mode per run; the same mode given twice is refused as well.
            if (!mode.empty()) {
                std::fprintf(stderr, "levels: %s and %s cannot be combined\n", mode.c_str(), a.c_str());
                return 2;
            }
            mode = a;
            arg = argv[++i];
            continue;
        }
        std::fprintf(stderr, "levels: unknown option %s\n", a.c_str());
        usage(stderr);
        return 2;
    }
    long k = 0;
    if (mode == "--velmark" || mode == "--grid") {
        // The user counts velmarks from 1 and the functions above from 0, hence the k - 1 in the
        // calls.
        if (!parseInt(arg, 1, velmarks::count, k)) {
            std::fprintf(stderr, "levels: %s wants a velmark number from 1 to %d: %s\n", mode.c_str(), velmarks::count, arg.c_str());
            return 2;
        }
        if (mode == "--grid") {
            printGrid(static_cast<int>(k - 1));
            return 0;
        }
    }
    if (mode == "--challenges") {
        int y, m, d;
        if (!parseDate(arg, y, m, d)) {
            std::fprintf(stderr, "levels: --challenges wants a date YYYY-MM-DD: %s\n", arg.c_str());
            return 2;
        }
        printChallenges(y, m, d);
        return 0;
    }
    // Returns before the seed list is loaded, as --grid and --challenges do, so a missing list
    // can't stop these modes. Only --velmark and the run without a mode go on from here.
    if (mode == "--progress") return printProgress(arg);

    // The seed list as the table reads it: the game's own, or the one given.
    plat::HeadlessEngine engine(std::filesystem::temp_directory_path().string());
    auto text = seedsFile.empty() ? engine.resources.text("draw3wins") : plat::Files::readText(seedsFile);
    if (!text) {
        std::fprintf(stderr, "levels: cannot read the seed list %s\n",
                     seedsFile.empty() ? (engine.resources.root() + "/draw3wins").c_str() : seedsFile.c_str());
        return 1;
    }
    GameScript gs(engine);
    gs.loadWinningGamesFrom(*text);
    // k is still 0 when no mode was given, so the -1 for all velmarks is passed explicitly.
    printLevels(gs.winningGames, mode == "--velmark" ? static_cast<int>(k - 1) : -1);
    return 0;
}
