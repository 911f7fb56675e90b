/*
 * Turns two records, the saved game and the calendar flags, into binary object streams and back.
 * The calendar record goes through an object graph both ways. The saved game also has a direct
 * path: one function writes its bytes field by field, and a matching reader picks the values from
 * the same places, falling back to the general graph reader when the stream is laid out in another
 * way. Member names, their order and their types therefore stand in the graph builder, the direct
 * writer and the readers, and a change to one must be made in all of them. Both records keep their
 * entries in a generic list object, whose capacity and version are carried along so that a rewrite
 * can reproduce them.
 */
#include "platform/nrbf/records.h"

#include <bit>
#include <climits>
#include <cstring>
#include <iterator>
#include <string_view>

#include "platform/nrbf/bytes.h"

namespace nrbf {

std::string listClassName(const std::string& elementTypeName) {
    return "System.Collections.Generic.List`1[[" + elementTypeName + "]]";
}

// The smallest power of two, from 4 up, that holds n entries, or 0 for an empty list: 3 gives 4, 5
// gives 8, 8 stays 8. The limit of 2^30 keeps the doubling within int32_t.
int32_t defaultListCapacity(size_t n) {
    if (n == 0) return 0;
    if (n > (size_t(1) << 30)) throw Error("list too long");
    size_t c = 4;
    while (c < n) c *= 2;
    return static_cast<int32_t>(c);
}

namespace {

// A negative capacity or version in the ListInfo means "derive it": the capacity then comes from
// defaultListCapacity and the version is the entry count. With five entries and both negative, the
// result is capacity 8 and version 5. A given capacity below n is refused, since the callers fill
// n slots of an array that long.
void resolveList(const ListInfo& in, size_t n, int32_t& capacity, int32_t& version) {
    if (n > INT32_MAX) throw Error("list too long");
    capacity = in.capacity >= 0 ? in.capacity : defaultListCapacity(n);
    if (static_cast<size_t>(capacity) < n) throw Error("list capacity below its size");
    version = in.version >= 0 ? in.version : static_cast<int32_t>(n);
}

// Wraps a backing array in its list object. The array may be longer than size; the slots past it
// are spare capacity. The member order here is the one the direct writer repeats by hand.
Object& listObject(Graph& g, const std::string& elementTypeName, Array& items, size_t size, int32_t version,
                   const MemberType& itemsType) {
    Object& list = g.newObject(listClassName(elementTypeName));
    list.add("_items", Value(items), itemsType);
    list.add("_size", static_cast<int32_t>(size));
    list.add("_version", version);
    return list;
}

// Member lookup with the type checks the record readers need.
const Value& member(const Object& o, const char* n, PrimitiveType t) {
    // A missing member throws inside at(). The type must match exactly, without widening, so the
    // as<T>() that callers chain on succeeds as long as its T corresponds to t.
    const Value& v = o.at(n);
    if (v.primitiveType() != t)
        throw Error("member " + std::string(n) + " of " + o.className() + " is " + v.describe() + ", not " + name(t));
    return v;
}

// The list object behind a member: its backing array and its size.
struct ListView {
    // Borrowed from the graph, so a view must not outlive it.
    const Array* items;
    int32_t size;
    int32_t version;
};

// Checks the list once so that callers can index the first size elements without checks of their
// own. The element type is left to them, as is the class name of the list.
ListView listOf(const Object& owner, const char* n) {
    const Value& v = owner.at(n);
    const Object* list = v.object();
    if (!list) throw Error("member " + std::string(n) + " of " + owner.className() + " is " + v.describe());
    const Array* items = list->at("_items").array();
    if (!items) throw Error("list " + list->className() + " has no _items array");
    int32_t size = member(*list, "_size", PrimitiveType::Int32).as<int32_t>();
    int32_t version = member(*list, "_version", PrimitiveType::Int32).as<int32_t>();
    if (items->lengths.size() != 1) throw Error("list _items is not one-dimensional");
    // The sign is tested first because a negative size cast to size_t would become huge.
    if (size < 0 || static_cast<size_t>(size) > items->elements.size()) throw Error("list _size outside its array");
    return {items, size, version};
}

const Object& rootObject(const Graph& g, const char* className) {
    const Object* o = g.root.object();
    if (!o) throw Error("root is " + g.root.describe() + ", not " + className);
    if (o->className() != className) throw Error("root is object " + o->className() + ", not " + className);
    return *o;
}

} // namespace

// Builds the graph form of the saved game. References to objects and arrays stay valid while more
// are created, because the graph holds each through its own unique_ptr.
Graph saveRestoreGraph(const SaveRestoreRecord& r, const std::string& library) {
    Graph g;
    int32_t capacity, version;
    resolveList(r.itemsList, r.items.size(), capacity, version);

    Object& root = g.newObject("SaveRestore", library);
    std::string listName = listClassName("SaveRestoreItem, " + library);
    // Members are appended in stream order. The items member goes in as a null with an explicit
    // type to hold its tenth place, since the list does not exist yet and a type cannot be
    // inferred from null; it is filled in at the end.
    root.add("inPlayback", r.inPlayback)
        .add("isWeeklyChallenge", r.isWeeklyChallenge)
        .add("weeklyChallengeIndex", r.weeklyChallengeIndex)
        .add("seed", r.seed)
        .add("isDailyChallenge", r.isDailyChallenge)
        .add("dailyChallengeVelmark", r.dailyChallengeVelmark)
        .add("dailyChallengeLevel", r.dailyChallengeLevel)
        .add("dailyChallengePosition", r.dailyChallengePosition)
        .add("dailyChallengePositionX", r.dailyChallengePositionX)
        .add("items", Value(), MemberType::systemClass(listName))
        .add("applyTurn", r.applyTurn);

    // The array is as long as the capacity, not the item count. Slots past the last item stay null
    // and are written as a null run.
    Array& arr = g.newArray(MemberType::userClass("SaveRestoreItem", library), ArrayShape::Single, {capacity});
    // One layout is shared by all items, so the writer describes the class once and refers back to
    // it for the rest.
    auto layout = std::make_shared<ClassLayout>();
    layout->className = "SaveRestoreItem";
    layout->libraryName = library;
    layout->memberNames = {"card", "nCardsTurned", "pile", "score", "time"};
    layout->memberTypes = {MemberType::primitiveOf(PrimitiveType::UInt16), MemberType::primitiveOf(PrimitiveType::Byte),
                           MemberType::primitiveOf(PrimitiveType::Byte), MemberType::primitiveOf(PrimitiveType::Int32),
                           MemberType::primitiveOf(PrimitiveType::Single)};
    for (size_t i = 0; i < r.items.size(); ++i) {
        const SaveRestoreItemRecord& it = r.items[i];
        Object& o = g.newObject(layout);
        // The order must follow memberNames, and each field's C++ type must match its memberTypes
        // entry, because the writer throws on a value that does not fit its declared type.
        o.values = {it.card, it.nCardsTurned, it.pile, it.score, it.time};
        arr.elements[i] = o;
    }
    Object& list = listObject(g, "SaveRestoreItem, " + library, arr, r.items.size(), version,
                              MemberType::userClass("SaveRestoreItem[]", library));
    *root.find("items") = list;
    g.root = root;
    return g;
}

namespace {

// Appends little-endian fields to a buffer sized in advance; the saved game
// is rewritten after every action, so it skips the object graph.
class Bytes {
public:
    // Keeps a reference to the caller's vector, which must outlive this object.
    Bytes(std::vector<uint8_t>& o, size_t reserve) : out(o) { out.reserve(reserve); }
    std::vector<uint8_t>& out;
    void u8(uint8_t b) { out.push_back(b); }
    template <class T> void fixed(T v) { putFixed(out, v); }
    void i32(int32_t v) { fixed(v); }
    void record(RecordType t) { u8(static_cast<uint8_t>(t)); }
    // Twelve bytes: 2 + 1 + 1 + 4 + 4. The later items are filled in by hand in writeSaveRestore
    // with the same order and widths, and the layout reader expects them too.
    void item(const SaveRestoreItemRecord& it) {
        fixed(it.card);
        u8(it.nCardsTurned);
        u8(it.pile);
        fixed(it.score);
        fixed(std::bit_cast<uint32_t>(it.time));
    }
    void primitive(PrimitiveType t) { u8(static_cast<uint8_t>(t)); }
    void kind(BinaryType t) { u8(static_cast<uint8_t>(t)); }
    void lps(const std::string& s) { putLengthPrefixed(out, s); }
};

} // namespace

// The stream the general writer makes of saveRestoreGraph(r, library), record
// for record (the tests hold the two to the same bytes).
std::vector<uint8_t> writeSaveRestore(const SaveRestoreRecord& r, const std::string& library) {
    return writeSaveRestore(r, r.itemsList, library);
}

std::vector<uint8_t> writeSaveRestore(const SaveRestoreFields& r, const ListInfo& itemsList, const std::string& library) {
    std::vector<uint8_t> out;
    writeSaveRestore(r, itemsList, out, library);
    return out;
}

// Writes header, library, root, list, array and then the items, each object referring ahead by id
// to records that follow. The checks at the top run before out is cleared, so a record they refuse
// leaves the caller's buffer as it was.
void writeSaveRestore(const SaveRestoreFields& r, const ListInfo& itemsList, std::vector<uint8_t>& out,
                      const std::string& library) {
    if (library.empty()) throw Error("a class record needs a library name");
    int32_t capacity, version;
    resolveList(itemsList, r.items.size(), capacity, version);
    const size_t n = r.items.size();
    // Item ids start at 5, so the highest is n + 4 and must fit in int32_t.
    if (n > static_cast<size_t>(INT32_MAX - 5)) throw Error("too many objects to write");
    const std::string listName = listClassName("SaveRestoreItem, " + library);
    out.clear();
    // The library name occurs three times: in its own record and inside the list's class name,
    // which is written twice. Each item costs 26 bytes, 5 for its reference in the array and 21
    // for its record. This is only a reservation; the vector still grows if it falls short.
    Bytes b(out, 512 + 3 * library.size() + 26 * n);
    constexpr int32_t kRoot = 1, kLibrary = 2, kList = 3, kArray = 4;
    static constexpr int32_t kFirstItem = 5;

    b.record(RecordType::SerializationHeader);
    b.i32(kRoot);
    b.i32(-1);
    b.i32(1);
    b.i32(0);

    b.record(RecordType::BinaryLibrary);
    b.i32(kLibrary);
    b.lps(library);

    b.record(RecordType::ClassWithMembersAndTypes);
    b.i32(kRoot);
    b.lps("SaveRestore");
    static const char* const rootMembers[] = {"inPlayback", "isWeeklyChallenge", "weeklyChallengeIndex", "seed",
                                              "isDailyChallenge", "dailyChallengeVelmark", "dailyChallengeLevel",
                                              "dailyChallengePosition", "dailyChallengePositionX", "items", "applyTurn"};
    // Parallel to rootMembers. The None entry stands at the place of items and is not written,
    // because that member is described by a class name instead.
    static const PrimitiveType rootTypes[] = {PrimitiveType::Boolean, PrimitiveType::Boolean, PrimitiveType::Int32,
                                              PrimitiveType::Int32,   PrimitiveType::Boolean, PrimitiveType::Int32,
                                              PrimitiveType::Int32,   PrimitiveType::Int32,   PrimitiveType::Int32,
                                              PrimitiveType::None,    PrimitiveType::Int32};
    // Index of "items" in rootMembers; it must move with the table, and so must the 9 in
    // readSaveRestoreLayout.
    constexpr size_t kItemsMember = 9;
    b.i32(static_cast<int32_t>(std::size(rootMembers)));
    for (const char* m : rootMembers) b.lps(m);
    // The format wants all the kinds first and then all the extra type details, so the members are
    // walked twice.
    for (size_t i = 0; i < std::size(rootMembers); ++i)
        b.kind(i == kItemsMember ? BinaryType::SystemClass : BinaryType::Primitive);
    for (size_t i = 0; i < std::size(rootMembers); ++i) {
        if (i == kItemsMember) b.lps(listName);
        else b.primitive(rootTypes[i]);
    }
    b.i32(kLibrary);
    // The values follow without tags, in the order of rootMembers; only the declared types above
    // tell a reader how wide each one is.
    b.u8(r.inPlayback ? 1 : 0);
    b.u8(r.isWeeklyChallenge ? 1 : 0);
    b.i32(r.weeklyChallengeIndex);
    b.i32(r.seed);
    b.u8(r.isDailyChallenge ? 1 : 0);
    b.i32(r.dailyChallengeVelmark);
    b.i32(r.dailyChallengeLevel);
    b.i32(r.dailyChallengePosition);
    b.i32(r.dailyChallengePositionX);
    b.record(RecordType::MemberReference);
    b.i32(kList);
    b.i32(r.applyTurn);

    // A system class record ends its type details without a library id, unlike the root's. The id
    // written after "SaveRestoreItem[]" belongs to that member's type.
    b.record(RecordType::SystemClassWithMembersAndTypes);
    b.i32(kList);
    b.lps(listName);
    b.i32(3);
    b.lps("_items");
    b.lps("_size");
    b.lps("_version");
    b.kind(BinaryType::Class);
    b.kind(BinaryType::Primitive);
    b.kind(BinaryType::Primitive);
    b.lps("SaveRestoreItem[]");
    b.i32(kLibrary);
    b.primitive(PrimitiveType::Int32);
    b.primitive(PrimitiveType::Int32);
    b.record(RecordType::MemberReference);
    b.i32(kArray);
    b.i32(static_cast<int32_t>(n));
    b.i32(version);

    b.record(RecordType::BinaryArray);
    b.i32(kArray);
    b.u8(static_cast<uint8_t>(ArrayShape::Single));
    b.i32(1);
    b.i32(capacity);
    b.kind(BinaryType::Class);
    b.lps("SaveRestoreItem");
    b.i32(kLibrary);
    {
        // Grows the buffer once and fills it in place: one tag byte and a four-byte id per item.
        // The pointer is taken after the resize, which may move the storage.
        size_t at = b.out.size();
        b.out.resize(at + 5 * n);
        uint8_t* p = b.out.data() + at;
        for (size_t i = 0; i < n; ++i, p += 5) {
            int32_t id = kFirstItem + static_cast<int32_t>(i);
            p[0] = static_cast<uint8_t>(RecordType::MemberReference);
            std::memcpy(p + 1, &id, 4);
        }
    }
    // Spare capacity goes out as one null record in its shortest form, so the loop body runs at
    // most once. Five items in a capacity of 8 leave 3 nulls, two bytes; one null takes a single
    // byte, and 256 or more take five.
    for (size_t left = static_cast<size_t>(capacity) - n; left > 0;) {
        if (left == 1) {
            b.record(RecordType::ObjectNull);
            left = 0;
        } else if (left < 256) {
            b.record(RecordType::ObjectNullMultiple256);
            b.u8(static_cast<uint8_t>(left));
            left = 0;
        } else {
            b.record(RecordType::ObjectNullMultiple);
            b.i32(static_cast<int32_t>(left));
            left = 0;
        }
    }

    if (n > 0) {
        // The first item carries the item class layout.
        b.record(RecordType::ClassWithMembersAndTypes);
        b.i32(kFirstItem);
        b.lps("SaveRestoreItem");
        b.i32(5);
        for (const char* m : {"card", "nCardsTurned", "pile", "score", "time"}) b.lps(m);
        for (int k = 0; k < 5; ++k) b.kind(BinaryType::Primitive);
        for (PrimitiveType t : {PrimitiveType::UInt16, PrimitiveType::Byte, PrimitiveType::Byte, PrimitiveType::Int32,
                                PrimitiveType::Single})
            b.primitive(t);
        b.i32(kLibrary);
        b.item(r.items[0]);
    }
    // The later items refer to the first one's layout: 21 bytes each.
    if (n > 1) {
        // Tag, own id, id of the object that holds the layout, then the twelve field bytes. The
        // offsets below follow from it: fields start at 9, time at 17, and the record ends at 21.
        constexpr size_t kLater = 1 + 4 + 4 + 12;
        size_t at = b.out.size();
        b.out.resize(at + kLater * (n - 1));
        uint8_t* p = b.out.data() + at;
        for (size_t i = 1; i < n; ++i, p += kLater) {
            const SaveRestoreItemRecord& it = r.items[i];
            int32_t id = kFirstItem + static_cast<int32_t>(i);
            uint32_t time = std::bit_cast<uint32_t>(it.time);
            p[0] = static_cast<uint8_t>(RecordType::ClassWithId);
            std::memcpy(p + 1, &id, 4);
            std::memcpy(p + 5, &kFirstItem, 4);
            std::memcpy(p + 9, &it.card, 2);
            p[11] = it.nCardsTurned;
            p[12] = it.pile;
            std::memcpy(p + 13, &it.score, 4);
            std::memcpy(p + 17, &time, 4);
        }
    }
    b.record(RecordType::MessageEnd);
}

// Looks members up by name, so their order in the stream does not matter and additional ones are
// ignored. Any missing or wrongly typed member throws Error.
SaveRestoreRecord saveRestoreFromGraph(const Graph& g) {
    const Object& o = rootObject(g, "SaveRestore");
    SaveRestoreRecord r;
    r.inPlayback = member(o, "inPlayback", PrimitiveType::Boolean).as<bool>();
    r.isWeeklyChallenge = member(o, "isWeeklyChallenge", PrimitiveType::Boolean).as<bool>();
    r.weeklyChallengeIndex = member(o, "weeklyChallengeIndex", PrimitiveType::Int32).as<int32_t>();
    r.seed = member(o, "seed", PrimitiveType::Int32).as<int32_t>();
    r.isDailyChallenge = member(o, "isDailyChallenge", PrimitiveType::Boolean).as<bool>();
    r.dailyChallengeVelmark = member(o, "dailyChallengeVelmark", PrimitiveType::Int32).as<int32_t>();
    r.dailyChallengeLevel = member(o, "dailyChallengeLevel", PrimitiveType::Int32).as<int32_t>();
    r.dailyChallengePosition = member(o, "dailyChallengePosition", PrimitiveType::Int32).as<int32_t>();
    r.dailyChallengePositionX = member(o, "dailyChallengePositionX", PrimitiveType::Int32).as<int32_t>();
    r.applyTurn = member(o, "applyTurn", PrimitiveType::Int32).as<int32_t>();
    ListView list = listOf(o, "items");
    // The capacity is the full length of the backing array. Keeping it and the version lets a
    // later write produce the same list again.
    r.itemsList = {static_cast<int32_t>(list.items->elements.size()), list.version};
    r.items.reserve(list.size);
    for (int32_t i = 0; i < list.size; ++i) {
        const Object* item = list.items->elements[i].object();
        // A null within the first size slots is an error too; only the slots past size may be
        // empty.
        if (!item || item->className() != "SaveRestoreItem")
            throw Error("saved-game item " + std::to_string(i) + " is " + list.items->elements[i].describe());
        SaveRestoreItemRecord it;
        it.card = member(*item, "card", PrimitiveType::UInt16).as<uint16_t>();
        it.nCardsTurned = member(*item, "nCardsTurned", PrimitiveType::Byte).as<uint8_t>();
        it.pile = member(*item, "pile", PrimitiveType::Byte).as<uint8_t>();
        it.score = member(*item, "score", PrimitiveType::Int32).as<int32_t>();
        it.time = member(*item, "time", PrimitiveType::Single).as<float>();
        r.items.push_back(it);
    }
    return r;
}

namespace {

// Reads fields at fixed places of a stream; every read is checked against its end.
class Cursor {
public:
    explicit Cursor(std::span<const uint8_t> b) : b_(b) {}
    bool ok() const { return ok_; }
    // Failure sticks: once a read runs past the end this returns 0, so later reads yield zeros and
    // callers can test ok() after a whole group of them.
    size_t left() const { return ok_ ? b_.size() - at_ : 0; }
    void skip(size_t n) {
        // Comparing with what is left, rather than adding first, keeps a huge n from wrapping the
        // position.
        if (n > left()) ok_ = false;
        else at_ += n;
    }
    template <class T> T fixed() {
        T v{};
        if (sizeof(T) > left()) {
            ok_ = false;
            return v;
        }
        std::memcpy(&v, b_.data() + at_, sizeof(T));
        at_ += sizeof(T);
        return v;
    }
    uint8_t u8() { return fixed<uint8_t>(); }
    int32_t i32() { return fixed<int32_t>(); }
    // A length-prefixed string; its length is read as the writer writes it.
    std::string_view lps() {
        // Seven bits a byte, lowest first: 0xAC 0x02 gives 44 + 2 * 128 = 300. The fifth byte may
        // hold only three bits and no continuation flag, which caps the length at 31 bits and ends
        // the loop there.
        uint32_t n = 0;
        for (int shift = 0; ok_; shift += 7) {
            uint8_t c = u8();
            if (shift == 28 && (c & 0xF8)) ok_ = false;
            n |= static_cast<uint32_t>(c & 0x7F) << shift;
            if (!(c & 0x80)) break;
        }
        if (!ok_ || n > left()) {
            ok_ = false;
            return {};
        }
        // The view points into the stream's bytes and is valid only as long as they are.
        std::string_view s(reinterpret_cast<const char*>(b_.data() + at_), n);
        at_ += n;
        return s;
    }
    void skipStrings(int n) {
        for (int i = 0; i < n && ok_; ++i) lps();
    }

private:
    std::span<const uint8_t> b_;
    size_t at_ = 0;
    bool ok_ = true;
};

} // namespace

// Returns false, with out untouched, for a stream in any other layout; that does not make it
// malformed, and the caller can still try the general reader.
bool readSaveRestoreLayout(std::span<const uint8_t> bytes, SaveRestoreRecord& out) {
    // The values are picked from where writeSaveRestore() puts them; the
    // stream counts only when writing them again gives the same bytes, so
    // that what is read here is what the general reader reads.
    Cursor c(bytes);
    // A tag and four int32 fields. The other fixed skips are likewise sums of the field widths
    // that writeSaveRestore emits, such as 5 for a tag with an id.
    c.skip(17); // serialisation header
    c.skip(5);  // library record, then its name
    std::string library(c.lps());
    c.skip(5); // root class record
    c.skipStrings(1);
    if (c.i32() != 11) return false;
    c.skipStrings(11);
    // One kind byte per member, followed by the details: a byte for a primitive, a class name for
    // items.
    c.skip(11);
    for (int i = 0; i < 11; ++i) {
        if (i == 9) c.skipStrings(1);
        else c.skip(1);
    }
    c.skip(4);
    SaveRestoreRecord r;
    r.inPlayback = c.u8() != 0;
    r.isWeeklyChallenge = c.u8() != 0;
    r.weeklyChallengeIndex = c.i32();
    r.seed = c.i32();
    r.isDailyChallenge = c.u8() != 0;
    r.dailyChallengeVelmark = c.i32();
    r.dailyChallengeLevel = c.i32();
    r.dailyChallengePosition = c.i32();
    r.dailyChallengePositionX = c.i32();
    c.skip(5); // the reference to the list
    r.applyTurn = c.i32();
    c.skip(5); // the list record, its name, its three members
    c.skipStrings(1);
    c.skip(4);
    c.skipStrings(3);
    c.skip(3);
    c.skipStrings(1);
    // Library id of the array's class, the two primitive type codes, and the reference to the
    // array.
    c.skip(4 + 2 + 5);
    int32_t size = c.i32();
    int32_t version = c.i32();
    c.skip(5 + 1 + 4); // the array record
    int32_t capacity = c.i32();
    c.skip(1);
    c.skipStrings(1);
    c.skip(4);
    // Every item takes at least 26 bytes: a reference and its record.
    if (!c.ok() || size < 0 || capacity < size || static_cast<size_t>(size) > c.left() / 26) return false;
    const auto n = static_cast<size_t>(size);
    c.skip(5 * n);
    size_t nulls = static_cast<size_t>(capacity) - n;
    // Mirrors the writer's choice of null record: nothing, one byte, two bytes or five.
    c.skip(nulls == 0 ? 0 : nulls == 1 ? 1 : nulls < 256 ? 2 : 5);
    auto item = [&c] {
        SaveRestoreItemRecord it;
        it.card = c.fixed<uint16_t>();
        it.nCardsTurned = c.u8();
        it.pile = c.u8();
        it.score = c.i32();
        it.time = std::bit_cast<float>(c.fixed<uint32_t>());
        return it;
    };
    r.items.reserve(n);
    if (n > 0) {
        c.skip(5);
        c.skipStrings(1);
        c.skip(4);
        c.skipStrings(5);
        // Five kinds and five type codes, then the library id.
        c.skip(10 + 4);
        r.items.push_back(item());
    }
    for (size_t i = 1; i < n && c.ok(); ++i) {
        // Tag, own id and the id of the layout's object; none is examined here, as the comparison
        // at the end covers them.
        c.skip(9);
        r.items.push_back(item());
    }
    c.skip(1);
    // Bytes after the end record are left to the general reader, which ignores them. An empty
    // library name is turned away here because the writer would throw on it.
    if (!c.ok() || c.left() != 0 || library.empty()) return false;
    r.itemsList = {capacity, version};
    std::vector<uint8_t> again;
    writeSaveRestore(r, r.itemsList, again, library);
    // Catches whatever the skips passed over and any value that does not survive the round trip: a
    // boolean stored as 2 comes back as 1, and a negative version comes back as the item count.
    if (again.size() != bytes.size() || std::memcmp(again.data(), bytes.data(), bytes.size()) != 0) return false;
    out = std::move(r);
    return true;
}

SaveRestoreRecord readSaveRestore(std::span<const uint8_t> bytes) {
    SaveRestoreRecord r;
    if (readSaveRestoreLayout(bytes, r)) return r;
    return saveRestoreFromGraph(read(bytes));
}

// The list and array are made before the root, but this does not affect the stream, as the writer
// orders records by following references from the root. Unused slots are zeros here, not nulls,
// because the elements are primitives.
Graph calendarDataGraph(const CalendarDataRecord& r, const std::string& library) {
    Graph g;
    int32_t capacity, version;
    resolveList(r.flagsList, r.flags.size(), capacity, version);
    Array& arr = g.newArray(MemberType::primitiveOf(PrimitiveType::UInt64), ArrayShape::Single, {capacity});
    for (size_t i = 0; i < r.flags.size(); ++i) arr.elements[i] = r.flags[i];
    Object& list = listObject(g, kUInt64TypeName, arr, r.flags.size(), version,
                              MemberType::primitiveArray(PrimitiveType::UInt64));
    Object& root = g.newObject("calendarScript+CalendarData", library);
    root.add("flags", list);
    g.root = root;
    return g;
}

std::vector<uint8_t> writeCalendarData(const CalendarDataRecord& r, const std::string& library) {
    return write(calendarDataGraph(r, library));
}

CalendarDataRecord calendarDataFromGraph(const Graph& g) {
    const Object& o = rootObject(g, "calendarScript+CalendarData");
    ListView list = listOf(o, "flags");
    // Checked on the array's declaration because as<uint64_t>() below looks only at the entries in
    // use and would let an empty list of another type through.
    const MemberType& t = list.items->elementType;
    if (t.kind != BinaryType::Primitive || t.primitive != PrimitiveType::UInt64)
        throw Error("calendar flags are not UInt64");
    CalendarDataRecord r;
    r.flagsList = {static_cast<int32_t>(list.items->elements.size()), list.version};
    r.flags.reserve(list.size);
    for (int32_t i = 0; i < list.size; ++i) r.flags.push_back(list.items->elements[i].as<uint64_t>());
    return r;
}

CalendarDataRecord readCalendarData(std::span<const uint8_t> bytes) { return calendarDataFromGraph(read(bytes)); }

} // namespace nrbf
