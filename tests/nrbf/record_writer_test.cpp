/*
 * Checks the direct saved-game writer against the general graph writer, which serves as the
 * reference. withItems() builds records of a chosen size, the first test compares the bytes of
 * both writers over many records and library names, and the second checks that bad input raises
 * nrbf::Error.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/nrbf/nrbf.h"
#include "platform/nrbf/records.h"

namespace {

// Varies each item by its index so that swapped or shifted fields change the bytes. The fourth
// field is negative for the first 20 items, and 1499 * 37 = 55463 still fits in 16 bits.
nrbf::SaveRestoreRecord withItems(size_t n) {
    nrbf::SaveRestoreRecord r;
    r.seed = -7;
    r.isDailyChallenge = true;
    r.dailyChallengeVelmark = 49;
    r.dailyChallengePosition = 12100540;
    r.applyTurn = static_cast<int32_t>(n);
    for (size_t i = 0; i < n; ++i)
        r.items.push_back({static_cast<uint16_t>(i * 37), static_cast<uint8_t>(i % 4 == 0 ? 255 : i % 3),
                           static_cast<uint8_t>(i % 12), static_cast<int32_t>(i * 5 - 100), 0.75f * static_cast<float>(i)});
    return r;
}

} // namespace

// The saved game is written straight from its fields; the stream must be the
// one the general object-graph writer makes, byte for byte.
TEST(SaveRestoreWriter, WritesWhatTheGeneralWriterWrites) {
    struct Case { const char* name; nrbf::SaveRestoreRecord record; std::string library; };
    std::vector<Case> cases;
    for (size_t n : {0, 1, 3, 4, 5, 8, 9, 255, 1500}) cases.push_back({"items", withItems(n), nrbf::kLibraryName});
    {
        auto r = withItems(2);
        r.inPlayback = r.isWeeklyChallenge = true;
        r.weeklyChallengeIndex = std::numeric_limits<int32_t>::min();
        r.dailyChallengePositionX = std::numeric_limits<int32_t>::max();
        r.items[0].time = -0.0f;
        // NaN is no problem for the comparison below, which looks at bytes and not at floats; it
        // also tells -0.0 from 0.0.
        r.items[1].time = std::numeric_limits<float>::quiet_NaN();
        cases.push_back({"edge values", r, nrbf::kLibraryName});
    }
    {
        auto r = withItems(5);
        r.itemsList = {5, 77}; // capacity as read back, no empty slot
        cases.push_back({"full list", r, nrbf::kLibraryName});
        r.itemsList = {6, 1}; // one empty slot
        cases.push_back({"one empty slot", r, nrbf::kLibraryName});
        // Capacity 305 with 5 items leaves 300 empty slots, more than a one-byte count can
        // express.
        r.itemsList = {5 + 300, 2}; // a long run of empty slots
        cases.push_back({"long empty run", r, nrbf::kLibraryName});
    }
    cases.push_back({"short library name", withItems(3), "X"});
    // 200 characters exceed 127, so the length prefix of the string takes two bytes instead of
    // one.
    cases.push_back({"long library name", withItems(3), std::string(200, 'L')});
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.record.items.size()));
        std::vector<uint8_t> general = nrbf::write(nrbf::saveRestoreGraph(c.record, c.library));
        EXPECT_EQ(nrbf::writeSaveRestore(c.record, c.library), general);
        // Passing the record's own list state explicitly must make no difference.
        EXPECT_EQ(nrbf::writeSaveRestore(c.record, c.record.itemsList, c.library), general);
    }
}

TEST(SaveRestoreWriter, RejectsWhatTheGeneralWriterRejects) {
    auto r = withItems(5);
    // A capacity of 4 cannot hold 5 items, and both writers have to refuse it.
    r.itemsList = {4, -1};
    EXPECT_THROW(nrbf::writeSaveRestore(r), nrbf::Error);
    EXPECT_THROW(nrbf::write(nrbf::saveRestoreGraph(r)), nrbf::Error);
    EXPECT_THROW(nrbf::writeSaveRestore(withItems(1), ""), nrbf::Error);
}
