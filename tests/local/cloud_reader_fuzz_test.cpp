// Fuzz loops over the reader of the cloud database: the rows a damaged or
// hostile file may hold, and the file itself with bytes flipped. Nothing may
// crash; what is accepted must make sense.
#include <cstdint>
#include <fstream>

#include "cloud_fixture.h"
#include "platform/files.h"

using namespace cloudtest;
using plat::local::CloudStore;

namespace {

// A small generator of our own so the loops are the same on every run.
struct Gen {
    // Must not start at zero: the shifts and xors would then give zero for ever.
    uint64_t s;
    // A 64-bit xorshift step that hands out the low 32 bits of the new state.
    uint32_t next() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return static_cast<uint32_t>(s);
    }
    // Gives 0 to n - 1, and 0 for an empty range, which also avoids a division by zero.
    size_t below(size_t n) { return n ? next() % n : 0; }
};

std::string randomSegment(Gen& g) {
    // Mixes plain names with dots, an empty piece, reserved signs, broken UTF-8 and control
    // characters. The NUL needs its explicit length, as a bare literal would end before it.
    static const std::vector<std::string> pieces = {"a", "b", "value", "timestamp", ".", "..", "", "#", "$", "[", "]",
                                                    "\xC3\xA9", "\xFF", "\xC0\xAF", std::string("\0", 1), "\n", " ", "-",
                                                    "0f8fad5b", "u1"};
    std::string s;
    size_t n = g.below(3) + 1;
    for (size_t i = 0; i < n; ++i) s += pieces[g.below(pieces.size())];
    return s;
}

// Seven paths in eight start at the base, so enough of them can be accepted. Up to three segments
// follow, about one separator in ten is doubled, and one path in twelve ends in a slash.
std::string randomPath(Gen& g, const std::string& base) {
    std::string p = g.below(8) ? base : randomSegment(g);
    size_t depth = g.below(4);
    for (size_t i = 0; i < depth; ++i) p += (g.below(10) ? "/" : "//") + randomSegment(g);
    if (!g.below(12)) p += "/";
    return p;
}

// Every value in the snapshot, with its path below the node.
void collect(const plat::DataSnapshot& s, const std::string& at, std::map<std::string, std::string>& out) {
    // The node's own value is stored under the empty path; a grandchild a below k becomes "k/a".
    if (s.hasValue()) out[at] = s.value();
    for (const auto& c : s.children()) collect(c, at.empty() ? c.key() : at + "/" + c.key(), out);
}

} // namespace

TEST(CloudReaderFuzz, RowsOfAnyShapeEitherMakeASnapshotOrAreRefused) {
    const std::string base = "player_progress/u1";
    Gen g{0x9E3779B97F4A7C15ull};
    int accepted = 0;
    for (int round = 0; round < 20000; ++round) {
        std::vector<CloudStore::Row> rows;
        // Between 0 and 5 rows, so the empty list is tried as well.
        size_t n = g.below(6);
        for (size_t i = 0; i < n; ++i) {
            std::string v = g.below(5) ? std::to_string(g.next()) : randomSegment(g);
            rows.push_back({randomPath(g, base), v});
        }
        auto snap = plat::local::snapshotFromRows(base, rows);
        if (!snap) continue;
        ++accepted;
        // What was accepted is exactly the rows, each a sound path under the node.
        EXPECT_EQ(snap->key(), "u1");
        std::map<std::string, std::string> values;
        collect(*snap, "", values);
        // The map merges equal paths, so equal sizes also show that no accepted list held the same
        // path twice.
        ASSERT_EQ(values.size(), rows.size());
        for (const auto& r : rows) {
            ASSERT_TRUE(plat::local::validPath(r.path)) << r.path;
            // The base has 18 characters, so substr(19) skips the slash too:
            // "player_progress/u1/a" becomes "a". This matches the keys that collect makes.
            std::string rel = r.path == base ? "" : r.path.substr(base.size() + 1);
            ASSERT_EQ(values[rel], r.value) << r.path;
        }
    }
    // The loop reaches the accepting side too, not only refusals.
    EXPECT_GT(accepted, 1000);
}

