// The saved game read in place must read what the general object-graph
// reader reads, or step aside for it.
#include <gtest/gtest.h>

#include <bit>
#include <limits>
#include <optional>
#include <random>

#include "platform/nrbf/nrbf.h"
#include "platform/nrbf/records.h"
#include "test_util.h"

namespace {

// What the general reader makes of a stream; nothing when it throws.
std::optional<nrbf::SaveRestoreRecord> general(const std::vector<uint8_t>& b) {
    try {
        return nrbf::saveRestoreFromGraph(nrbf::read(b));
    } catch (const nrbf::Error&) {
        return std::nullopt;
    }
}

// Field for field, the times bit for bit (a NaN is read as the same NaN),
// and the list's bookkeeping.
void expectSame(const nrbf::SaveRestoreRecord& a, const nrbf::SaveRestoreRecord& b) {
    EXPECT_EQ(static_cast<const nrbf::SaveRestoreFields&>(a).seed, b.seed);
    EXPECT_EQ(a.inPlayback, b.inPlayback);
    EXPECT_EQ(a.isWeeklyChallenge, b.isWeeklyChallenge);
    EXPECT_EQ(a.weeklyChallengeIndex, b.weeklyChallengeIndex);
    EXPECT_EQ(a.isDailyChallenge, b.isDailyChallenge);
    EXPECT_EQ(a.dailyChallengeVelmark, b.dailyChallengeVelmark);
    EXPECT_EQ(a.dailyChallengeLevel, b.dailyChallengeLevel);
    EXPECT_EQ(a.dailyChallengePosition, b.dailyChallengePosition);
    EXPECT_EQ(a.dailyChallengePositionX, b.dailyChallengePositionX);
    EXPECT_EQ(a.applyTurn, b.applyTurn);
    EXPECT_EQ(a.itemsList.capacity, b.itemsList.capacity);
    EXPECT_EQ(a.itemsList.version, b.itemsList.version);
    ASSERT_EQ(a.items.size(), b.items.size());
    for (size_t i = 0; i < a.items.size(); ++i) {
        SCOPED_TRACE("item " + std::to_string(i));
        EXPECT_EQ(a.items[i].card, b.items[i].card);
        EXPECT_EQ(a.items[i].nCardsTurned, b.items[i].nCardsTurned);
        EXPECT_EQ(a.items[i].pile, b.items[i].pile);
        EXPECT_EQ(a.items[i].score, b.items[i].score);
        EXPECT_EQ(std::bit_cast<uint32_t>(a.items[i].time), std::bit_cast<uint32_t>(b.items[i].time));
    }
}

// The in-place reading of a stream the general reader reads: taken, and equal.
void expectReadInPlace(const std::vector<uint8_t>& b) {
    auto want = general(b);
    ASSERT_TRUE(want.has_value());
    nrbf::SaveRestoreRecord got;
    ASSERT_TRUE(nrbf::readSaveRestoreLayout(b, got));
    expectSame(got, *want);
    expectSame(nrbf::readSaveRestore(b), *want);
}

// A game as a player might leave it: any fields, a list grown by appending
// or read back with its own bookkeeping, times that include the odd NaN.
nrbf::SaveRestoreRecord randomGame(std::mt19937& rng) {
    auto any = [&rng] { return static_cast<int32_t>(rng()); };
    nrbf::SaveRestoreRecord r;
    r.inPlayback = rng() % 2;
    r.isWeeklyChallenge = rng() % 2;
    r.weeklyChallengeIndex = any();
    r.seed = any();
    r.isDailyChallenge = rng() % 2;
    r.dailyChallengeVelmark = any() % 50;
    r.dailyChallengeLevel = any() % 5;
    r.dailyChallengePosition = any();
    r.dailyChallengePositionX = any();
    r.applyTurn = any();
    size_t n = rng() % 4 == 0 ? rng() % 2000 : rng() % 40;
    float t = 0;
    for (size_t i = 0; i < n; ++i) {
        t += static_cast<float>(rng() % 1000) / 100;
        float time = rng() % 97 == 0 ? std::numeric_limits<float>::quiet_NaN() : rng() % 89 == 0 ? -0.0f : t;
        r.items.push_back({static_cast<uint16_t>(rng()), static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()), any(), time});
    }
    switch (rng() % 4) {
    case 0: r.itemsList = {static_cast<int32_t>(n), any() & 0xFFFF}; break;
    case 1: r.itemsList = {static_cast<int32_t>(n + 1), any() & 0xFFFF}; break;
    case 2: r.itemsList = {static_cast<int32_t>(n + 2 + rng() % 600), any() & 0x7FFFFFFF}; break;
    default: r.itemsList = {}; break;
    }
    return r;
}

