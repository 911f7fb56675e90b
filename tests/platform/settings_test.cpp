#include <functional>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/files.h"
#include "platform/log.h"
#include "platform/settings.h"

#include <sqlite3.h>

namespace fs = std::filesystem;

namespace {
std::string freshDir(const std::string& name) {
    auto d = fs::temp_directory_path() / ("sol_" + name + "_" + std::to_string(::getpid()));
    fs::remove_all(d);
    fs::create_directories(d);
    return d.string();
}
} // namespace

TEST(Settings, TypedValuesAndDefaults) {
    plat::MemorySettings s;
    EXPECT_EQ(s.getInt("a", 7), 7);
    s.setInt("a", 3);
    s.setFloat("f", 1.5f);
    s.setString("s", "x");
    EXPECT_EQ(s.getInt("a"), 3);
    EXPECT_FLOAT_EQ(s.getFloat("f"), 1.5f);
    EXPECT_EQ(s.getString("s"), "x");
    // A value read as another type gives the default.
    EXPECT_EQ(s.getInt("s", -1), -1);
    EXPECT_EQ(s.getString("a", "d"), "d");
    EXPECT_TRUE(s.hasKey("f"));
    s.deleteKey("f");
    EXPECT_FALSE(s.hasKey("f"));
    s.deleteAll();
    EXPECT_FALSE(s.hasKey("a"));
}

// Callers keep what they derived from the values while the revision stays:
// every write moves it, no read does.
TEST(Settings, EveryChangeMovesTheRevision) {
    plat::MemorySettings s;
    s.setInt("a", 1);
    struct Case { const char* name; std::function<void()> act; bool changes; };
    const Case cases[] = {
        {"setInt", [&] { s.setInt("a", 2); }, true},
        {"setFloat", [&] { s.setFloat("f", 2); }, true},
        {"setString", [&] { s.setString("s", "x"); }, true},
        {"the same value again", [&] { s.setString("s", "x"); }, true},
        {"deleteKey", [&] { s.deleteKey("s"); }, true},
        {"deleteAll", [&] { s.deleteAll(); }, true},
        {"reads", [&] { (void)s.getInt("a"); (void)s.getString("s"); (void)s.hasKey("f"); }, false},
        {"save", [&] { s.save(); }, false},
    };
    for (const Case& c : cases) {
        unsigned before = s.revision();
        c.act();
        EXPECT_EQ(s.revision() != before, c.changes) << c.name;
    }
}

TEST(Settings, DurableOnlyAfterSave) {
    std::string dir = freshDir("settings");
    std::string db = dir + "/prefs.db";
    {
        plat::SqliteSettings s(db);
        s.setInt("saved", 1);
        s.setString("text", "hello, 'world'");
        s.setFloat("f", 0.25f);
        ASSERT_TRUE(s.save());
        s.setInt("unsaved", 2);
    }
    {
        plat::SqliteSettings s(db);
        EXPECT_EQ(s.getInt("saved"), 1);
        EXPECT_EQ(s.getString("text"), "hello, 'world'");
        EXPECT_FLOAT_EQ(s.getFloat("f"), 0.25f);
        EXPECT_FALSE(s.hasKey("unsaved"));
        s.deleteKey("saved");
        s.save();
    }
    {
        plat::SqliteSettings s(db);
        EXPECT_FALSE(s.hasKey("saved"));
        s.deleteAll();
        s.setInt("after", 4);
        s.save();
    }
    plat::SqliteSettings s(db);
    EXPECT_FALSE(s.hasKey("text"));
    EXPECT_EQ(s.getInt("after"), 4);
}

// Saves asked for while held reach the file only at the release, together;
// a release with nothing held writes nothing.
TEST(Settings, HeldSavesReachTheFileAtTheRelease) {
    std::string dir = freshDir("held");
    std::string db = dir + "/prefs.db";
    auto onDisk = [&db](const char* key) { return plat::SqliteSettings(db).hasKey(key); };
    plat::SqliteSettings s(db);
    s.holdSaves();
    s.setInt("a", 1);
    EXPECT_TRUE(s.save());
    s.setString("b", "two");
    EXPECT_TRUE(s.save());
    EXPECT_FALSE(onDisk("a"));
    EXPECT_FALSE(onDisk("b"));
    EXPECT_TRUE(s.releaseSaves());
    EXPECT_TRUE(onDisk("a"));
    EXPECT_TRUE(onDisk("b"));
    s.setInt("c", 3);
    EXPECT_TRUE(s.releaseSaves());
    EXPECT_FALSE(onDisk("c"));
    // Released, a save writes at once again.
    EXPECT_TRUE(s.save());
    EXPECT_TRUE(onDisk("c"));
}

