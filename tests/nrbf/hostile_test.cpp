/*
 * Feeds the reader damaged, malformed and oversized input and requires an orderly refusal: an
 * error text from tryRead or an Error from read. Damage comes from cutting and altering the stored
 * fixtures, from hand-built streams that break a rule of the format, and from well-formed streams
 * that claim too much depth or memory. Altered streams that are still accepted go on through the
 * JSON view, the record readers and a rewrite. The last test works one layer up, with graphs that
 * can be written but that the typed record readers must turn down.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <random>

#include "platform/nrbf/json.h"
#include "platform/nrbf/nrbf.h"
#include "platform/nrbf/records.h"
#include "test_util.h"

using namespace nrbf;
using testutil::Bytes;

namespace {

const std::string kLib = "L";

std::vector<std::vector<uint8_t>> fixtures() {
    std::vector<std::vector<uint8_t>> out;
    for (const auto& stem : testutil::fixtureStems())
        out.push_back(testutil::readFile(testutil::fixtureDir() + "/" + stem + ".dat"));
    return out;
}

// What a successful read must also survive: the JSON view, the record
// readers and a rewrite that reads back equal.
void exercise(const Graph& g) {
    // An Error is an allowed answer from each of these three views, as an accepted graph need not
    // be a saved game or a calendar. Any other exception escapes and fails the test.
    try {
        (void)toJson(g.root);
    } catch (const Error&) {
    }
    try {
        (void)saveRestoreFromGraph(g);
    } catch (const Error&) {
    }
    try {
        (void)calendarDataFromGraph(g);
    } catch (const Error&) {
    }
    // No try block here: a graph that was read must be writable, and the result readable again.
    Graph back = read(write(g));
    EXPECT_TRUE(equal(g.root, back.root));
}

TEST(NrbfHostile, EveryTruncationOfEveryReferenceStreamIsRejected) {
    for (const auto& full : fixtures()) {
        // Stops one byte short of the full size, so the longest prefix lacks just the final byte
        // and must still fail.
        for (size_t n = 0; n < full.size(); ++n) {
            std::span<const uint8_t> part(full.data(), n);
            ReadResult r = tryRead(part);
            ASSERT_FALSE(r) << "prefix of " << n << " bytes of " << full.size() << " read";
            EXPECT_FALSE(r.error.empty());
        }
        EXPECT_TRUE(tryRead(full));
    }
}

TEST(NrbfHostile, RandomByteFlipsNeverCrash) {
    std::mt19937 rng(20240611);
    int accepted = 0, rejected = 0;
    for (const auto& full : fixtures()) {
        for (int round = 0; round < 1500; ++round) {
            auto b = full;
            // One to four changes, about half of them a single flipped bit and half a whole random
            // byte. Two can hit the same place and a random byte can equal the old one, so a copy
            // may even stay as it was.
            int flips = 1 + static_cast<int>(rng() % 4);
            for (int i = 0; i < flips; ++i) {
                size_t at = rng() % b.size();
                if (rng() % 2) b[at] ^= static_cast<uint8_t>(1u << (rng() % 8));
                else b[at] = static_cast<uint8_t>(rng());
            }
            ReadResult r = tryRead(b);
            if (r) {
                ++accepted;
                exercise(*r.graph);
            } else {
                ++rejected;
                EXPECT_FALSE(r.error.empty());
            }
        }
    }
    // Both outcomes occur: flips inside values are harmless, flips in
    // structure are caught.
    EXPECT_GT(accepted, 0);
    EXPECT_GT(rejected, 0);
}

struct Bad {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* error; // fragment of the expected message
};

// Builds the table of malformed streams with the chained Bytes helper. The expected fragment
// matters as much as the refusal: it shows that the intended check fired and not an earlier one.
std::vector<Bad> badStreams() {
    std::vector<Bad> v;
    auto add = [&](const char* name, Bytes b, const char* error) { v.push_back({name, std::move(b.b), error}); };

    add("empty", Bytes{}, "truncated");
    add("no header", Bytes{}.u8(11), "not a serialization stream");
    // Written out by hand because it must differ from what header() gives: root 1, header id -1,
    // then major version 2 and minor 0.
    add("version 2.0", Bytes{}.u8(0).i32(1).i32(-1).i32(2).i32(0).end(), "version");
    add("no MessageEnd", Bytes{}.header().u8(6).i32(1).str("x"), "truncated");
    add("unknown record type", Bytes{}.header().u8(0x63), "unexpected record type 99");
    add("record 18", Bytes{}.header().u8(18), "unexpected record type 18");
    add("method call", Bytes{}.header().u8(21), "unsupported record MethodCall");
    add("second header", Bytes{}.header().header(), "unexpected record type 0");
    add("reference at top level", Bytes{}.header().u8(9).i32(1).end(), "unexpected record type 9");
    add("root missing", Bytes{}.header(7).u8(6).i32(1).str("x").end(), "root object 7 not found");
    // String lengths hold seven bits per byte, low bits first. These five bytes give 2^31 - 1, the
    // largest legal length, so the length itself passes and the missing text is what fails.
    add("string length past the end", Bytes{}.header().u8(6).i32(1).raw({0xFF, 0xFF, 0xFF, 0xFF, 0x07}).end(),
        "truncated");
    // The fifth byte still has its continuation bit set, which asks for a sixth.
    add("string length of six bytes", Bytes{}.header().u8(6).i32(1).raw({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}),
        "bad string length");
    // With 0x0F as the last byte the value is 2^32 - 1, beyond a positive int32.
    add("string length over 2^31", Bytes{}.header().u8(6).i32(1).raw({0xFF, 0xFF, 0xFF, 0xFF, 0x0F}),
        "bad string length");
    add("member count past the end", Bytes{}.header().library(2, kLib).u8(5).i32(1).str("C").i32(0x7FFFFFFF),
        "truncated");
    add("negative member count", Bytes{}.header().library(2, kLib).u8(5).i32(1).str("C").i32(-1),
        "negative member count");
    add("primitive array longer than the stream", Bytes{}.header().u8(15).i32(1).i32(0x7FFFFFFF).u8(16).end(),
        "array longer than the stream");
    // A null run stands for any number of elements in five bytes, so the stream's length cannot
    // limit this array; the cap on values has to.
    add("object array larger than the value cap", Bytes{}.header().u8(16).i32(1).i32(0x7FFFFFFF).u8(14).i32(0x7FFFFFFF).end(),
        "too many values");
    // Three lengths of 2^31 - 1 multiply to about 2^93. A 64-bit product would wrap, so the excess
    // has to be caught before that happens.
    add("rectangular array whose size overflows",
        Bytes{}.header().u8(7).i32(1).u8(2).i32(3).i32(0x7FFFFFFF).i32(0x7FFFFFFF).i32(0x7FFFFFFF).u8(2).end(),
        "too many values");
    add("negative array length", Bytes{}.header().u8(16).i32(1).i32(-1).end(), "negative array length");
    add("rank 0", Bytes{}.header().u8(7).i32(1).u8(2).i32(0).u8(2).end(), "bad array rank");
    add("rank 33", Bytes{}.header().u8(7).i32(1).u8(2).i32(33).end(), "bad array rank");
    add("single array of rank 2", Bytes{}.header().u8(7).i32(1).u8(0).i32(2).i32(1).i32(1).u8(2).end(),
        "one-dimensional");
    add("bad array type", Bytes{}.header().u8(7).i32(1).u8(6).i32(1).i32(0).u8(2).end(), "bad array type");
    add("bad binary type", Bytes{}.header().u8(7).i32(1).u8(0).i32(1).i32(0).u8(8).end(), "bad binary type");
    add("bad member binary type",
        Bytes{}.header().library(2, kLib).u8(5).i32(1).str("C").i32(1).str("m").u8(9),
        "bad binary type 9");
    add("primitive array of String", Bytes{}.header().u8(15).i32(1).i32(1).u8(18).end(), "bad primitive type 18");
    add("primitive array of Null", Bytes{}.header().u8(15).i32(1).i32(1).u8(17).end(), "bad primitive type 17");
    add("MemberPrimitiveTyped of type 4",
        Bytes{}.header().u8(16).i32(1).i32(1).u8(8).u8(4).end(), "bad primitive type 4");
    add("bad UTF-8 Char", Bytes{}.header().u8(15).i32(1).i32(1).u8(3).raw({0xC3, 0x41}).end(), "bad UTF-8");
    add("lone UTF-8 continuation Char", Bytes{}.header().u8(15).i32(1).i32(1).u8(3).raw({0x80}).end(), "bad UTF-8");
    // A member slot takes one value, so a run of three nulls has no place to go.
    add("null run outside an array",
        Bytes{}.header().library(2, kLib).u8(5).i32(1).str("C").i32(1).str("m").u8(2).i32(2).u8(13).u8(3).end(),
        "outside an array");
    add("null run past the array end", Bytes{}.header().u8(16).i32(1).i32(2).u8(13).u8(3).end(), "overruns");
    add("empty null run", Bytes{}.header().u8(16).i32(1).i32(2).u8(13).u8(0).end(), "empty null run");
    add("negative null run", Bytes{}.header().u8(16).i32(1).i32(2).u8(14).i32(-4).end(), "negative null count");
    add("duplicate object id", Bytes{}.header().u8(6).i32(1).str("a").u8(6).i32(1).str("b").end(),
        "duplicate object id 1");
    add("duplicate library id", Bytes{}.header().library(2, "a").library(2, "b").end(), "duplicate library id 2");
    // References may point forward, as in the chain test below, so an unknown id can be judged
    // only at the end of the stream.
    add("reference to nothing", Bytes{}.header().u8(16).i32(1).i32(1).u8(9).i32(42).end(),
        "reference to unknown object 42");
    add("ClassWithId before any metadata", Bytes{}.header().u8(1).i32(1).i32(5).end(), "unknown metadata 5");
    add("ClassWithId referring to itself", Bytes{}.header().u8(1).i32(1).i32(1).end(), "unknown metadata 1");
    add("class of an unknown library", Bytes{}.header().intClass(1, "C", {{"x", 1}}, 9).end(), "unknown library id 9");
    add("member class type of an unknown library",
        Bytes{}.header().library(2, kLib).u8(5).i32(1).str("C").i32(1).str("m").u8(4).str("D").i32(8).i32(2).u8(10).end(),
        "unknown library id 8");
    add("class-typed array of an unknown library",
        Bytes{}.header().u8(7).i32(1).u8(0).i32(1).i32(0).u8(4).str("D").i32(8).end(), "unknown library id 8");
    return v;
}

TEST(NrbfHostile, MalformedStreamsAreRejectedWithAReason) {
    for (const Bad& b : badStreams()) {
        SCOPED_TRACE(b.name);
        ReadResult r = tryRead(b.bytes);
        ASSERT_FALSE(r);
        EXPECT_NE(r.error.find(b.error), std::string::npos) << r.error;
        EXPECT_THROW(read(b.bytes), Error);
    }
}

// Nested inline records, far deeper than any real stream, fail fast and
// without exhausting the stack.
TEST(NrbfHostile, DeepNestingIsCapped) {
    Bytes s;
    s.header().library(2, kLib);
    const int depth = 100000;
    // Each object holds the next one inline as its single member, with a fresh id, so depth is the
    // one thing wrong with this stream.
    for (int i = 0; i < depth; ++i) s.u8(5).i32(i + 1).str("N").i32(1).str("n").raw({2}).i32(2);
    s.u8(10).end();
    ReadResult r = tryRead(s.b);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error.find("nested too deeply"), std::string::npos) << r.error;

    // Nested arrays the same.
    Bytes a;
    a.header();
    for (int i = 0; i < depth; ++i) a.u8(16).i32(i + 1).i32(1);
    a.u8(10).end();
    r = tryRead(a.b);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error.find("nested too deeply"), std::string::npos) << r.error;
}

// A long chain built from references (not nesting) reads, and the tools
// that walk it either cope or refuse cleanly.
TEST(NrbfHostile, LongReferenceChainsAndCycles) {
    Bytes s;
    s.header().library(2, kLib);
    const int n = 20000;
    // The first record carries the class layout and points at object 2. The others are ClassWithId
    // records that borrow the layout from object 1, so the links are references and reading them
    // needs no nesting.
    s.u8(5).i32(1).str("N").i32(1).str("next").raw({4}).str("N").i32(2).i32(2).u8(9).i32(2);
    for (int i = 2; i <= n; ++i) s.u8(1).i32(i).i32(1).u8(9).i32(i == n ? 1 : i + 1); // last closes the cycle
    s.end();
    Graph g = read(s.b);
    EXPECT_EQ(g.objects().size(), static_cast<size_t>(n));
    // The chain is a ring, so both the writer and equal have to stop at objects they have already
    // met.
    EXPECT_TRUE(equal(g.root, read(write(g)).root));
    EXPECT_THROW(toJson(g.root), Error); // deeper than the dump allows
    std::string small = toJson(read(Bytes{}
                                        .header()
                                        .library(2, kLib)
                                        .u8(5).i32(1).str("N").i32(1).str("next").raw({4}).str("N").i32(2).i32(2)
                                        .u8(9).i32(1)
                                        .end()
                                        .b)
                                   .root);
    EXPECT_EQ(small, "{\"type\":\"N\",\"next\":{\"$ref\":1}}");
}

// Many small records that each claim the largest null run allowed must not
// add up to unbounded memory: the value cap covers the whole stream.
TEST(NrbfHostile, ValueCapCoversTheWholeStream) {
    Bytes s;
    s.header();
    size_t per = size_t(1) << 20;
    // 64 runs of 2^20 nulls claim 2^26 values, about 67 million, from 14 bytes each. No single
    // array is over the limit; only the running total is.
    for (int i = 0; i < 64; ++i) s.u8(16).i32(i + 1).i32(static_cast<int32_t>(per)).u8(14).i32(static_cast<int32_t>(per));
    s.end();
    ReadResult r = tryRead(s.b);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error.find("too many values"), std::string::npos) << r.error;
}

// References copy strings; many references to one long string are capped.
TEST(NrbfHostile, ReferencesToALongStringAreCapped) {
    const int32_t refs = 200000;
    Bytes s;
    s.header().u8(6).i32(2).str(std::string(1 << 16, 'x'));
    s.u8(16).i32(1).i32(refs);
    // 200000 references of five bytes make a stream of about 1 MB, while copying 65536 characters
    // for each would take about 13 GB.
    for (int32_t i = 0; i < refs; ++i) s.u8(9).i32(2);
    s.end();
    ReadResult r = tryRead(s.b);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error.find("too many values"), std::string::npos) << r.error;
    // A few references are fine.
    Bytes few;
    few.header().u8(6).i32(2).str(std::string(1 << 16, 'x')).u8(16).i32(1).i32(3);
    for (int i = 0; i < 3; ++i) few.u8(9).i32(2);
    few.end();
    EXPECT_TRUE(tryRead(few.b));
}

TEST(NrbfHostile, RecordReadersRejectForeignGraphs) {
    auto cal = writeCalendarData({{1, 2, 3}, {}});
    auto game = writeSaveRestore({});
    EXPECT_THROW(readSaveRestore(cal), Error);
    EXPECT_THROW(readCalendarData(game), Error);

    struct Case {
        const char* name;
        // Damages a valid graph in place; calendar tells which kind of graph to build and which
        // reader must refuse it.
        std::function<void(Graph&)> spoil;
        bool calendar;
    };
    std::vector<Case> cases = {
        {"seed of another type", [](Graph& g) {
             Object& o = *g.root.object();
             // The declared type and the value change together, so the stream is still consistent
             // and it falls to the record reader to object.
             o.layout->memberTypes[3] = MemberType::primitiveOf(PrimitiveType::Int64);
             o.values[3] = int64_t(1);
         }, false},
        {"member missing", [](Graph& g) {
             Object& o = *g.root.object();
             o.layout->memberNames[10] = "applyTurnX";
         }, false},
        {"item list size beyond its array", [](Graph& g) {
             Object& list = *g.root.object()->find("items")->object();
             *list.find("_size") = int32_t(99);
         }, false},
        {"null item inside the size", [](Graph& g) {
             Object& list = *g.root.object()->find("items")->object();
             list.find("_items")->array()->elements[0] = Value();
         }, false},
        {"item of another class", [](Graph& g) {
             Object& list = *g.root.object()->find("items")->object();
             Object* item = list.find("_items")->array()->elements[0].object();
             // The layout is copied before it is renamed, since objects of one class may share it
             // and only this item should change class.
             item->layout = std::make_shared<ClassLayout>(*item->layout);
             item->layout->className = "Other";
         }, false},
        {"flags not a list", [](Graph& g) { *g.root.object()->find("flags") = "text"; }, true},
        {"flags of Int64", [](Graph& g) {
             Object& list = *g.root.object()->find("flags")->object();
             Array& a = *list.find("_items")->array();
             a.elementType = MemberType::primitiveOf(PrimitiveType::Int64);
             for (auto& e : a.elements) e = int64_t(0);
         }, true},
        {"negative size", [](Graph& g) {
             Object& list = *g.root.object()->find("flags")->object();
             *list.find("_size") = int32_t(-1);
         }, true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        SaveRestoreRecord sr;
        sr.items.resize(2);
        Graph g = c.calendar ? calendarDataGraph({{1, 2}, {}}) : saveRestoreGraph(sr);
        c.spoil(g);
        // Written outside the EXPECT_THROW, so an Error from the writer fails the test and cannot
        // pass for a refusal by the reader.
        auto bytes = write(g);
        if (c.calendar) {
            EXPECT_THROW(readCalendarData(bytes), Error);
        } else {
            EXPECT_THROW(readSaveRestore(bytes), Error);
        }
    }
}

} // namespace