TEST(CloudReaderFuzz, ADamagedFileNeverCrashesTheReader) {
    auto root = fs::temp_directory_path() / ("sol_cloud_fuzz_" + std::to_string(::getpid()));
    fs::remove_all(root);
    std::string good = (root / "good").string();
    const std::string base = "player_progress/u1";
    {
        CloudStore s(good);
        std::string why;
        ASSERT_TRUE(s.open(why)) << why;
        // Values grow from 0 to 59 * 7 = 413 bytes, about 12 KB together, so the damage has
        // several database pages to hit.
        for (int i = 0; i < 60; ++i) ASSERT_TRUE(s.writeValue(base + "/k" + std::to_string(i), std::string(i * 7, 'v')));
        ASSERT_TRUE(s.writeValue("player_gems_timestamp_key2/u1/value", "24"));
        // Moves everything from the write-ahead log into cloud.db; the copies below are made from
        // that file alone.
        ASSERT_TRUE(s.exec("PRAGMA wal_checkpoint(TRUNCATE)"));
    }
    auto bytes = plat::Files::readBytes(good + "/cloud.db");
    ASSERT_TRUE(bytes);
    ASSERT_GT(bytes->size(), 4096u);

    Gen g{12345};
    int readable = 0, refused = 0;
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> b = *bytes;
        // From 1 to 16 changes, each of which flips one bit, writes a random byte or writes 0xFF.
        size_t flips = 1 + g.below(16);
        for (size_t i = 0; i < flips; ++i) {
            size_t at = g.below(b.size());
            switch (g.below(3)) {
            case 0: b[at] ^= static_cast<uint8_t>(1u << g.below(8)); break;
            case 1: b[at] = static_cast<uint8_t>(g.next()); break;
            default: b[at] = 0xFF; break;
            }
        }
        // About one copy in ten is also cut short, possibly down to nothing.
        if (!g.below(10)) b.resize(g.below(b.size()));
        // A folder for each round keeps -wal and -shm files of one damaged copy away from the
        // next.
        std::string dir = (root / ("r" + std::to_string(round))).string();
        fs::create_directories(dir);
        {
            // A scratch file: no need to wait for the disk.
            std::ofstream f(dir + "/cloud.db", std::ios::binary);
            f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
            ASSERT_TRUE(f.good());
        }
        CloudStore s(dir, 50);
        std::string why;
        if (!s.open(why)) {
            ++refused;
        } else {
            s.exec("PRAGMA synchronous=OFF");
            std::vector<CloudStore::Row> rows;
            // Counts as readable only if the rows can be read and also form a snapshot; anything
            // else is a refusal.
            if (s.readTree(base, plat::local::kMaxSnapshotRows, rows) == CloudStore::ReadResult::Ok &&
                plat::local::snapshotFromRows(base, rows))
                ++readable;
            else
                ++refused;
            // The results of these calls do not matter. They take the damaged file through a read
            // of the whole tree, the change list and a write, each of which has to return.
            s.readTree("", 1000, rows);
            s.changesAfter(0, 100);
            s.writeValue(base + "/after", "1");
        }
        // The store still has its file open here; POSIX lets an open file be unlinked.
        fs::remove_all(dir);
    }
    fs::remove_all(root);
    // Each round adds to exactly one counter, so a round that was skipped would show.
    EXPECT_EQ(readable + refused, 300);
    EXPECT_GT(readable, 0); // small damage often leaves the rows readable
}

// The services on a damaged file: requests end, one way or the other.
TEST_F(CloudFixture, RequestsOnADamagedFileAlwaysEnd) {
    startBoth();
    auto me = signUp("fuzz@example.com");
    std::string node = "player_progress/" + me.userId;
    for (int i = 0; i < 30; ++i) write(node + "/k" + std::to_string(i), std::to_string(i));
    // Both services are closed before the checkpoint, so the bytes read afterwards hold all 30
    // values and the account.
    db.reset();
    auth.reset();
    {
        CloudStore s(cloud);
        std::string why;
        ASSERT_TRUE(s.open(why));
        ASSERT_TRUE(s.exec("PRAGMA wal_checkpoint(TRUNCATE)"));
    }
    auto bytes = plat::Files::readBytes(cloud + "/cloud.db");
    ASSERT_TRUE(bytes);
    Gen g{777};
    for (int round = 0; round < 40; ++round) {
        std::vector<uint8_t> b = *bytes;
        for (int i = 0; i < 8; ++i) b[g.below(b.size())] = static_cast<uint8_t>(g.next());
        // The old companions must go before the new file is written, or the log of the last round
        // could be applied to it.
        for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(cloud + "/cloud.db" + suffix);
        ASSERT_TRUE(plat::Files::writeAtomic(cloud + "/cloud.db", b));
        // The sign-in is taken from the data folder, which is not restored between rounds.
        startBoth();
        EventLog log;
        db->subscribeChildren(node, log.handler());
        auto r = db->getValue(node);
        auto w = db->setValue(node + "/x", "1");
        // Uses finish and not read or write, because those expect success; here a fault is as good
        // as a result, as long as the task ends.
        finish(r);
        finish(w);
        engine->steps(3);
        // Closes the database while log still exists, since its handler points into log.
        db.reset();
        auth.reset();
    }
}