TEST(SaveRestoreLayoutReader, ReadsTheReferenceStreamsAsTheGeneralReader) {
    int read = 0;
    for (const auto& stem : testutil::fixtureStems()) {
        if (stem.rfind("gamestate", 0) != 0) continue;
        SCOPED_TRACE(stem);
        expectReadInPlace(testutil::readFile(testutil::fixtureDir() + "/" + stem + ".dat"));
        ++read;
    }
    EXPECT_GE(read, 3);
}

TEST(SaveRestoreLayoutReader, ReadsManyGeneratedGamesAsTheGeneralReader) {
    std::mt19937 rng(1500);
    const std::string libraries[] = {nrbf::kLibraryName, "X", std::string(130, 'L'), "Other.Module, Version=1.2.3.4"};
    for (int game = 0; game < 300; ++game) {
        SCOPED_TRACE("game " + std::to_string(game));
        nrbf::SaveRestoreRecord r = randomGame(rng);
        const std::string& library = libraries[rng() % std::size(libraries)];
        expectReadInPlace(nrbf::writeSaveRestore(r, r.itemsList, library));
        if (HasFatalFailure()) return;
    }
}

// Whatever else a file holds, the in-place reader either reads what the
// general reader reads or declines; readSaveRestore() then reads it the
// general way, errors and all.
TEST(SaveRestoreLayoutReader, DeclinesAnyOtherStream) {
    std::mt19937 rng(28);
    std::vector<std::vector<uint8_t>> streams;
    for (const auto& stem : testutil::fixtureStems())
        streams.push_back(testutil::readFile(testutil::fixtureDir() + "/" + stem + ".dat"));
    for (int i = 0; i < 4; ++i) {
        nrbf::SaveRestoreRecord r = randomGame(rng);
        r.items.resize(std::min<size_t>(r.items.size(), 12));
        r.itemsList = {};
        streams.push_back(nrbf::writeSaveRestore(r));
    }
    int declined = 0, agreed = 0;
    auto check = [&](const std::vector<uint8_t>& b) {
        auto want = general(b);
        nrbf::SaveRestoreRecord got;
        if (!nrbf::readSaveRestoreLayout(b, got)) {
            ++declined;
            if (want) expectSame(nrbf::readSaveRestore(b), *want);
            else EXPECT_THROW(nrbf::readSaveRestore(b), nrbf::Error);
            return;
        }
        ++agreed;
        ASSERT_TRUE(want.has_value());
        expectSame(got, *want);
    };
    for (const auto& full : streams) {
        // Truncations (every one through the header and the first items, then
        // a spread of them) and an extra byte at the end.
        for (size_t n = 0; n < full.size(); n += n < 400 ? 1 : 29)
            check(std::vector<uint8_t>(full.begin(), full.begin() + static_cast<long>(n)));
        auto longer = full;
        longer.push_back(0);
        check(longer);
        // Flips anywhere: in values (read alike) or in structure (declined).
        for (int round = 0; round < 250; ++round) {
            auto b = full;
            int flips = 1 + static_cast<int>(rng() % 3);
            for (int i = 0; i < flips; ++i) {
                size_t at = rng() % b.size();
                if (rng() % 2) b[at] ^= static_cast<uint8_t>(1u << (rng() % 8));
                else b[at] = static_cast<uint8_t>(rng());
            }
            check(b);
            if (HasFatalFailure()) return;
        }
    }
    EXPECT_GT(declined, 0);
    EXPECT_GT(agreed, 0);
}

} // namespace
