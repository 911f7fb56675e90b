/*
 * Checks how the map's progress record gets to disk and to the cloud text, and back again. Each
 * disk test works in a temporary folder of its own and compares what Load returns, what the commit
 * writes and what is left in the folder. The record is a flat list of 64-bit words, a gold word
 * and then a silver word for each velmark. The cloud tests need no folder, because making and
 * parsing the comma-separated text work on plain vectors and strings.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "map/calendar_data.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/nrbf/nrbf.h"

namespace fs = std::filesystem;

namespace {

// A file that can't be opened gives an empty vector and no error, so a wrong name shows up only in
// the expectations of the test that uses it.
std::vector<uint8_t> fixture(const std::string& name) {
    std::ifstream f(std::string(SOL_FIXTURE_DIR) + "/nrbf/" + name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

class CalendarFile : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep test programs that run at the same time out of
        // each other's folders. The removal below clears what a killed run with the same id may
        // have left.
        dir_ = fs::temp_directory_path() / ("sol_calendar_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        files_ = std::make_unique<plat::Files>(dir_.string());
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string file() const { return files_->path(calendarFile::getFilename()); }
    // When the write fails, ASSERT_TRUE leaves only put() itself. The failure is recorded, but the
    // calling test runs on.
    void put(const std::vector<uint8_t>& bytes) { ASSERT_TRUE(plat::Files::writeAtomic(file(), bytes)); }
    // Start-up as the map does it: load, pad to 50 velmarks, write back.
    CalendarData startUp() {
        CalendarData d = calendarFile::Load(*files_);
        // Two words per velmark, gold and silver: 50 * 2 = 100.
        d.padTo(100);
        // EXPECT and not ASSERT, because an ASSERT macro returns without a value and won't compile
        // in a function that returns one.
        EXPECT_TRUE(calendarFile::CommitCalendarDataToLocalFile(*files_, d));
        return d;
    }
    fs::path dir_;
    std::unique_ptr<plat::Files> files_;
};

TEST_F(CalendarFile, FileNameIsInTheDataFolder) {
    EXPECT_EQ(calendarFile::getFilename(), "/calendar.dat");
    EXPECT_EQ(file(), dir_.string() + "/calendar.dat");
}

TEST_F(CalendarFile, FirstStartWritesOneHundredZeros) {
    EXPECT_FALSE(fs::exists(file()));
    // A missing file loads as a record with no words at all. The 100 zeros expected further down
    // come from the padding in startUp().
    EXPECT_TRUE(calendarFile::Load(*files_).flags.empty());
    startUp();
    ASSERT_TRUE(fs::exists(file()));
    EXPECT_EQ(calendarFile::Load(*files_).flags, std::vector<uint64_t>(100, 0));
}

// The file holds exactly the graph of the progress record.
TEST_F(CalendarFile, StreamHasTheRecordsObjectGraph) {
    CalendarData d;
    d.flags = {5, 0, ~uint64_t(0)};
    auto g = nrbf::read(calendarFile::serialize(d));
    const nrbf::Object* root = g.root.object();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->className(), "calendarScript+CalendarData");
    EXPECT_EQ(root->libraryName(), "game, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null");
    ASSERT_EQ(root->size(), 1u);
    EXPECT_EQ(root->memberName(0), "flags");
    EXPECT_EQ(root->memberType(0).kind, nrbf::BinaryType::SystemClass);
    const nrbf::Object* list = root->at("flags").object();
    ASSERT_NE(list, nullptr);
    // The outer record declares its member's type by name, and the list's own record carries that
    // name again. The two must agree.
    EXPECT_EQ(list->className(), root->memberType(0).className);
    // rfind from position 0 can match only at the front, so this is a starts-with test. What
    // follows the comma in the type name is left open.
    EXPECT_EQ(list->className().rfind("System.Collections.Generic.List`1[[System.UInt64,", 0), 0u) << list->className();
    EXPECT_TRUE(list->libraryName().empty()); // a system class record
    ASSERT_EQ(list->size(), 3u);
    EXPECT_EQ(list->memberName(0), "_items");
    EXPECT_EQ(list->memberName(1), "_size");
    EXPECT_EQ(list->memberName(2), "_version");
    EXPECT_EQ(list->memberType(0), nrbf::MemberType::primitiveArray(nrbf::PrimitiveType::UInt64));
    EXPECT_EQ(list->at("_size").as<int32_t>(), 3);
    const nrbf::Array* items = list->at("_items").array();
    ASSERT_NE(items, nullptr);
    // Three entries lie in an array of four, as a .NET List starts with room for 4 and then
    // doubles. _size is what tells a reader that only the first three count.
    ASSERT_EQ(items->elements.size(), 4u); // capacity, the tail zero
    EXPECT_EQ(items->elements[2].as<uint64_t>(), ~uint64_t(0));
    EXPECT_EQ(items->elements[3].as<uint64_t>(), 0u);
}

TEST_F(CalendarFile, OlderMapOfFortyEntriesIsPaddedAndRewritten) {
    put(fixture("calendar_40.dat"));
    CalendarData d = startUp();
    ASSERT_EQ(d.flags.size(), 100u);
    // The fixture holds 0, 3, 6 and so on up to 117, so a shifted or swapped entry would show.
    for (int i = 0; i < 40; ++i) EXPECT_EQ(d.flags[i], uint64_t(3 * i));
    for (int i = 40; i < 100; ++i) EXPECT_EQ(d.flags[i], 0u);
    EXPECT_EQ(calendarFile::Load(*files_), d);
}

TEST_F(CalendarFile, SurplusEntriesStayAndPaddingNeverShortens) {
    CalendarData d;
    d.flags.assign(102, 1);
    d.padTo(100);
    EXPECT_EQ(d.flags.size(), 102u);
    ASSERT_TRUE(calendarFile::CommitCalendarDataToLocalFile(*files_, d));
    EXPECT_EQ(calendarFile::Load(*files_), d);
}

TEST_F(CalendarFile, ReadsAFileOfAnotherWriter) {
    put(fixture("calendar_100.dat"));
    CalendarData d = calendarFile::Load(*files_);
    ASSERT_EQ(d.flags.size(), 100u);
    EXPECT_EQ(d.flags[0], 5u);
    EXPECT_EQ(d.flags[1], 2u);
    // Large words must come through unsigned and exact: entry 6 is 2^63 - 1, entry 7 is 2^62 and
    // entry 99 is 2^64 - 1, which a signed read would turn into -1.
    EXPECT_EQ(d.flags[6], 9223372036854775807u);
    EXPECT_EQ(d.flags[7], 4611686018427387904u);
    EXPECT_EQ(d.flags[99], 18446744073709551615u);
}

// A truncated file used to be read as empty progress and overwritten at once,
// without a copy or a word: now it is set aside and logged first.
TEST_F(CalendarFile, CorruptOrForeignFilesAreSetAsideAndReadAsANewRecord) {
    auto good = fixture("calendar_100.dat");
    std::vector<uint8_t> flipped = good;
    // XOR with 0xFF inverts all eight bits, so the byte changes whatever its value was.
    flipped[0x1b0] ^= 0xFF; // inside the list record's member types
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases = {
        {"empty file", {}},
        {"text", {'h', 'e', 'l', 'l', 'o'}},
        {"truncated", std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2)},
        {"damaged", flipped},
        {"a saved game", fixture("gamestate_level.dat")},
    };
    int round = 0;
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        put(c.bytes);
        plat::Log::startCapture();
        std::optional<calendarFile::LoadProblem> problem;
        CalendarData d = calendarFile::Load(*files_, &problem);
        // The capture ends before the first ASSERT below, so a failing case can't leave the log
        // captured for later tests.
        auto lines = plat::Log::stopCapture();
        EXPECT_TRUE(d.flags.empty());
        ASSERT_TRUE(problem);
        // The first damaged file goes to ".corrupt", the next to ".corrupt.1", then ".corrupt.2".
        // The number follows the round because each round sets exactly one file aside.
        std::string aside = file() + ".corrupt" + (round ? "." + std::to_string(round) : "");
        EXPECT_EQ(problem->aside, aside);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].rfind("progress record " + file() + " unreadable (", 0), 0u) << lines[0];
        // Start-up must work again after the damage and leaves a good file of 100 zeros, which the
        // next round's put() replaces with its own bytes.
        startUp();
        EXPECT_EQ(calendarFile::Load(*files_).flags, std::vector<uint64_t>(100, 0));
        // Every damaged version is still there.
        for (int n = 0; n <= round; ++n)
            EXPECT_TRUE(fs::exists(file() + ".corrupt" + (n ? "." + std::to_string(n) : "")));
        EXPECT_EQ(*plat::Files::readBytes(aside), c.bytes);
        ++round;
    }
}

TEST_F(CalendarFile, UnreadablePathReadsAsANewRecordAndIsLeftAlone) {
    fs::create_directories(file()); // a folder where the file should be
    std::optional<calendarFile::LoadProblem> problem;
    EXPECT_TRUE(calendarFile::Load(*files_, &problem).flags.empty());
    ASSERT_TRUE(problem);
    EXPECT_EQ(problem->why, "it is a folder, not a regular file");
    // An empty aside path means nothing was moved. The commit below has to report failure and
    // leave the folder in its place.
    EXPECT_TRUE(problem->aside.empty());
    EXPECT_FALSE(calendarFile::CommitCalendarDataToLocalFile(*files_, CalendarData{{1}}));
    EXPECT_TRUE(fs::is_directory(file()));
}

TEST_F(CalendarFile, CommitReplacesTheFileAtomically) {
    CalendarData a{{1, 2, 3}};
    CalendarData b{{7}};
    ASSERT_TRUE(calendarFile::CommitCalendarDataToLocalFile(*files_, a));
    ASSERT_TRUE(calendarFile::CommitCalendarDataToLocalFile(*files_, b));
    EXPECT_EQ(calendarFile::Load(*files_), b);
    size_t entries = 0;
    for (auto& e : fs::directory_iterator(dir_)) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 1u); // no temporary left behind
}

TEST(CalendarCloudText, Produce) {
    struct Case {
        std::vector<uint64_t> flags;
        std::string text;
    };
    std::vector<Case> cases = {
        {{}, ""},
        {{0}, "0"},
        {{5, 2, 0, 18446744073709551615u}, "5,2,0,18446744073709551615"},
    };
    for (auto& c : cases) EXPECT_EQ(calendarFile::cloudText(c.flags), c.text);
    std::string fresh = calendarFile::cloudText(std::vector<uint64_t>(100, 0));
    // 100 digits and 99 commas between them, with none at the end.
    EXPECT_EQ(fresh.size(), 199u);
    EXPECT_EQ(fresh.substr(0, 6), "0,0,0,");
    EXPECT_EQ(fresh.back(), '0');
}

// A bad piece becomes 0 and keeps its place, so the words after it don't shift: "1,,2" gives 1, 0,
// 2. Spaces around a number and a single plus sign are accepted. 2^64 doesn't fit and gives 0, not
// the largest value. Empty text is one empty piece, so it parses to a single 0 although an empty
// list is what produces it.
TEST(CalendarCloudText, ParseCountsBadPiecesAsZero) {
    struct Case {
        std::string text;
        std::vector<uint64_t> flags;
    };
    std::vector<Case> cases = {
        {"5,2,7", {5, 2, 7}},
        {"abc,7", {0, 7}},
        {"1,,2", {1, 0, 2}},
        {"1,2,", {1, 2, 0}},
        {"", {0}},
        {" 7 ,+8", {7, 8}},
        {"-1,-0", {0, 0}},
        {"18446744073709551615,18446744073709551616", {18446744073709551615u, 0}},
        {"0x10,1.5,1e3,7a,++1", {0, 0, 0, 0, 0}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(calendarFile::parseCloudText(c.text), c.flags);
    }
    std::vector<uint64_t> many;
    // One bit walks through all 64 positions and starts over at entry 64; without the remainder
    // the shift would be undefined from there on. The 102 entries also show that the text isn't
    // cut at 100.
    for (int i = 0; i < 102; ++i) many.push_back(uint64_t(1) << (i % 64));
    EXPECT_EQ(calendarFile::parseCloudText(calendarFile::cloudText(many)), many);
}

} // namespace
