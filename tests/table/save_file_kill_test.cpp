// The saved game is replaced after every action; a process killed at any
// moment of it leaves the previous or the next complete file.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/files.h"
#include "platform/nrbf/records.h"
#include "table_fixture.h"

namespace {

class SaveFileKillTest : public TableTest {};

} // namespace

TEST_F(SaveFileKillTest, KilledWriterLeavesAWholeFile) {
    start();
    ASSERT_TRUE(gs->saveRestore);
    std::string path = SaveRestore::filePath();
    ASSERT_FALSE(path.empty());
    SaveRestore& record = *gs->saveRestore;
    record.items.clear();
    ASSERT_TRUE(record.save());

    size_t lastSeen = 0;
    for (int round = 0; round < 24; ++round) {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Grows the record by one item per save, saying so after each.
            ::close(ready[0]);
            for (;;) {
                record.items.push_back({static_cast<uint16_t>(record.items.size() & 0x7F), 1, 11,
                                        static_cast<int32_t>(record.items.size()), 0.5f});
                if (!record.save()) ::_exit(3);
                char b = 1;
                if (::write(ready[1], &b, 1) != 1) ::_exit(4);
            }
        }
        ::close(ready[1]);
        // Killed after a few saves, while it is somewhere in the next one.
        char b;
        for (int k = 0; k < 1 + round % 5; ++k) ASSERT_EQ(::read(ready[0], &b, 1), 1);
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ::close(ready[0]);
        ASSERT_TRUE(WIFSIGNALED(status)) << "writer stopped by itself: " << status;

        auto bytes = plat::Files::readBytes(path);
        ASSERT_TRUE(bytes);
        nrbf::SaveRestoreRecord back;
        ASSERT_NO_THROW(back = nrbf::readSaveRestore(*bytes)) << "round " << round;
        // Whole and in order, with at least the saves it reported (it may
        // have gone on past them before the signal landed).
        ASSERT_GE(back.items.size(), record.items.size() + 1 + round % 5);
        for (size_t i = 0; i < back.items.size(); ++i) ASSERT_EQ(back.items[i].score, static_cast<int32_t>(i));
        EXPECT_GE(back.items.size(), lastSeen);
        lastSeen = back.items.size();
        // The next round grows what this one left.
        record.items = back.items;
    }
}
