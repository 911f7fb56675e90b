/*
 * Checks the reader and both writers against stored streams, each a .dat file paired with a .json
 * file that holds the expected content. Every parameterised test runs once per stem: one walks the
 * parsed graph beside the reference, one compares the JSON dump, and two write the stream again
 * and require identical bytes, from the generic graph and from the typed record. The plain tests
 * then pin single field values and show that records survive a round trip under another library
 * name.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cstring>

#include "platform/nrbf/json.h"
#include "platform/nrbf/nrbf.h"
#include "platform/nrbf/records.h"
#include "test_util.h"

using testutil::Json;

namespace {

// Gives an integer as decimal text. to_chars prints uint8_t as a number where a stream would print
// a character, and it adds no terminator, so the length comes from r.ptr. A 64-bit value needs at
// most 20 characters.
template <class I> std::string text(I v) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// Matches on the front of the name only, because the element type follows in the full name of a
// generic list.
bool isList(const nrbf::Object& o) { return o.className().rfind("System.Collections.Generic.List`1", 0) == 0; }

// Compares a value of the graph with the reference reading, field by field,
// without going through our own JSON writer.
void expectMatches(const nrbf::Value& v, const Json& j, const std::string& path) {
    SCOPED_TRACE(path);
    if (j.is_null()) {
        EXPECT_TRUE(v.isNull()) << v.describe();
    } else if (j.is_boolean()) {
        // A failed ASSERT leaves just this call, so the caller goes on with the next element or
        // member.
        ASSERT_TRUE(v.is<bool>()) << v.describe();
        EXPECT_EQ(v.as<bool>(), j.get<bool>());
    } else if (j.is_string()) {
        ASSERT_TRUE(v.string()) << v.describe();
        EXPECT_EQ(*v.string(), j.get<std::string>());
    } else if (j.is_number()) {
        using P = nrbf::PrimitiveType;
        std::string t = j.dump(); // integers keep their exact text
        switch (v.primitiveType()) {
        case P::Byte: EXPECT_EQ(text(v.as<uint8_t>()), t); return;
        case P::SByte: EXPECT_EQ(text(v.as<int8_t>()), t); return;
        case P::Int16: EXPECT_EQ(text(v.as<int16_t>()), t); return;
        case P::UInt16: EXPECT_EQ(text(v.as<uint16_t>()), t); return;
        case P::Int32: EXPECT_EQ(text(v.as<int32_t>()), t); return;
        case P::UInt32: EXPECT_EQ(text(v.as<uint32_t>()), t); return;
        case P::Int64: EXPECT_EQ(text(v.as<int64_t>()), t); return;
        case P::UInt64: EXPECT_EQ(text(v.as<uint64_t>()), t); return;
        case P::Single: {
            // The reference number is narrowed to float before comparing, and memcmp then compares
            // the bits, which tells 0.0 from -0.0.
            float want = static_cast<float>(j.get<double>());
            float got = v.as<float>();
            EXPECT_EQ(0, std::memcmp(&want, &got, sizeof got)) << got << " vs " << t;
            return;
        }
        case P::Double: EXPECT_EQ(v.as<double>(), j.get<double>()); return;
        default: FAIL() << "number where the graph has " << v.describe();
        }
    } else if (j.is_array()) {
        const nrbf::Object* o = v.object();
        const nrbf::Array* a = v.array();
        size_t n = 0;
        // A JSON array stands for either a list object, whose elements sit in _items with _size of
        // them in use, or a bare array, used in full.
        if (o) {
            ASSERT_TRUE(isList(*o)) << o->className();
            a = o->at("_items").array();
            ASSERT_NE(a, nullptr);
            int32_t size = o->at("_size").as<int32_t>();
            // A negative size turns into a huge size_t here and fails too.
            ASSERT_LE(static_cast<size_t>(size), a->elements.size());
            n = static_cast<size_t>(size);
            // Slots past the size are empty.
            for (size_t i = n; i < a->elements.size(); ++i) {
                const nrbf::Value& e = a->elements[i];
                // Unused slots of a uint64 list hold 0 and not null: 100 flags in a capacity of
                // 128 leave 28 zeros.
                if (e.is<uint64_t>()) EXPECT_EQ(e.as<uint64_t>(), 0u) << "slot " << i;
                else EXPECT_TRUE(e.isNull()) << "slot " << i;
            }
        } else {
            ASSERT_NE(a, nullptr) << "array where the graph has " << v.describe();
            n = a->elements.size();
        }
        ASSERT_EQ(n, j.size());
        for (size_t i = 0; i < n; ++i) expectMatches(a->elements[i], j[i], path + "[" + std::to_string(i) + "]");
    } else if (j.is_object()) {
        const nrbf::Object* o = v.object();
        ASSERT_NE(o, nullptr) << v.describe();
        // The reference names the class of the root only.
        auto type = j.find("type");
        if (path == "$") {
            ASSERT_NE(type, j.end());
        }
        if (type != j.end()) {
            EXPECT_EQ(o->className(), type->get<std::string>());
        }
        // The type key has no member behind it, so an object of three members needs four keys.
        // Equal counts plus a successful lookup of each key below mean that neither side has an
        // extra member.
        EXPECT_EQ(o->size() + (type != j.end() ? 1 : 0), j.size()) << "member count";
        for (auto& [k, jv] : j.items()) {
            if (k == "type") continue;
            const nrbf::Value* m = o->find(k);
            ASSERT_NE(m, nullptr) << "no member " << k;
            expectMatches(*m, jv, path + "." + k);
        }
    }
}

class Fixture : public ::testing::TestWithParam<std::string> {
protected:
    std::vector<uint8_t> bytes() const { return testutil::readFile(testutil::fixtureDir() + "/" + GetParam() + ".dat"); }
    Json reference() const { return Json::parse(testutil::readText(testutil::fixtureDir() + "/" + GetParam() + ".json")); }
};

TEST_P(Fixture, ReadsToTheReferenceGraph) {
    auto b = bytes();
    ASSERT_FALSE(b.empty());
    nrbf::Graph g = nrbf::read(b);
    expectMatches(g.root, reference(), "$");
}

TEST_P(Fixture, JsonDumpEqualsTheReference) {
    nrbf::Graph g = nrbf::read(bytes());
    std::string where;
    EXPECT_TRUE(testutil::sameJson(Json::parse(nrbf::toJson(g.root)), reference(), &where)) << where;
}

// The stream re-emitted from the graph is byte for byte the reference one:
// same record kinds, ids, metadata sharing and null runs.
TEST_P(Fixture, GenericWriterReproducesTheStream) {
    auto b = bytes();
    nrbf::Graph g = nrbf::read(b);
    EXPECT_EQ(nrbf::write(g), b);
}

TEST_P(Fixture, RecordWriterReproducesTheStream) {
    auto b = bytes();
    nrbf::Graph g = nrbf::read(b);
    std::string lib = g.root.object()->libraryName();
    // The streams define their library under id 2, and the root class must belong to it.
    EXPECT_EQ(lib, g.libraries.at(2));
    // The stem decides which typed record the stream is read as, so a new calendar fixture needs a
    // name that starts with calendar.
    if (GetParam().rfind("calendar", 0) == 0) {
        auto r = nrbf::readCalendarData(b);
        EXPECT_EQ(nrbf::writeCalendarData(r, lib), b);
    } else {
        auto r = nrbf::readSaveRestore(b);
        EXPECT_EQ(nrbf::writeSaveRestore(r, lib), b);
    }
}

INSTANTIATE_TEST_SUITE_P(Nrbf, Fixture, ::testing::ValuesIn(testutil::fixtureStems()));

TEST(FixtureRecords, FieldsOfTheSavedGameAndTheProgressRecord) {
    auto level = nrbf::readSaveRestore(testutil::readFile(testutil::fixtureDir() + "/gamestate_level.dat"));
    EXPECT_EQ(level.seed, 123456);
    EXPECT_TRUE(level.isDailyChallenge);
    EXPECT_EQ(level.dailyChallengeVelmark, 2);
    EXPECT_EQ(level.dailyChallengeLevel, 4);
    EXPECT_EQ(level.dailyChallengePosition, 12100540);
    EXPECT_EQ(level.dailyChallengePositionX, 5400000);
    ASSERT_EQ(level.items.size(), 5u);
    EXPECT_EQ(level.items[0], (nrbf::SaveRestoreItemRecord{81, 0, 1, 10, 3.5f}));
    EXPECT_EQ(level.items[3], (nrbf::SaveRestoreItemRecord{0, 255, 255, 15, 9.75f}));
    EXPECT_EQ(level.items[4], (nrbf::SaveRestoreItemRecord{0x8000, 255, 255, 15, 11.0f}));
    // Capacity and version are separate from the element count: 5 items sit in 8 slots here, and
    // the 100 flags below come with capacity 128 and version 105. The version does not follow the
    // count, so a record must carry it for its stream to be written back unchanged.
    EXPECT_EQ(level.itemsList.capacity, 8);
    EXPECT_EQ(level.itemsList.version, 5);

    auto weekly = nrbf::readSaveRestore(testutil::readFile(testutil::fixtureDir() + "/gamestate_weekly_empty.dat"));
    EXPECT_TRUE(weekly.isWeeklyChallenge);
    EXPECT_EQ(weekly.weeklyChallengeIndex, 5);
    EXPECT_EQ(weekly.seed, -42);
    EXPECT_TRUE(weekly.items.empty());

    auto cal = nrbf::readCalendarData(testutil::readFile(testutil::fixtureDir() + "/calendar_100.dat"));
    ASSERT_EQ(cal.flags.size(), 100u);
    EXPECT_EQ(cal.flags[0], 5u);
    EXPECT_EQ(cal.flags[6], 9223372036854775807u);
    EXPECT_EQ(cal.flags[99], 18446744073709551615u);
    EXPECT_EQ(cal.flagsList.capacity, 128);
    EXPECT_EQ(cal.flagsList.version, 105);
}

} // namespace

namespace {

// Nothing in the record readers depends on the library record's name.
TEST(FixtureRecords, ReadWhateverTheLibraryIsCalled) {
    for (const auto& stem : testutil::fixtureStems()) {
        SCOPED_TRACE(stem);
        auto b = testutil::readFile(testutil::fixtureDir() + "/" + stem + ".dat");
        for (const std::string lib : {"X", "Some.Other.Module, Version=9.9.9.9, Culture=neutral, PublicKeyToken=null"}) {
            if (stem.rfind("calendar", 0) == 0) {
                auto r = nrbf::readCalendarData(b);
                // The library name goes only into the stream, so the record read back must equal
                // the first one whichever name was written.
                auto again = nrbf::readCalendarData(nrbf::writeCalendarData(r, lib));
                EXPECT_EQ(again, r);
                EXPECT_EQ(nrbf::read(nrbf::writeCalendarData(r, lib)).root.object()->libraryName(), lib);
            } else {
                auto r = nrbf::readSaveRestore(b);
                EXPECT_EQ(nrbf::readSaveRestore(nrbf::writeSaveRestore(r, lib)), r);
            }
        }
    }
}

} // namespace