namespace {
std::string bytesOf(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}
void writeFile(const std::string& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary);
    f << text;
}
// Another process's open transaction on the store: an exclusive lock held
// until the end of the scope, with its journal on disk.
struct OtherWriter {
    sqlite3* db = nullptr;
    explicit OtherWriter(const std::string& path) {
        EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, "BEGIN EXCLUSIVE; INSERT OR REPLACE INTO prefs(key, kind, ival) VALUES('other', 0, 1);",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
    }
    ~OtherWriter() {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
};
} // namespace

// Only a file SQLite calls damaged is set aside, each time under a new
// name: an earlier copy is never replaced.
TEST(Settings, DamagedFilesAreSetAsideUnderNumberedNamesAndReplaced) {
    std::string dir = freshDir("corrupt");
    std::string db = dir + "/prefs.db";
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        std::string junk = "this is not a database at all, round " + std::to_string(round) + ", some bytes that look wrong";
        writeFile(db, junk);
        plat::Log::startCapture();
        plat::SqliteSettings s(db);
        auto lines = plat::Log::stopCapture();
        ASSERT_FALSE(lines.empty());
        EXPECT_NE(lines[0].find("damaged"), std::string::npos) << lines[0];
        std::string aside = db + ".corrupt" + (round ? "." + std::to_string(round) : "");
        EXPECT_EQ(bytesOf(aside), junk);
        EXPECT_FALSE(s.readOnly());
        EXPECT_FALSE(s.hasKey("x"));
        s.setInt("x", 9);
        EXPECT_TRUE(s.save());
        plat::SqliteSettings again(db);
        EXPECT_EQ(again.getInt("x"), 9);
    }
    EXPECT_EQ(bytesOf(db + ".corrupt").substr(0, 40), "this is not a database at all, round 0, ");
}

// A store another process holds (here past both waits, made zero) is no
// damage: the file and the other's journal stay, this run reads nothing and
// its saves fail with a message; the values are all there next time.
TEST(Settings, AStoreHeldByAnotherProcessIsLeftAsItIs) {
    std::string dir = freshDir("busy");
    std::string db = dir + "/prefs.db";
    {
        plat::SqliteSettings s(db);
        s.setInt("gems", 40);
        ASSERT_TRUE(s.save());
    }
    {
        OtherWriter other(db);
        std::string before = bytesOf(db);
        ASSERT_TRUE(fs::exists(db + "-journal"));
        std::string journal = bytesOf(db + "-journal");
        plat::Log::startCapture();
        plat::SqliteSettings s(db, {.busyTimeoutMs = 0, .retryTimeoutMs = 0});
        EXPECT_TRUE(s.readOnly());
        s.setInt("gems", 1);
        EXPECT_FALSE(s.save());
        auto lines = plat::Log::stopCapture();
        EXPECT_TRUE(plat::Log::contains("Settings store busy, trying again: " + db) || !lines.empty());
        bool said = false;
        for (auto& l : lines) said |= l.find("in memory for this run") != std::string::npos || l.find("read-only for this run") != std::string::npos;
        EXPECT_TRUE(said);
        EXPECT_EQ(bytesOf(db), before);
        EXPECT_EQ(bytesOf(db + "-journal"), journal);
        EXPECT_FALSE(fs::exists(db + ".corrupt"));
    }
    plat::SqliteSettings s(db);
    EXPECT_FALSE(s.readOnly());
    EXPECT_EQ(s.getInt("gems"), 40);
    EXPECT_FALSE(s.hasKey("other")); // the other's transaction was rolled back, not half applied
}

// A failed save names its reason, not the rollback's "not an error".
TEST(Settings, AFailedSaveSaysWhy) {
    std::string dir = freshDir("savefail");
    std::string db = dir + "/prefs.db";
    plat::SqliteSettings s(db, {.busyTimeoutMs = 0, .retryTimeoutMs = 0});
    s.setInt("a", 1);
    ASSERT_TRUE(s.save());
    OtherWriter other(db);
    s.setInt("a", 2);
    plat::Log::startCapture();
    EXPECT_FALSE(s.save());
    auto lines = plat::Log::stopCapture();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "Settings save failed: database is locked");
}

TEST(Files, AtomicWriteReplacesWholeFile) {
    std::string dir = freshDir("files");
    plat::Files files(dir);
    std::string p = files.path("/gameState.dat");
    EXPECT_EQ(p, dir + "/gameState.dat");
    ASSERT_TRUE(plat::Files::writeAtomic(p, std::string("first version, long")));
    ASSERT_TRUE(plat::Files::writeAtomic(p, std::string("second")));
    EXPECT_EQ(*plat::Files::readText(p), "second");
    // No temporary file is left behind.
    int n = 0;
    for (auto& e : fs::directory_iterator(dir)) { (void)e; ++n; }
    EXPECT_EQ(n, 1);
    // A write into a missing folder fails and reports it.
    EXPECT_FALSE(plat::Files::writeAtomic(dir + "/missing/x.dat", std::string("x")));
    EXPECT_FALSE(plat::Files::readBytes(dir + "/missing/x.dat").has_value());
}

