// Writes that fail part-way (a full disk, a failing disk, a read-only
// folder) and write targets that are not regular files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "failing_file_layer.h"
#include "fresh_dir.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/settings.h"

namespace fs = std::filesystem;

namespace {
std::string freshDir(const std::string& name) {
    auto d = freshTestDir("sol_faults_" + name + "_");
    fs::create_directories(d);
    return d.string();
}
std::vector<std::string> namesIn(const std::string& dir) {
    std::vector<std::string> out;
    for (auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}
} // namespace

// Every way a replacement can fail part-way leaves the previous version,
// whole, under its name, no temporary beside it, and says why.
TEST(FileFaults, AFailedReplacementKeepsThePreviousVersionAndSaysWhy) {
    struct Case { const char* name; int64_t bytesLeft; int failSync; int failRename; int openErrno; const char* reason; };
    for (plat::Files::Sync sync : {plat::Files::Sync::Full, plat::Files::Sync::DataBeforeRename}) {
        for (const Case& c : std::vector<Case>{
                 {"disk full before the first byte", 0, -1, -1, 0, "No space left on device"},
                 {"disk full part-way", 700, -1, -1, 0, "No space left on device"},
                 {"sync fails", -1, 0, -1, 0, "cannot sync"},
                 {"rename fails", -1, -1, 0, 0, "cannot replace"},
                 {"read-only folder", -1, -1, -1, EROFS, "Read-only file system"},
             }) {
            SCOPED_TRACE(c.name);
            std::string dir = freshDir("replace");
            std::string path = dir + "/gameState.dat";
            std::vector<uint8_t> before(1000, 'a'), after(1500, 'b');
            ASSERT_TRUE(plat::Files::writeAtomic(path, before, sync));
            {
                FailingFileLayer disk;
                disk.bytesLeft = c.bytesLeft;
                disk.failSyncAt = c.failSync;
                disk.failRenameAt = c.failRename;
                disk.openErrno = c.openErrno;
                EXPECT_FALSE(plat::Files::writeAtomic(path, after, sync));
                EXPECT_GT(disk.refused, 0);
                EXPECT_NE(plat::Files::lastError().find(c.reason), std::string::npos) << plat::Files::lastError();
            }
            EXPECT_EQ(plat::Files::readBytes(path), before);
            EXPECT_EQ(namesIn(dir), std::vector<std::string>{"gameState.dat"});
            // The disk back: the next write goes through.
            EXPECT_TRUE(plat::Files::writeAtomic(path, after, sync));
            EXPECT_EQ(plat::Files::readBytes(path), after);
        }
    }
}

namespace {
struct Target { std::string path; std::string what; mode_t type; };

// Neither replaced nor written, of the same kind afterwards.
void expectLeftAlone(const Target& t) {
    SCOPED_TRACE(t.path);
    EXPECT_FALSE(plat::Files::writeAtomic(t.path, std::string("PNG")));
    EXPECT_NE(plat::Files::lastError().find("is " + t.what + ", not a regular file"), std::string::npos) << plat::Files::lastError();
    EXPECT_FALSE(plat::Files::writeAtomic(t.path, std::vector<uint8_t>{1, 2}, plat::Files::Sync::DataBeforeRename));
    EXPECT_FALSE(plat::Files::appendText(t.path, "line\n"));
    struct stat st {};
    ASSERT_EQ(::lstat(t.path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & S_IFMT, t.type);
}
} // namespace

// A device node at a path the game writes is not replaced: as root the
// rename put a PNG over /dev/zero.
TEST(FileFaults, ACharacterDeviceAsTargetIsLeftAlone) {
    std::string dir = freshDir("device");
    std::string dev = dir + "/zero";
    if (::mknod(dev.c_str(), S_IFCHR | 0666, ::makedev(1, 5)) != 0)
        GTEST_SKIP() << "mknod is not permitted here: " << std::strerror(errno);
    expectLeftAlone({dev, "a character device", S_IFCHR});
    EXPECT_EQ(namesIn(dir), std::vector<std::string>{"zero"});
    // Still the device: it reads zeros.
    int fd = ::open(dev.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    char buf[4] = {1, 1, 1, 1};
    EXPECT_EQ(::read(fd, buf, sizeof buf), 4);
    ::close(fd);
    EXPECT_EQ(std::string(buf, 4), std::string(4, '\0'));
}

// Nor a FIFO (with a reader, so an open for writing would succeed), a
// socket or a folder.
TEST(FileFaults, AFifoASocketOrAFolderAsTargetIsLeftAlone) {
    std::string dir = freshDir("targets");
    std::string fifo = dir + "/calendar.dat";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    std::string sock = dir + "/events.jsonl";
    int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", sock.c_str());
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    std::string folder = dir + "/shot.png";
    fs::create_directories(folder);
    for (const Target& t : {Target{fifo, "a FIFO", S_IFIFO}, Target{sock, "a socket", S_IFSOCK}, Target{folder, "a folder", S_IFDIR}})
        expectLeftAlone(t);
    char buf[8];
    EXPECT_LE(::read(reader, buf, sizeof buf), 0) << "the FIFO got bytes";
    ::close(reader);
    ::close(s);
    EXPECT_EQ(namesIn(dir), (std::vector<std::string>{"calendar.dat", "events.jsonl", "shot.png"}));
    EXPECT_TRUE(fs::is_empty(folder));
}

// The settings store's transaction failing at any write or sync: the save
// says so and the previous values are what the file holds.
TEST(FileFaults, ASettingsSaveFailingAtAnyPointKeepsThePreviousValues) {
    std::string dir = freshDir("settings");
    std::string db = dir + "/settings.db";
    auto reset = [&] {
        plat::SqliteSettings s(db);
        s.setInt("gems", 40);
        s.setString("name", "Pat");
        ASSERT_TRUE(s.save());
    };
    auto failedAt = [&](int64_t bytesLeft, int failSync) {
        plat::SqliteSettings s(db);
        EXPECT_EQ(s.getInt("gems"), 40);
        s.setInt("gems", 90);
        s.setString("name", std::string(9000, 'x')); // more than a page
        bool saved;
        std::vector<std::string> lines;
        {
            FailingFileLayer disk;
            disk.bytesLeft = bytesLeft;
            disk.failSyncAt = failSync;
            plat::Log::startCapture();
            saved = s.save();
            lines = plat::Log::stopCapture();
            if (disk.refused == 0) return false; // the whole save fitted
        }
        EXPECT_FALSE(saved);
        EXPECT_EQ(lines.size(), 1u);
        if (!lines.empty()) {
            EXPECT_EQ(lines[0].rfind("Settings save failed: ", 0), 0u) << lines[0];
        }
        return true;
    };
    int cases = 0;
    reset();
    for (int64_t left = 0; failedAt(left, -1); left += 1024, ++cases) {
        plat::SqliteSettings again(db);
        EXPECT_EQ(again.getInt("gems"), 40) << "disk full after " << left << " bytes";
        EXPECT_EQ(again.getString("name"), "Pat");
    }
    reset(); // the last round above saved
    for (int sync = 0; failedAt(-1, sync); ++sync, ++cases) {
        plat::SqliteSettings again(db);
        EXPECT_EQ(again.getInt("gems"), 40) << "sync " << sync << " failed";
    }
    EXPECT_GT(cases, 4);
}

// A FIFO named like the store used to block the start in open(); now the
// store is left alone and the run keeps its settings in memory.
TEST(FileFaults, ASettingsStoreThatIsAFifoDoesNotHangTheStart) {
    std::string dir = freshDir("fifo");
    std::string db = dir + "/settings.db";
    ASSERT_EQ(::mkfifo(db.c_str(), 0600), 0);
    GTEST_FLAG_SET(death_test_style, "threadsafe"); // the closer thread of earlier writes runs
    EXPECT_EXIT(
        {
            ::alarm(20); // a hang ends the child with SIGALRM
            plat::SqliteSettings s(db);
            s.setInt("a", 1);
            std::exit(s.readOnly() && !s.save() && s.getInt("a") == 1 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    struct stat st {};
    ASSERT_EQ(::lstat(db.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_FALSE(fs::exists(db + ".corrupt"));
}

// Set aside: numbered copies, never one over another.
TEST(FileFaults, SetAsideKeepsEveryCopy) {
    std::string dir = freshDir("aside");
    std::string p = dir + "/calendar.dat";
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(plat::Files::writeAtomic(p, "round " + std::to_string(round)));
        EXPECT_EQ(plat::Files::setAside(p), p + ".corrupt" + (round ? "." + std::to_string(round) : ""));
    }
    EXPECT_FALSE(fs::exists(p));
    EXPECT_EQ(plat::Files::readText(p + ".corrupt"), "round 0");
    EXPECT_EQ(plat::Files::readText(p + ".corrupt.2"), "round 2");
    EXPECT_EQ(plat::Files::setAside(p), ""); // nothing to set aside
}
