/*
 * Launches the levels program as a child process and checks its exit status, standard output and
 * standard error. levels() builds the shell command and collects the three results in a ToolRun;
 * the tests then split the output into lines and the lines into tab-separated columns. Expected
 * seeds come from the game's own list through seedOf(), or from a short list a test writes itself.
 * Temporary paths carry the process id, so test processes running side by side do not overwrite
 * each other's files.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "map/calendar_data.h"
#include "platform/files.h"

namespace fs = std::filesystem;

namespace {

// The status stays -1 when the command could not be started or did not exit normally, so a check
// for 0 fails then too.
struct ToolRun {
    int status = -1;
    std::string out, err;
    // A blank line inside the output is kept as an empty string, which the grid test relies on;
    // the newline that ends the output adds no extra element.
    std::vector<std::string> lines() const {
        std::vector<std::string> v;
        std::istringstream in(out);
        for (std::string l; std::getline(in, l);) v.push_back(l);
        return v;
    }
};

// Strips the file name and one directory from the running binary's path, so the test must sit in a
// directory next to apps. Reading /proc ties this to Linux.
fs::path tool() {
    fs::path self = fs::read_symlink("/proc/self/exe");
    return self.parent_path().parent_path() / "apps" / "levels" / "levels";
}

// The arguments go to the shell unquoted: a caller that needs a blank inside one argument must
// bring its own quotes.
ToolRun levels(const std::string& args) {
    // popen() passes back one stream, so the error output takes a detour through this file.
    fs::path errFile = fs::temp_directory_path() / ("levels_err_" + std::to_string(::getpid()));
    std::string cmd = tool().string() + " " + args + " 2>" + errFile.string();
    ToolRun r;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    // pclose() waits for the child to end; reading the error file before this could miss its last
    // lines.
    int st = ::pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    std::ifstream e(errFile);
    r.err.assign(std::istreambuf_iterator<char>(e), {});
    fs::remove(errFile);
    return r;
}

// An empty column between two tabs is kept, but one after the last tab is lost: "a\t" gives a
// single field.
std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> f;
    std::istringstream in(line);
    for (std::string x; std::getline(in, x, '\t');) f.push_back(x);
    return f;
}

// Line n (0-based) of the game's seed list: the seed of deal number n.
std::string seedOf(size_t n) {
    std::ifstream in(std::string(SOL_TEST_DIR) + "/../resources/draw3wins");
    std::string l;
    // Reads n + 1 lines and keeps the last, so n = 0 reads one line. The list must have more than
    // n lines.
    for (size_t i = 0; i <= n && std::getline(in, l); ++i) {
    }
    return l.substr(0, l.find(','));
}

class LevelsTool : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping in SetUp() also keeps the test body from running against a missing program.
        if (!fs::exists(tool())) GTEST_SKIP() << "levels not built at " << tool();
    }
};

} // namespace

TEST_F(LevelsTool, EveryLevelInMapOrder) {
    ToolRun r = levels("");
    ASSERT_EQ(r.status, 0) << r.err;
    auto lines = r.lines();
    // The heading plus 2106 levels.
    ASSERT_EQ(lines.size(), 2107u);
    EXPECT_EQ(lines[0], "# velmark\tlevel\tname\tx\ty\tpath\tdeal\tseed\tgold");
    // Velmark 1's four cells climb one column.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(lines[static_cast<size_t>(1 + i)], "1\t" + std::to_string(i + 1) + "\tNorthumberland\t0\t" + std::to_string(-i) + "\tup\t" +
                                                         std::to_string(i) + "\t" + seedOf(static_cast<size_t>(i)) + "\t300");
    // Level 3 of velmark 2 deals deal number 6.
    auto f = fields(lines[7]);
    ASSERT_EQ(f.size(), 9u);
    EXPECT_EQ(f[0], "2");
    EXPECT_EQ(f[1], "3");
    EXPECT_EQ(f[6], "6");
    EXPECT_EQ(f[7], seedOf(6));
    EXPECT_EQ(f[8], "295");
    // Deal numbers run on without a gap; the last velmark ends the map.
    for (size_t i = 1; i < lines.size(); ++i) ASSERT_EQ(fields(lines[i])[6], std::to_string(i - 1)) << lines[i];
    EXPECT_EQ(fields(lines.back())[0], "50");
    EXPECT_EQ(fields(lines.back())[1], "58");
    EXPECT_EQ(fields(lines.back())[5], "curveOut");
    EXPECT_EQ(fields(lines.back())[8], "160");
}

// Picking one velmark keeps the map-wide deal numbers: the first row is still deal 4. The seed is
// the deal number modulo the list length, 4 % 3 = 1 for the second seed and 6 % 3 = 0 for the
// first.
TEST_F(LevelsTool, SeedsWrapAroundAShortList) {
    fs::path list = fs::temp_directory_path() / ("levels_seeds_" + std::to_string(::getpid()));
    ASSERT_TRUE(plat::Files::writeAtomic(list.string(), std::string("7,0,1\n8,0,1\n9,0,1\n")));
    ToolRun r = levels("--velmark 2 --seeds " + list.string());
    fs::remove(list);
    ASSERT_EQ(r.status, 0) << r.err;
    auto lines = r.lines();
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(fields(lines[1])[6], "4");
    EXPECT_EQ(fields(lines[1])[7], "8"); // deal 4 of three seeds
    EXPECT_EQ(fields(lines[3])[7], "7"); // deal 6
}

TEST_F(LevelsTool, VelmarkTwentyNineWalksWithoutOverlap) {
    ToolRun r = levels("--velmark 29");
    ASSERT_EQ(r.status, 0) << r.err;
    auto lines = r.lines();
    ASSERT_EQ(lines.size(), 59u);
    std::set<std::pair<std::string, std::string>> cells;
    int downs = 0;
    for (size_t i = 1; i < lines.size(); ++i) {
        auto f = fields(lines[i]);
        EXPECT_EQ(f[2], "East Sussex");
        // insert() reports false when two levels share a cell.
        EXPECT_TRUE(cells.insert(std::make_pair(f[3], f[4])).second) << lines[i];
        downs += f[5] == "down";
    }
    EXPECT_GT(downs, 0);
    EXPECT_EQ(fields(lines.back())[5], "curveOut");
}

TEST_F(LevelsTool, GridShowsTheShapeAndNumbers) {
    ToolRun r = levels("--grid 1");
    ASSERT_EQ(r.status, 0) << r.err;
    auto lines = r.lines();
    // One heading, four rows of shape, a blank line and four rows of numbers. The top row prints
    // first, so level 1 is at the bottom.
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[0].rfind("# velmark 1: Northumberland, 4 levels", 0), 0u);
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()),
              (std::vector<std::string>{"^", "^", "^", "^", "", "  4", "  3", "  2", "  1"}));
    ToolRun e = levels("--grid 5");
    ASSERT_EQ(e.status, 0);
    auto el = e.lines();
    EXPECT_EQ(el[1], ">>J   ");
    EXPECT_EQ(el[6], "   >>^");
    EXPECT_EQ(el[13], "  .  .  .  1  2  3");
}

// The first number is 15 times the day of the year, and each further one adds 27: day 31 + 28 + 17
// = 76 gives 1140, and the tenth is 1140 + 9 * 27 = 1383. The leap day makes it 77 * 15 = 1155.
TEST_F(LevelsTool, ChallengesOfADay) {
    ToolRun r = levels("--challenges 2026-03-17"); // not a leap year: day 76
    ASSERT_EQ(r.status, 0) << r.err;
    auto lines = r.lines();
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[1], "1\t1140");
    EXPECT_EQ(lines[2], "2\t1167");
    EXPECT_EQ(lines[3], "3\t1194");
    EXPECT_EQ(lines[10], "10\t1383");
    ToolRun leap = levels("--challenges 2024-03-17"); // day 77
    EXPECT_EQ(leap.lines()[1], "1\t1155");
}

TEST_F(LevelsTool, ProgressOfAFile) {
    fs::path dir = fs::temp_directory_path() / ("levels_progress_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    plat::Files files(dir.string());
    CalendarData d;
    // Two words a velmark, gold first and then silver, with one bit a level.
    d.flags.assign(100, 0);
    d.flags[0] = 0b0111; // velmark 1: three gold and a silver: conquered
    d.flags[1] = 0b1000;
    d.flags[2] = 0b11;   // velmark 2: two gold
    ASSERT_TRUE(calendarFile::CommitCalendarDataToLocalFile(files, d));
    ToolRun r = levels("--progress " + (dir / "calendar.dat").string());
    ASSERT_EQ(r.status, 0) << r.err;
    auto lines = r.lines();
    // Fifty velmarks below two leading lines, so velmark 1 is at index 2.
    ASSERT_EQ(lines.size(), 52u);
    EXPECT_EQ(lines[2], "1\tNorthumberland\topen\t3\t1\t1\tNo one here");
    EXPECT_EQ(lines[3], "2\tCumbria\topen\t2\t0\t0\t2 of 8 gold crowns");
    EXPECT_EQ(lines[4], "3\tHerefordshire\tlocked\t0\t0\t0\tGet 12 gold crowns");
    // The unnamed stream closes at the end of this statement, so the text is on disk before the
    // tool reads it.
    std::ofstream(dir / "bad.dat") << "not a stream";
    ToolRun bad = levels("--progress " + (dir / "bad.dat").string());
    EXPECT_NE(bad.status, 0);
    EXPECT_NE(bad.err.find("is not a progress file"), std::string::npos);
    ToolRun missing = levels("--progress " + (dir / "none.dat").string());
    EXPECT_NE(missing.status, 0);
    EXPECT_NE(missing.err.find("cannot read"), std::string::npos);
    fs::remove_all(dir);
}

TEST_F(LevelsTool, BadInputIsRefusedWithAMessage) {
    // Covers numbers outside 1 to 50, trailing letters, a missing value, impossible dates, a wrong
    // date order, an unknown option and two modes at once.
    for (const char* args : {"--velmark 0", "--velmark 51", "--velmark x", "--grid 3x", "--velmark", "--challenges 2026-02-30",
                             "--challenges 17-03-2026", "--challenges 2026-13-01",
                             // Signs and blanks are not digits.
                             "--challenges +024-02-01", "--challenges 2024-+2-01", "--challenges 2024-02--1",
                             "--challenges ' 024-02-01'", "--bogus", "--grid 2 --velmark 3"}) {
        SCOPED_TRACE(args);
        ToolRun r = levels(args);
        EXPECT_NE(r.status, 0);
        EXPECT_TRUE(r.out.empty());
        EXPECT_FALSE(r.err.empty());
    }
    ToolRun h = levels("--help");
    EXPECT_EQ(h.status, 0);
    EXPECT_NE(h.out.find("usage: levels"), std::string::npos);
}

// The example in the README is what the tool prints.
TEST_F(LevelsTool, ReadmeExample) {
    std::ifstream in(std::string(SOL_TEST_DIR) + "/../README.md");
    std::string readme((std::istreambuf_iterator<char>(in)), {});
    std::string marker = "$ build/apps/levels/levels --grid 2\n";
    size_t at = readme.find(marker);
    ASSERT_NE(at, std::string::npos) << "no levels example in the README";
    size_t end = readme.find("```", at);
    ASSERT_NE(end, std::string::npos);
    // The marker includes its newline and the cut ends at the closing fence, so the whole output
    // must match, final newline included.
    std::string shown = readme.substr(at + marker.size(), end - at - marker.size());
    ToolRun r = levels("--grid 2");
    EXPECT_EQ(r.out, shown);
}
