/*
 * Checks the event log by writing through its analytics, attribution and social outlets and
 * reading the file back as one JSON object per line. Tests that read lines back destroy the
 * EventFile first, so that writing has ended before the file is opened. The clock is a fixed value
 * in the fixture, which makes the time stamps exact. The later tests turn to threads and to paths
 * where no events file can be written.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/datetime.h"
#include "platform/files.h"
#include "platform/json.h"
#include "platform/local/event_file.h"
#include "platform/log.h"

namespace {

class EventFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = std::filesystem::temp_directory_path() / ("sol_events_" + std::to_string(::getpid()) + "_" + info->name());
        // The folder is removed but not created again, so the EventFile has to make it before its
        // first line.
        std::filesystem::remove_all(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string path() const { return (dir_ / plat::local::EventFile::kFileName).string(); }
    static plat::local::EventFile::Options options() {
        plat::local::EventFile::Options o;
        // A key the log accepts: 22 letters and digits. The developer key test below varies its
        // length and characters.
        o.attributionDevKey = "abcdefghij0123456789XY";
        o.attributionAppId = "test.app";
        return o;
    }
    std::unique_ptr<plat::local::EventFile> open(plat::local::EventFile::Options o = options()) {
        // The clock reads the fixture's now through this, so the returned object must not outlive
        // the test.
        return std::make_unique<plat::local::EventFile>(path(), [this] { return now; }, o);
    }
    static std::vector<plat::Json> lines(const std::string& file) {
        std::vector<plat::Json> out;
        std::ifstream in(file);
        for (std::string line; std::getline(in, line);) {
            auto p = plat::parseJson(line);
            // A line that does not parse fails the test with its text and is left out, so one
            // damaged line does not stop the rest from being read.
            EXPECT_TRUE(p.value) << line;
            if (p.value) out.push_back(*p.value);
        }
        return out;
    }

    std::filesystem::path dir_;
    // The last field is in ticks of 100 nanoseconds: 1230000 of them are 123 milliseconds, the
    // .123 expected in the written time.
    int64_t now = plat::ticksFromCivil({2026, 12, 23, 15, 4, 5, 1230000});
};

} // namespace

TEST_F(EventFileTest, EachOutletWritesOneLineWithNameParametersAndLocalTime) {
    auto f = open();
    f->logEvent("intro_tutorial_loaded");
    f->logEvent("use_life", "reason", std::string("restart"));
    f->logEvent("fresh_install", "FRESH", 1);
    f->attributionEvent("level_complete", {{"af_level", "velmark_1_2"}, {"af_param_2", "draw_3"}});
    f->socialEvent("fb_mobile_level_achieved", 0.01f, {{"fb_level", std::string("velmark_1_2")}});
    f->socialEvent("fb_mobile_add_payment_info", std::nullopt, {{"fb_success", 1}});
    f->socialEvent("ad_view_rewarded");
    f.reset();
    auto l = lines(path());
    ASSERT_EQ(l.size(), 7u);
    // Comparing the whole text also fixes the order of the fields and the empty parameters object
    // of an event that has none.
    EXPECT_EQ(l[0].dump(), R"({"outlet":"analytics","name":"intro_tutorial_loaded","parameters":{},"time":"2026-12-23T15:04:05.123"})");
    EXPECT_EQ(l[1]["parameters"], plat::Json({{"reason", "restart"}}));
    EXPECT_EQ(l[2]["parameters"]["FRESH"], 1);
    EXPECT_EQ(l[3]["outlet"], "attribution");
    EXPECT_EQ(l[3]["parameters"], plat::Json({{"af_level", "velmark_1_2"}, {"af_param_2", "draw_3"}}));
    EXPECT_EQ(l[4]["outlet"], "social");
    // Compared as text because 0.01f widened to a double would print as 0.00999999977 and so on;
    // the short form must be written.
    EXPECT_EQ(l[4]["value_to_sum"].dump(), "0.01");
    EXPECT_EQ(l[4]["parameters"]["fb_level"], "velmark_1_2");
    EXPECT_EQ(l[5]["parameters"]["fb_success"], 1);
    // An absent sum leaves the field out instead of writing null.
    EXPECT_FALSE(l[5].contains("value_to_sum"));
    EXPECT_EQ(l[6]["name"], "ad_view_rewarded");
}

TEST_F(EventFileTest, RunsAppendToTheSameFile) {
    // The temporary is destroyed at the end of the statement, so the second one opens a file that
    // already exists.
    open()->logEvent("first");
    open()->logEvent("second");
    auto l = lines(path());
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[1]["name"], "second");
}

TEST_F(EventFileTest, RotatesBySizeKeepingTheNewestFiles) {
    auto o = options();
    // A line here takes 92 or 93 bytes with its line break, so four fit into 400. Forty events
    // need about ten files, of which the current one and two older ones may remain.
    o.maxBytes = 400;
    o.keepFiles = 2;
    auto f = open(o);
    for (int i = 0; i < 40; ++i) f->logEvent("event", "n", i);
    f.reset();
    std::vector<int> seen;
    // Read from the oldest file to the newest, so that seen comes out in the order of writing.
    for (const char* suffix : {".2", ".1", ""}) {
        std::string file = path() + suffix;
        ASSERT_TRUE(std::filesystem::exists(file)) << file;
        EXPECT_LE(std::filesystem::file_size(file), 400u);
        for (auto& j : lines(file)) seen.push_back(j["parameters"]["n"].get<int>());
    }
    EXPECT_FALSE(std::filesystem::exists(path() + ".3"));
    // The newest lines, in order, without a gap.
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), 39);
    // A line lost or doubled at a change of file would break the run of consecutive numbers.
    for (size_t i = 1; i < seen.size(); ++i) EXPECT_EQ(seen[i], seen[i - 1] + 1);
}

TEST_F(EventFileTest, CredentialParametersAreWithheld) {
    auto f = open();
    f->logEvent("login", "password", std::string("hunter2"));
    f->attributionEvent("signup", {{"idToken", "tok-123"}, {"method", "email"}});
    // What is withheld depends on the parameter's name, not on its value: these values are
    // harmless words, and "method" keeps its value in the same event where idToken loses its own.
    f->socialEvent("share", std::nullopt, {{"access_token", std::string("abc")}, {"session_id", std::string("s1")}});
    f.reset();
    auto text = plat::Files::readText(path());
    ASSERT_TRUE(text);
    // The closing quote in the last two ties the search to the end of a JSON string, so such short
    // letters cannot match by chance inside another word.
    for (const char* secret : {"hunter2", "tok-123", "abc\"", "s1\""}) EXPECT_EQ(text->find(secret), std::string::npos) << secret;
    EXPECT_NE(text->find("\"method\":\"email\""), std::string::npos);
    EXPECT_NE(text->find("[withheld]"), std::string::npos);
}

TEST_F(EventFileTest, AttributionWithoutAValidDeveloperKeyDropsItsEventsOnly) {
    // In turn: empty, too short, the right length with a character that is not a letter or digit,
    // and one character too long.
    for (const char* key : {"", "short", "abcdefghij0123456789X!", "abcdefghij0123456789XYZ"}) {
        SCOPED_TRACE(key);
        // The log appends, so without this the lines of the previous key would still be there and
        // the count of one would fail.
        std::filesystem::remove_all(dir_);
        auto o = options();
        o.attributionDevKey = key;
        auto f = open(o);
        EXPECT_FALSE(f->attributionStarted());
        f->attributionEvent("level_complete", {});
        f->logEvent("kept");
        f.reset();
        auto l = lines(path());
        ASSERT_EQ(l.size(), 1u);
        EXPECT_EQ(l[0]["name"], "kept");
    }
    auto f = open();
    EXPECT_TRUE(f->attributionStarted());
    f.reset();
    // The key itself is never written.
    auto text = plat::Files::readText(path());
    // The text is what the loop's last turn left behind. That turn's key begins with the 22
    // characters searched for, so the search covers it as well. A missing file passes too.
    EXPECT_TRUE(!text || text->find(options().attributionDevKey) == std::string::npos);
}

TEST_F(EventFileTest, LinesFromSeveralThreadsStayWhole) {
    auto f = open();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&f, t] {
            // Each number occurs once, for example 3004 for the fifth event of the last thread. A
            // set of 800 therefore means no event was lost, and lines() reports any that were
            // mixed together.
            for (int i = 0; i < 200; ++i) f->logEvent("thread_event", "n", t * 1000 + i);
        });
    for (auto& t : threads) t.join();
    f.reset();
    std::set<int> seen;
    for (auto& j : lines(path())) seen.insert(j["parameters"]["n"].get<int>());
    EXPECT_EQ(seen.size(), 800u);
}

TEST_F(EventFileTest, UnwritableFolderIsLoggedAndIgnored) {
    std::filesystem::create_directories(dir_);
    // A regular file stands where a folder is needed, so creating the path fails even for a user
    // whom file permissions would not stop.
    std::ofstream(dir_ / "blocker") << "x";
    plat::local::EventFile f((dir_ / "blocker" / "events.jsonl").string(), [this] { return now; }, options());
    f.logEvent("nowhere"); // must not throw or crash
    EXPECT_FALSE(std::filesystem::exists(dir_ / "blocker" / "events.jsonl"));
}

// A FIFO named like the events file blocked the first event's open (and the
// game with it); it is left alone and the events are not kept.
TEST_F(EventFileTest, AFifoInPlaceOfTheFileIsLeftAloneAndDoesNotBlock) {
    std::filesystem::create_directories(dir_);
    // Opening a FIFO for writing waits until a reader appears, and none does here; a plain open
    // would hang the test.
    ASSERT_EQ(::mkfifo(path().c_str(), 0600), 0);
    plat::Log::startCapture();
    auto f = open();
    f->logEvent("first");
    f->logEvent("second");
    auto lines = plat::Log::stopCapture();
    // Two events but one message: the reason is logged once, not for each event.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.find("is a FIFO, not a regular file") != std::string::npos; }), 1);
    struct stat st {};
    // lstat looks at the entry itself, so this shows that the FIFO was neither removed nor
    // replaced by a file.
    ASSERT_EQ(::lstat(path().c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}
