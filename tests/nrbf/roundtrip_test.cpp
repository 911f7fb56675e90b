/*
 * Tests the NRBF writer and reader against each other, against hand-built byte streams and against
 * a separate Python reader. everything() builds one graph covering the format's variants, which
 * several tests write, read back and compare by value, by bytes and by object identity. Hand-made
 * streams cover layouts the writer does not produce, as well as the reader's limits. The
 * IndependentReader tests run a Python script on the same bytes and compare its JSON with
 * toJson(), and are skipped when no Python is found.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>

#include "platform/nrbf/json.h"
#include "platform/nrbf/nrbf.h"
#include "platform/nrbf/records.h"
#include "test_util.h"

using namespace nrbf;
using testutil::Bytes;

namespace {

const std::string kLib = "TestLib, Version=1.2.3.4, Culture=neutral, PublicKeyToken=null";
// A second library, so that graphs can mix classes from two of them.
const std::string kOtherLib = "Other, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null";

// One graph that uses every record kind and value kind the writer emits.
Graph everything() {
    Graph g;
    // References returned by newObject and newArray are used long after further objects are made,
    // so this code depends on the graph keeping its objects in place.
    Object& root = g.newObject("Everything", kLib);
    // Mostly values at the edges of their types. The three Char values take one, two and three
    // bytes in UTF-8. The DateTime packs its kind into the top two bits above the tick count, and
    // -36000000000 ticks of 100 ns are minus one hour. The last members put a null, a number and a
    // string into slots declared as object.
    root.add("b", true)
        .add("u8", uint8_t(200))
        .add("i8", int8_t(-100))
        .add("c1", Char{'A'})
        .add("c2", Char{0xE9})
        .add("c3", Char{0x20AC})
        .add("i16", std::numeric_limits<int16_t>::min())
        .add("u16", std::numeric_limits<uint16_t>::max())
        .add("i32", std::numeric_limits<int32_t>::min())
        .add("u32", std::numeric_limits<uint32_t>::max())
        .add("i64", std::numeric_limits<int64_t>::min())
        .add("u64", std::numeric_limits<uint64_t>::max())
        .add("f", 0.900000036f)
        .add("fneg0", -0.0f)
        .add("fnan", std::numeric_limits<float>::quiet_NaN())
        .add("d", 1.0 / 3.0)
        .add("dinf", -std::numeric_limits<double>::infinity())
        .add("dec", Decimal{"-79228162514264337593543950335"})
        .add("when", DateTime{(uint64_t(2) << 62) | 637000000000000000ull})
        .add("span", TimeSpan{-36000000000})
        .add("s", "h\xC3\xA9llo \"q\" \\ \n")
        .add("empty", "")
        .add("nothing", Value(), MemberType::object())
        .add("boxed", Value(int64_t(42)), MemberType::object())
        .add("boxedString", Value("in an object slot"), MemberType::object());

    // Shared and cyclic references.
    Object& shared = g.newObject("Node", kLib);
    // root points to shared and shared points back to root, so writer, reader and equal() all have
    // to cope with a cycle.
    shared.add("value", int32_t(7)).add("back", Value(root), MemberType::userClass("Everything", kLib));
    root.add("first", shared).add("again", shared);
    Object& other = g.newObject("Node", kLib); // same layout: ClassWithId
    other.layout = shared.layout;
    // The values are set directly, in the order value, back, because the member names already
    // stand in the layout taken from shared.
    other.values = {int32_t(8), Value(root)};
    root.add("other", other);
    Object& foreign = g.newObject("Thing", kOtherLib);
    foreign.add("x", int16_t(-3));
    root.add("foreign", foreign);
    // Created without a library name, which makes it a system class with a record kind of its own.
    Object& sys = g.newObject("System.Version");
    sys.add("_Major", int32_t(1)).add("_Minor", int32_t(2));
    root.add("version", sys);

    // Class record without member types: values as records.
    Object& loose = g.newObject("Loose", kLib);
    // With no types in the class record, each value has to carry its own type in the stream.
    loose.layout->hasMemberTypes = false;
    loose.add("n", int32_t(5), MemberType::object()).add("s", "x", MemberType::object()).add("z", Value(), MemberType::object());
    root.add("loose", loose);
    Object& looseSys = g.newObject("System.Loose");
    looseSys.layout->hasMemberTypes = false;
    looseSys.add("flag", true, MemberType::object());
    root.add("looseSys", looseSys);

    // Primitive arrays of every width.
    root.add("ints", g.newArray(MemberType::primitiveOf(PrimitiveType::Int32), {int32_t(1), int32_t(-2), int32_t(3)}));
    root.add("doubles", g.newArray(MemberType::primitiveOf(PrimitiveType::Double), {0.5, -1e300}));
    root.add("bools", g.newArray(MemberType::primitiveOf(PrimitiveType::Boolean), {true, false}));
    root.add("chars", g.newArray(MemberType::primitiveOf(PrimitiveType::Char), {Char{'x'}, Char{0x1F600}}));
    root.add("decimals", g.newArray(MemberType::primitiveOf(PrimitiveType::Decimal), {Decimal{"1.5"}}));
    // An array with no elements still needs its header and must come back with its element type.
    root.add("noBytes", g.newArray(MemberType::primitiveOf(PrimitiveType::Byte)));

    // Null runs of every encoding inside object and string arrays.
    std::vector<Value> mixed;
    mixed.push_back(Value(int32_t(1)));
    mixed.push_back(Value());
    mixed.push_back(Value("s"));
    for (int i = 0; i < 2; ++i) mixed.push_back(Value());
    mixed.push_back(Value(shared));
    // Together the runs cover each way to store nulls: a single one has its own record, 2 to 255
    // fit a record with a one-byte count, and 256 or more need the four-byte count. 255 and 256
    // sit on either side of that border.
    for (int i = 0; i < 255; ++i) mixed.push_back(Value());
    mixed.push_back(Value(2.5f));
    for (int i = 0; i < 256; ++i) mixed.push_back(Value());
    mixed.push_back(Value(Char{'z'}));
    // This run reaches the end of the array, so no later value marks where it stops.
    for (int i = 0; i < 300; ++i) mixed.push_back(Value());
    root.add("objects", g.newArray(MemberType::object(), mixed));
    root.add("strings", g.newArray(MemberType::string(), {"a", Value(), Value(), "b", Value()}));

    // Class-typed arrays (BinaryArray), one holding ClassWithId objects.
    Array& nodes = g.newArray(MemberType::userClass("Node", kLib), {shared, other, Value()});
    root.add("nodes", nodes);
    Array& things = g.newArray(MemberType::userClass("Thing", kOtherLib), {foreign});
    root.add("things", things);
    root.add("versions", g.newArray(MemberType::systemClass("System.Version"), {sys}));

    // Multi-dimensional, offset and jagged arrays.
    Array& grid = g.newArray(MemberType::primitiveOf(PrimitiveType::Int32), ArrayShape::Rectangular, {2, 3});
    // Elements are one flat sequence of 2 * 3 = 6 values. They are indexed without resizing, so
    // newArray must already have sized them from the lengths.
    for (int i = 0; i < 6; ++i) grid.elements[i] = int32_t(i * 10);
    root.add("grid", grid);
    // Lengths come first, then lower bounds: the first index runs from -1 to 0, the second from 5
    // to 6. The negative bound checks that bounds are treated as signed.
    Array& offGrid = g.newArray(MemberType::string(), ArrayShape::RectangularOffset, {2, 2}, {-1, 5});
    offGrid.elements = {"a", Value(), Value(), "d"};
    root.add("offGrid", offGrid);
    // Two elements starting at index 10, so the valid indexes are 10 and 11.
    Array& off = g.newArray(MemberType::primitiveOf(PrimitiveType::Int16), ArrayShape::SingleOffset, {2}, {10});
    off.elements = {int16_t(1), int16_t(2)};
    root.add("offset", off);
    Array& row0 = g.newArray(MemberType::primitiveOf(PrimitiveType::Byte), {uint8_t(1)});
    Array& row1 = g.newArray(MemberType::primitiveOf(PrimitiveType::Byte), {uint8_t(2), uint8_t(3)});
    Array& jag = g.newArray(MemberType::primitiveArray(PrimitiveType::Byte), ArrayShape::Jagged, {3});
    // Rows are separate arrays of different lengths, and a row may be null.
    jag.elements = {row0, Value(), row1};
    root.add("jagged", jag);
    Array& jagOff = g.newArray(MemberType::objectArray(), ArrayShape::JaggedOffset, {1}, {3});
    jagOff.elements = {g.newArray(MemberType::object(), {int32_t(9)})};
    root.add("jaggedOffset", jagOff);
    // An array holding itself.
    Array& self = g.newArray(MemberType::object(), {Value(), Value()});
    // Possible only after the array exists, hence the placeholder nulls at its creation.
    self.elements[1] = self;
    root.add("self", self);

    g.root = root;
    return g;
}

// The result shares no objects with g, so tests may change one graph and compare it with the
// other.
Graph roundTrip(const Graph& g) { return read(write(g)); }

TEST(NrbfRoundTrip, EveryRecordAndValueKindReadsBackEqual) {
    Graph g = everything();
    Graph back = roundTrip(g);
    // The graph holds a NaN and several cycles, so equal() has to match NaN with NaN and still
    // terminate on loops.
    EXPECT_TRUE(equal(g.root, back.root));
    // The writer is deterministic and stable under a second pass.
    auto once = write(g);
    EXPECT_EQ(write(back), once);
    // And equality notices a change.
    back.root.object()->find("i32")->operator=(Value(int32_t(0)));
    // i32 was the smallest int32 in g and is now 0 in back alone.
    EXPECT_FALSE(equal(g.root, back.root));
}

TEST(NrbfRoundTrip, SharedObjectsStayShared) {
    Graph back = roundTrip(everything());
    const Object& root = *back.root.object();
    // These checks compare addresses, not contents: a reader that made a copy for each reference
    // would return equal values but fail here.
    EXPECT_EQ(root.at("first").object(), root.at("again").object());
    EXPECT_EQ(root.at("first").object()->at("back").object(), &root);
    const Array* self = root.at("self").array();
    // The array must contain itself, not a second array that looks the same.
    EXPECT_EQ(self->elements[1].array(), self);
    // Layouts read from one class record are shared (ClassWithId).
    EXPECT_EQ(root.at("first").object()->layout, root.at("other").object()->layout);
}

TEST(NrbfRoundTrip, OtherRoots) {
    Graph s;
    // A root need not be a class instance; strings and arrays work too.
    s.root = "just a string";
    EXPECT_TRUE(equal(s.root, roundTrip(s).root));

    Graph a;
    a.root = a.newArray(MemberType::primitiveOf(PrimitiveType::UInt64), {uint64_t(1), uint64_t(2)});
    EXPECT_TRUE(equal(a.root, roundTrip(a).root));

    Graph bad;
    // A bare number has no object id that the stream header could name as root, so write must
    // throw.
    bad.root = int32_t(3);
    EXPECT_THROW(write(bad), Error);
}

TEST(NrbfRoundTrip, SecondObjectOfAClassRefersToTheFirstsMetadata) {
    Graph g;
    Array& arr = g.newArray(MemberType::userClass("P", kLib), {});
    for (int i = 0; i < 3; ++i) {
        Object& p = g.newObject("P", kLib); // separate but equal layouts
        p.add("x", int32_t(i));
        arr.elements.push_back(p);
    }
    // The elements were appended by hand, so the length has to be set to match; write rejects an
    // array whose lengths and elements disagree.
    arr.lengths = {3};
    g.root = arr;
    auto bytes = write(g);
    // root 1, library 2, objects 3..5; ClassWithId 4 -> 3 and 5 -> 3.
    Bytes want4, want5;
    // Record kind 1, the object's own id, then the id of the object whose metadata it reuses, both
    // ids as four little-endian bytes: 01 04 00 00 00 03 00 00 00. Object 5 also names 3, the
    // first of its class, and not its neighbour 4.
    want4.u8(1).i32(4).i32(3);
    want5.u8(1).i32(5).i32(3);
    auto contains = [&](const std::vector<uint8_t>& pat) {
        return std::search(bytes.begin(), bytes.end(), pat.begin(), pat.end()) != bytes.end();
    };
    EXPECT_TRUE(contains(want4.b));
    EXPECT_TRUE(contains(want5.b));
    EXPECT_TRUE(equal(g.root, roundTrip(g).root));
}

TEST(NrbfRoundTrip, WriterRejectsValuesThatDoNotFitTheirDeclaredType) {
    struct Case {
        const char* what;
        std::function<void(Graph&)> build;
    };
    // Each entry builds a graph with exactly one inconsistency, so a missing exception points to a
    // single check.
    std::vector<Case> cases = {
        {"Int32 member holding a string", [](Graph& g) {
             Object& o = g.newObject("C", kLib);
             // The explicit member type overrides what would follow from the string value.
             o.add("m", "text", MemberType::primitiveOf(PrimitiveType::Int32));
             g.root = o;
         }},
        {"UInt64 array holding an Int32", [](Graph& g) {
             // The value 1 would fit, but the writer does not convert between integer types.
             g.root = g.newArray(MemberType::primitiveOf(PrimitiveType::UInt64), {int32_t(1)});
         }},
        {"lengths that do not match the elements", [](Graph& g) {
             Array& a = g.newArray(MemberType::object(), {Value()});
             // Claims two elements where there is one.
             a.lengths = {2};
             g.root = a;
         }},
        {"class member type without a library", [](Graph& g) {
             Object& o = g.newObject("C", kLib);
             // The value is null, yet the member type alone must be enough for the rejection.
             o.add("m", Value(), MemberType::userClass("D", ""));
             g.root = o;
         }},
        {"members and values of different counts", [](Graph& g) {
             Object& o = g.newObject("C", kLib);
             o.add("m", int32_t(1));
             // Goes around add(), which keeps members and values in step, and leaves two values
             // for one member.
             o.values.push_back(int32_t(2));
             g.root = o;
         }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        Graph g;
        // Runs outside EXPECT_THROW, so an exception while building would fail the test; the error
        // must come from write.
        c.build(g);
        EXPECT_THROW(write(g), Error);
    }
}

// Streams another writer could produce but ours does not.
TEST(NrbfReader, InlineRecordsForwardReferencesAndUntypedClasses) {
    Bytes s;
    // Names object 1 as the root and defines library 2 before any class uses it.
    s.header(1).library(2, kLib);
    // Root: a = Int32, inner = inline struct (its library record inline
    // before it), fwd = reference to a later object, str = reference to a
    // string met earlier inside inner.
    s.u8(5).i32(1).str("Root").i32(4).str("a").str("inner").str("fwd").str("str");
    // First one type tag per member (primitive, class, class, string), then the details in the
    // same order: Int32 for a, a class name and library id for inner and fwd, nothing for str.
    // Library 3 is named here although its record comes only later.
    s.raw({0, 4, 4, 1}).u8(8).str("Inner").i32(3).str("Later").i32(2);
    // The library of Root itself; its member values follow in declared order.
    s.i32(2);
    s.i32(-5);
    // Sits between two member values. The reader has to take it in without counting it as the
    // value of inner.
    s.library(3, kOtherLib);
    // The id is negative, which the reader must accept like any other.
    s.u8(5).i32(-10).str("Inner").i32(1).str("text").raw({1}).i32(3);
    s.u8(6).i32(20).str("shared text");
    s.u8(9).i32(30);  // forward reference
    s.u8(9).i32(20);  // reference to the string
    // The forward-referenced object: untyped members, primitives typed inline.
    s.u8(3).i32(30).str("Later").i32(2).str("p").str("q").i32(2);
    // A value that states its own type, UInt16, followed by 34 12, which is 0x1234 in
    // little-endian order.
    s.u8(8).u8(14).raw({0x34, 0x12});
    s.u8(10);
    s.end();
    s.raw({0xDE, 0xAD}); // bytes after the end are not read
    Graph g = read(s.b);
    const Object& root = *g.root.object();
    EXPECT_EQ(root.libraryName(), kLib);
    EXPECT_EQ(root.at("a").as<int32_t>(), -5);
    const Object* inner = root.at("inner").object();
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->id, -10);
    EXPECT_EQ(inner->libraryName(), kOtherLib);
    // Shows that the library named before its definition was resolved afterwards.
    EXPECT_EQ(root.memberType(1).libraryName, kOtherLib);
    EXPECT_EQ(*inner->at("text").string(), "shared text");
    EXPECT_EQ(*root.at("str").string(), "shared text");
    const Object* later = root.at("fwd").object();
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(later->className(), "Later");
    EXPECT_FALSE(later->layout->hasMemberTypes);
    EXPECT_EQ(later->at("p").as<uint16_t>(), 0x1234);
    EXPECT_TRUE(later->at("q").isNull());
    // What was read writes and reads back the same.
    EXPECT_TRUE(equal(g.root, roundTrip(g).root));
}

TEST(NrbfReader, LimitsAreAdjustable) {
    // Three levels of inline records.
    Bytes s;
    s.header(1).library(2, kLib);
    // Each record has one member, next, of its own class, and the following record is written
    // right in its place. The null after the loop fills the innermost one.
    for (int i = 0; i < 3; ++i) s.u8(5).i32(1 + i).str("N").i32(1).str("next").raw({4}).str("N").i32(2).i32(2);
    s.u8(10).end();
    // The first limit is the nesting depth and is inclusive: three levels pass with 3 and fail
    // with 2.
    EXPECT_TRUE(tryRead(s.b, {3, 1000}));
    auto r = tryRead(s.b, {2, 1000});
    EXPECT_FALSE(r);
    EXPECT_NE(r.error.find("nested"), std::string::npos) << r.error;

    Graph g;
    g.root = g.newArray(MemberType::object(), std::vector<Value>(100));
    auto bytes = write(g);
    // The second limit counts elements, not bytes. A hundred nulls collapse into one short run
    // record, so the stream's size says little about how much it expands to.
    EXPECT_TRUE(tryRead(bytes, {64, 100}));
    EXPECT_FALSE(tryRead(bytes, {64, 99}));
}

// --- the independent reader -------------------------------------------------

std::string python() {
    // Tries fixed locations first, then whatever the shell finds on its path. An empty result
    // means there is no Python.
    for (const char* p : {"/usr/bin/python3", "/usr/local/bin/python3"})
        if (std::filesystem::exists(p)) return p;
    if (std::system("python3 -c 0 >/dev/null 2>&1") == 0) return "python3";
    return {};
}

// Runs the standard-library Python reader on a stream; its stdout or an
// error marker.
std::string pythonRead(const std::string& py, const std::vector<uint8_t>& bytes, int* status) {
    // The process id in the name keeps test processes that run at the same time apart.
    auto dir = std::filesystem::temp_directory_path() / ("sol_nrbf_py_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    auto in = dir / "in.dat";
    auto out = dir / "out.json";
    {
        std::FILE* f = std::fopen(in.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        // The file must be closed before the script starts, or buffered bytes could be missing
        // from what it reads.
        std::fclose(f);
    }
    std::string cmd = py + " " + std::string(SOL_TEST_DIR) + "/nrbf/nrbf_read.py " + in.string() + " > " + out.string();
    *status = std::system(cmd.c_str());
    // Has to happen before the directory is removed. Only stdout was redirected, so error messages
    // of the script go to the test's own stderr.
    std::string text = testutil::readText(out.string());
    std::filesystem::remove_all(dir);
    return text;
}

class IndependentReader : public ::testing::Test {
protected:
    void SetUp() override {
        py_ = python();
        // Skipping in SetUp keeps the test body from running, so the tests can rely on a non-empty
        // py_.
        if (py_.empty()) GTEST_SKIP() << "python3 not found";
    }
    void expectSameReading(const std::vector<uint8_t>& bytes) {
        int status = 0;
        std::string theirs = pythonRead(py_, bytes, &status);
        // On failure this leaves only the helper, so a caller with several streams carries on with
        // the next one.
        ASSERT_EQ(status, 0) << theirs;
        std::string ours = toJson(read(bytes).root);
        std::string where;
        EXPECT_TRUE(testutil::sameJson(testutil::Json::parse(ours), testutil::Json::parse(theirs), &where))
            << where << "\nours:   " << ours.substr(0, 400) << "\ntheirs: " << theirs.substr(0, 400);
    }
    std::string py_;
};

// Includes cycles, NaN and infinity, for which both readers must choose the same JSON form.
TEST_F(IndependentReader, AgreesOnTheGeneralGraph) { expectSameReading(write(everything())); }

TEST_F(IndependentReader, AgreesOnTheRecordLayouts) {
    SaveRestoreRecord r;
    r.seed = -7;
    r.isDailyChallenge = true;
    r.dailyChallengeVelmark = 3;
    r.dailyChallengePosition = 5 + 7 * 10000;
    r.applyTurn = 2;
    // i % 13 + 1 lies between 1 and 13 and stays in the low four bits, so the OR with 0x40 gives
    // 0x41 to 0x4D. Multiples of 0.1f are mostly inexact, which puts the float output of both
    // readers to the test.
    for (int i = 0; i < 37; ++i)
        r.items.push_back({static_cast<uint16_t>(0x40 | (i % 13 + 1)), static_cast<uint8_t>(i % 4 == 0 ? 3 : 0),
                           static_cast<uint8_t>(i % 12), i * 5, i * 0.1f});
    // Sets the top bit of the 16-bit field and fills both bytes, which a signed reading would turn
    // negative.
    r.items.push_back({0x8000, 255, 255, 0, 99.5f});
    expectSameReading(writeSaveRestore(r));
    // A default record covers the case without items.
    expectSameReading(writeSaveRestore({}));

    CalendarDataRecord c;
    // The shift count stays below 64, as C++ requires. The last entry is 2^64 - 1, which a double
    // would round.
    for (int i = 0; i < 100; ++i) c.flags.push_back(i == 99 ? ~uint64_t(0) : uint64_t(i) << (i % 64));
    expectSameReading(writeCalendarData(c));
    expectSameReading(writeCalendarData({}));
}

TEST_F(IndependentReader, AgreesOnTheReferenceStreams) {
    for (const auto& stem : testutil::fixtureStems()) {
        SCOPED_TRACE(stem);
        expectSameReading(testutil::readFile(testutil::fixtureDir() + "/" + stem + ".dat"));
    }
}

TEST_F(IndependentReader, RejectsATruncatedStreamToo) {
    auto bytes = writeCalendarData({});
    // Removes the closing end record, which is a single byte, so all the data before it is still
    // intact.
    bytes.pop_back();
    int status = 0;
    // Called directly because expectSameReading() demands a status of 0.
    pythonRead(py_, bytes, &status);
    EXPECT_NE(status, 0);
}

} // namespace