// The file rewritten after every action: each version whole, one file left,
// the new one with its own permissions, and the versions it replaced do not
// stay open (the writer keeps the last one open and closes the others on a
// thread of its own; a forked child closes them itself).
TEST(Files, ReplacementsAfterEveryActionLeaveOneFileAndFewDescriptors) {
    using Sync = plat::Files::Sync;
    std::string dir = freshDir("actions");
    std::string p = dir + "/gameState.dat";
    auto bytesOf = [](int i) {
        std::string s = "version " + std::to_string(i) + std::string(static_cast<size_t>(i % 7) * 1000, 'x');
        return std::vector<uint8_t>(s.begin(), s.end());
    };
    // An interrupted write of an earlier run with this process id, readable by all.
    std::string leftover = p + ".tmp" + std::to_string(::getpid());
    std::ofstream(leftover) << "half";
    ASSERT_EQ(::chmod(leftover.c_str(), 0666), 0);
    ASSERT_TRUE(plat::Files::writeAtomic(p, bytesOf(0), Sync::DataBeforeRename, 0600));
    EXPECT_EQ(fs::status(p).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

    constexpr int kVersions = 200;
    for (int i = 1; i < kVersions; ++i) {
        ASSERT_TRUE(plat::Files::writeAtomic(p, bytesOf(i), Sync::DataBeforeRename, 0600));
        ASSERT_EQ(*plat::Files::readBytes(p), bytesOf(i)) << i;
    }
    int entries = 0;
    for (auto& e : fs::directory_iterator(dir)) { (void)e; ++entries; }
    EXPECT_EQ(entries, 1);
    // Descriptors of this folder's files: the last version, and at most a
    // few replaced ones the closer has not reached yet.
    auto openHere = [&] {
        int n = 0;
        for (auto& e : fs::directory_iterator("/proc/self/fd")) {
            std::error_code ec;
            if (fs::read_symlink(e.path(), ec).string().rfind(dir, 0) == 0) ++n;
        }
        return n;
    };
    EXPECT_LT(openHere(), kVersions / 4);

    // A child forked while the closer runs replaces the file on its own.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        bool ok = true;
        for (int i = 0; i < 20 && ok; ++i) ok = plat::Files::writeAtomic(p, bytesOf(1000 + i), Sync::DataBeforeRename, 0600);
        ::_exit(ok && *plat::Files::readBytes(p) == bytesOf(1019) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(*plat::Files::readBytes(p), bytesOf(1019));

    // Removed, then written again.
    ASSERT_TRUE(plat::Files::remove(p));
    EXPECT_FALSE(plat::Files::exists(p));
    ASSERT_TRUE(plat::Files::writeAtomic(p, bytesOf(3), Sync::DataBeforeRename, 0600));
    EXPECT_EQ(*plat::Files::readBytes(p), bytesOf(3));
    EXPECT_LT(openHere(), kVersions / 4);
}

TEST(Files, ReadsTakeRegularFilesOfBoundedSizeOnly) {
    std::string dir = freshDir("reads");
    std::string small = dir + "/small.dat";
    ASSERT_TRUE(plat::Files::writeAtomic(small, std::string(100, 'x')));
    EXPECT_EQ(plat::Files::readBytes(small)->size(), 100u);
    EXPECT_EQ(plat::Files::readBytes(small, 100)->size(), 100u);
    EXPECT_FALSE(plat::Files::readBytes(small, 99).has_value());
    // A device without end and a FIFO without a writer: refused at once.
    EXPECT_FALSE(plat::Files::readBytes("/dev/zero").has_value());
    std::string fifo = dir + "/gameState.dat";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(plat::Files::readBytes(fifo).has_value());
    EXPECT_FALSE(plat::Files::readText(dir).has_value()); // a folder
}

TEST(Files, StartUpRemovesTemporariesOfInterruptedWrites) {
    std::string dir = freshDir("stale");
    // A process id no process has: the writer is gone.
    auto write = [&](const std::string& name) {
        std::ofstream(dir + "/" + name) << "half";
    };
    write("gameState.dat.tmp2147483646");
    write("calendar.dat.tmp" + std::to_string(::getpid())); // an earlier run that had this id
    write("gameState.dat.tmp1");                             // init is alive: kept
    write("notes.tmpx");                                     // not our naming
    write("gameState.dat");
    plat::Files files(dir);
    EXPECT_FALSE(fs::exists(dir + "/gameState.dat.tmp2147483646"));
    EXPECT_FALSE(fs::exists(dir + "/calendar.dat.tmp" + std::to_string(::getpid())));
    EXPECT_TRUE(fs::exists(dir + "/gameState.dat.tmp1"));
    EXPECT_TRUE(fs::exists(dir + "/notes.tmpx"));
    EXPECT_TRUE(fs::exists(dir + "/gameState.dat"));
}
