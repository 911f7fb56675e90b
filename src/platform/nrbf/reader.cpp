/*
 * Parses a binary object stream in one forward pass followed by a fix-up pass. Reader::run()
 * checks the header and hands each top-level record to classRecord() or arrayRecord(); these read
 * their contents through valueRecord(), which calls them again for records nested inline.
 * References and library names may point forward, so the pass only notes them, and resolve() fills
 * them in after MessageEnd. All reads go through one cursor that checks the remaining bytes, and
 * slots are charged to a budget before they are allocated. A Reader is good for one run, since the
 * finished Graph is moved out of it.
 */
#include "platform/nrbf/nrbf.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <unordered_map>

namespace nrbf {
namespace {

// fixed() copies stream bytes straight into integers, which is right only when memory has the same
// byte order.
static_assert(std::endian::native == std::endian::little, "the stream is little-endian");

// A class record's metadata as the stream gives it; library ids are turned
// into names once the whole stream is read (a record may name a library whose
// record comes later).
struct Meta {
    std::shared_ptr<ClassLayout> layout;
    int32_t libraryId = 0;              // system classes: none
    bool system = true;
    std::vector<int32_t> typeLibraryIds; // per member, for Class-typed members
};

class Reader {
public:
    Reader(std::span<const uint8_t> bytes, const ReadLimits& limits)
        : data_(bytes), limits_(limits),
          valueBudget_(limits.maxValues) {}

    Graph run();

private:
    std::span<const uint8_t> data_;
    size_t pos_ = 0;
    ReadLimits limits_;
    // What is left of maxValues; take() only lowers it, so the limit covers the whole stream and
    // not one record.
    size_t valueBudget_;
    Graph g_;

    enum class NodeKind { Object, Array, String };
    // ptr must be cast back to the type that kind names; it is null for a string. Strings are held
    // by index because strings_ grows while nodes exist and would move them.
    struct Node {
        NodeKind kind;
        void* ptr;       // Object* or Array*
        size_t string;   // index into strings_
    };
    std::unordered_map<int32_t, Node> ids_;
    std::vector<std::string> strings_;
    std::unordered_map<int32_t, std::shared_ptr<Meta>> metas_; // by object id of a class record
    std::unordered_map<int32_t, std::string> libraries_;
    // A slot to fill once its target is known. The pointer stays valid because an object's values
    // and an array's elements get their full size before any content is read.
    struct Fixup {
        Value* slot;
        int32_t id;
        size_t offset;
    };
    std::vector<Fixup> fixups_;
    std::vector<std::pair<Object*, std::shared_ptr<Meta>>> classed_;
    struct ArrayLib {
        Array* array;
        int32_t libraryId;
        size_t offset;
    };
    std::vector<ArrayLib> arrayLibs_;

    [[noreturn]] void fail(const std::string& what) const { throw Error(what, pos_); }
    [[noreturn]] void failAt(const std::string& what, size_t at) const { throw Error(what, at); }

    // pos_ never passes the end, so this cannot wrap, and need() compares without an addition that
    // could overflow.
    size_t remaining() const { return data_.size() - pos_; }
    void need(size_t n) const {
        if (n > remaining()) fail("stream truncated");
    }
    uint8_t u8() {
        need(1);
        return data_[pos_++];
    }
    template <class T> T fixed() {
        need(sizeof(T));
        T v;
        std::memcpy(&v, data_.data() + pos_, sizeof(T));
        pos_ += sizeof(T);
        return v;
    }
    int32_t i32() { return fixed<int32_t>(); }
    int32_t count(const char* what) {
        int32_t n = i32();
        if (n < 0) fail(std::string("negative ") + what);
        return n;
    }
    std::string lps();
    Char utf8Char();
    Value primitive(PrimitiveType t);
    PrimitiveType primitiveType();
    MemberType typeInfo(BinaryType kind, int32_t* libraryId);
    // Called before the allocation it pays for: at the default limit of 2097152, an object array
    // that declares 3000000 elements is refused while it is still a few bytes of input.
    void take(size_t n) {
        if (n > valueBudget_) fail("stream creates too many values");
        valueBudget_ -= n;
    }

    // Objects, arrays and strings share one id space; a reference could not tell two holders of an
    // id apart.
    void registerNode(int32_t id, Node n, size_t at) {
        if (!ids_.emplace(id, n).second) failAt("duplicate object id " + std::to_string(id), at);
    }

    void library();
    Object* classRecord(RecordType rt, size_t depth);
    Array* arrayRecord(RecordType rt, size_t depth);
    // Reads one value record into slot. Returns the number of nulls of a null
    // run (only where allowNullRuns), else 0.
    size_t valueRecord(Value& slot, size_t depth, bool allowNullRuns);
    void readElements(Array& a, size_t depth);
    void resolve();
};

std::string Reader::lps() {
    // 7 bits per byte, at most 5 bytes, at most 2^31 - 1.
    uint32_t len = 0;
    for (int i = 0;; ++i) {
        if (i == 5) fail("bad string length");
        uint8_t b = u8();
        // The low group comes first: AC 02 is 0x2C + (2 << 7) = 300.
        len |= uint32_t(b & 0x7F) << (7 * i);
        if (!(b & 0x80)) {
            // Four bytes give 28 bits, so the fifth may add 3 more; anything above 7 would pass
            // 2^31 - 1.
            if (i == 4 && b > 7) fail("bad string length");
            break;
        }
    }
    need(len);
    std::string s(reinterpret_cast<const char*>(data_.data() + pos_), len);
    pos_ += len;
    return s;
}

// Reads one character whose length only its first byte tells: E2 82 AC starts with 2, becomes (2
// << 6) | 2 = 130, then (130 << 6) | 0x2C = 0x20AC.
Char Reader::utf8Char() {
    size_t at = pos_;
    uint8_t b = u8();
    int extra;
    char32_t cp;
    if (b < 0x80) return Char{b};
    if ((b & 0xE0) == 0xC0) { extra = 1; cp = b & 0x1F; }
    else if ((b & 0xF0) == 0xE0) { extra = 2; cp = b & 0x0F; }
    else if ((b & 0xF8) == 0xF0) { extra = 3; cp = b & 0x07; }
    else failAt("bad UTF-8 in Char", at);
    for (int i = 0; i < extra; ++i) {
        uint8_t c = u8();
        if ((c & 0xC0) != 0x80) failAt("bad UTF-8 in Char", at);
        cp = (cp << 6) | (c & 0x3F);
    }
    // A four-byte form can hold up to 0x1FFFFF, more than Unicode defines.
    if (cp > 0x10FFFF) failAt("bad UTF-8 in Char", at);
    return Char{cp};
}

// Rejecting unknown codes here, None, Null and String among them, leaves primitive() with types it
// can read.
PrimitiveType Reader::primitiveType() {
    size_t at = pos_;
    uint8_t t = u8();
    switch (static_cast<PrimitiveType>(t)) {
    case PrimitiveType::Boolean: case PrimitiveType::Byte: case PrimitiveType::Char: case PrimitiveType::Decimal:
    case PrimitiveType::Double: case PrimitiveType::Int16: case PrimitiveType::Int32: case PrimitiveType::Int64:
    case PrimitiveType::SByte: case PrimitiveType::Single: case PrimitiveType::TimeSpan: case PrimitiveType::DateTime:
    case PrimitiveType::UInt16: case PrimitiveType::UInt32: case PrimitiveType::UInt64:
        return static_cast<PrimitiveType>(t);
    default: failAt("bad primitive type " + std::to_string(t), at);
    }
}

Value Reader::primitive(PrimitiveType t) {
    switch (t) {
    case PrimitiveType::Boolean: return Value(u8() != 0);
    case PrimitiveType::Byte: return Value(u8());
    case PrimitiveType::Char: return Value(utf8Char());
    case PrimitiveType::Decimal: return Value(Decimal{lps()});
    case PrimitiveType::Double: return Value(std::bit_cast<double>(fixed<uint64_t>()));
    case PrimitiveType::Int16: return Value(fixed<int16_t>());
    case PrimitiveType::Int32: return Value(fixed<int32_t>());
    case PrimitiveType::Int64: return Value(fixed<int64_t>());
    case PrimitiveType::SByte: return Value(static_cast<int8_t>(u8()));
    case PrimitiveType::Single: return Value(std::bit_cast<float>(fixed<uint32_t>()));
    case PrimitiveType::TimeSpan: return Value(TimeSpan{fixed<int64_t>()});
    case PrimitiveType::DateTime: return Value(DateTime{fixed<uint64_t>()});
    case PrimitiveType::UInt16: return Value(fixed<uint16_t>());
    case PrimitiveType::UInt32: return Value(fixed<uint32_t>());
    case PrimitiveType::UInt64: return Value(fixed<uint64_t>());
    default: fail(std::string("bad primitive type ") + name(t));
    }
}

// The additional info that follows the BinaryTypeEnum bytes.
MemberType Reader::typeInfo(BinaryType kind, int32_t* libraryId) {
    MemberType t;
    t.kind = kind;
    switch (kind) {
    case BinaryType::Primitive:
    case BinaryType::PrimitiveArray: t.primitive = primitiveType(); break;
    case BinaryType::SystemClass: t.className = lps(); break;
    case BinaryType::Class:
        // Only this kind carries a library id; for the others *libraryId keeps the caller's value.
        t.className = lps();
        *libraryId = i32();
        break;
    case BinaryType::String:
    case BinaryType::Object:
    case BinaryType::ObjectArray:
    case BinaryType::StringArray: break;
    default: fail("bad binary type " + std::to_string(static_cast<int>(kind)));
    }
    return t;
}

void Reader::library() {
    size_t at = pos_;
    int32_t id = i32();
    std::string n = lps();
    // Library ids are separate from object ids, so the same number may appear in both. n is copied
    // here because it is moved into the graph's own map next.
    if (!libraries_.emplace(id, n).second) failAt("duplicate library id " + std::to_string(id), at);
    g_.libraries[id] = std::move(n);
}

Object* Reader::classRecord(RecordType rt, size_t depth) {
    // The caller has already consumed the record type byte, so step back to it for error
    // positions.
    size_t at = pos_ - 1;
    std::shared_ptr<Meta> meta;
    int32_t id;
    if (rt == RecordType::ClassWithId) {
        id = i32();
        int32_t metadataId = i32();
        // Metadata must come earlier in the stream than its use, unlike the target of a
        // MemberReference. The new object shares that layout, so the record repeats neither names
        // nor types.
        auto it = metas_.find(metadataId);
        if (it == metas_.end()) failAt("ClassWithId refers to unknown metadata " + std::to_string(metadataId), at);
        meta = it->second;
    } else {
        meta = std::make_shared<Meta>();
        meta->layout = std::make_shared<ClassLayout>();
        ClassLayout& l = *meta->layout;
        id = i32();
        l.className = lps();
        int32_t n = count("member count");
        // Every member name takes at least its length byte.
        need(static_cast<size_t>(n));
        // A count of two billion in a short stream has failed by now, before this reserve.
        l.memberNames.reserve(n);
        for (int32_t i = 0; i < n; ++i) l.memberNames.push_back(lps());
        l.hasMemberTypes = rt == RecordType::SystemClassWithMembersAndTypes || rt == RecordType::ClassWithMembersAndTypes;
        meta->typeLibraryIds.assign(n, 0);
        if (l.hasMemberTypes) {
            need(static_cast<size_t>(n));
            std::vector<BinaryType> kinds(n);
            // The stream holds the kind bytes of all members first and then their extra info,
            // hence two loops.
            for (int32_t i = 0; i < n; ++i) {
                uint8_t k = u8();
                if (k > 7) fail("bad binary type " + std::to_string(k));
                kinds[i] = static_cast<BinaryType>(k);
            }
            l.memberTypes.reserve(n);
            for (int32_t i = 0; i < n; ++i) l.memberTypes.push_back(typeInfo(kinds[i], &meta->typeLibraryIds[i]));
        } else {
            // Without declared types each member is read as a full record, which is what Object
            // leads to below.
            l.memberTypes.assign(n, MemberType::object());
        }
        meta->system = rt == RecordType::SystemClassWithMembers || rt == RecordType::SystemClassWithMembersAndTypes;
        // The library id closes the metadata, after the member types, so it can be read only now.
        if (!meta->system) meta->libraryId = i32();
    }
    const ClassLayout& l = *meta->layout;
    // Charged for each object, ClassWithId included, since that record asks for all its slots in
    // nine bytes.
    take(l.memberNames.size());
    Object& o = g_.newObject(meta->layout);
    o.id = id;
    // Registered before the members are read, so that a nested record reusing the id is refused
    // and a nested ClassWithId can name this object's metadata.
    registerNode(id, {NodeKind::Object, &o, 0}, at);
    // Also done for ClassWithId, so later records may name any earlier object of the class and not
    // just the first.
    metas_.emplace(id, meta);
    classed_.push_back({&o, meta});
    for (size_t i = 0; i < l.memberNames.size(); ++i) {
        const MemberType& t = l.memberTypes[i];
        // Primitive members are bare bytes with no record type in front; the rest are records. A
        // member is one slot, so null runs are refused.
        if (t.kind == BinaryType::Primitive) o.values[i] = primitive(t.primitive);
        else valueRecord(o.values[i], depth, false);
    }
    return &o;
}

Array* Reader::arrayRecord(RecordType rt, size_t depth) {
    size_t at = pos_ - 1;
    int32_t id = i32();
    ArrayShape shape = ArrayShape::Single;
    std::vector<int32_t> lengths, lowerBounds;
    MemberType elementType;
    int32_t libraryId = 0;
    switch (rt) {
    case RecordType::ArraySinglePrimitive:
        lengths = {count("array length")};
        elementType = MemberType::primitiveOf(primitiveType());
        break;
    case RecordType::ArraySingleObject:
        lengths = {count("array length")};
        elementType = MemberType::object();
        break;
    case RecordType::ArraySingleString:
        lengths = {count("array length")};
        elementType = MemberType::string();
        break;
    default: { // BinaryArray
        uint8_t s = u8();
        if (s > 5) fail("bad array type " + std::to_string(s));
        shape = static_cast<ArrayShape>(s);
        int32_t rank = i32();
        if (rank < 1 || rank > 32) fail("bad array rank " + std::to_string(rank));
        if ((shape == ArrayShape::Single || shape == ArrayShape::Jagged || shape == ArrayShape::SingleOffset ||
             shape == ArrayShape::JaggedOffset) && rank != 1)
            fail("one-dimensional array type with rank " + std::to_string(rank));
        for (int32_t i = 0; i < rank; ++i) lengths.push_back(count("array length"));
        // Only the offset shapes store lower bounds; these follow all the lengths and may be
        // negative, so count() is not used.
        if (shape == ArrayShape::SingleOffset || shape == ArrayShape::JaggedOffset ||
            shape == ArrayShape::RectangularOffset)
            for (int32_t i = 0; i < rank; ++i) lowerBounds.push_back(i32());
        uint8_t k = u8();
        if (k > 7) fail("bad binary type " + std::to_string(k));
        elementType = typeInfo(static_cast<BinaryType>(k), &libraryId);
        break;
    }
    }
    // Saturating product: anything that large fails the checks below.
    size_t n = 1;
    for (int32_t l : lengths) {
        // A zero length empties the whole array, whatever the other lengths, and must not reach
        // the division below.
        if (l == 0) { n = 0; break; }
        n = n > SIZE_MAX / static_cast<size_t>(l) ? SIZE_MAX : n * static_cast<size_t>(l);
    }
    if (elementType.kind == BinaryType::Primitive) {
        // Every primitive takes at least one byte; fixed-size ones exactly theirs.
        size_t each = 1;
        switch (elementType.primitive) {
        case PrimitiveType::Int16: case PrimitiveType::UInt16: each = 2; break;
        case PrimitiveType::Int32: case PrimitiveType::UInt32: case PrimitiveType::Single: each = 4; break;
        case PrimitiveType::Int64: case PrimitiveType::UInt64: case PrimitiveType::Double:
        case PrimitiveType::TimeSpan: case PrimitiveType::DateTime: each = 8; break;
        default: break;
        }
        // Dividing avoids the overflow of n * each: with 10 bytes left, 10 / 4 allows two Int32
        // values and a third fails.
        if (n > remaining() / each) fail("array longer than the stream");
    }
    // Arrays of records skip the byte check above because one null run can fill many slots, so for
    // them this budget is the bound.
    take(n);
    auto& a = g_.newArray(elementType, shape, lengths, lowerBounds);
    a.id = id;
    registerNode(id, {NodeKind::Array, &a, 0}, at);
    if (elementType.kind == BinaryType::Class) arrayLibs_.push_back({&a, libraryId, at});
    readElements(a, depth);
    return &a;
}

void Reader::readElements(Array& a, size_t depth) {
    if (a.elementType.kind == BinaryType::Primitive) {
        PrimitiveType t = a.elementType.primitive;
        // Elements are packed values without record headers, so null runs cannot occur.
        for (auto& e : a.elements) e = primitive(t);
        return;
    }
    size_t n = a.elements.size();
    for (size_t i = 0; i < n;) {
        size_t at = pos_;
        size_t nulls = valueRecord(a.elements[i], depth, true);
        if (nulls == 0) { ++i; continue; }
        // With 5 elements and i at 2, a run of 3 stops exactly at the end and a run of 4 fails.
        if (nulls > n - i) failAt("null run overruns the array", at);
        i += nulls; // slots start as nulls
    }
}

size_t Reader::valueRecord(Value& slot, size_t depth, bool allowNullRuns) {
    // Repeats only after library records, which fill no slot; every other case returns or throws.
    for (;;) {
        size_t at = pos_;
        uint8_t b = u8();
        auto rt = static_cast<RecordType>(b);
        switch (rt) {
        case RecordType::BinaryLibrary: library(); continue; // precedes an inline class record
        case RecordType::ClassWithId:
        case RecordType::SystemClassWithMembers:
        case RecordType::ClassWithMembers:
        case RecordType::SystemClassWithMembersAndTypes:
        case RecordType::ClassWithMembersAndTypes:
            // Top-level records run at depth 1, so with maxDepth 64 a record at depth 64 is read
            // but one inside it is refused. This bounds the recursion through classRecord() and
            // arrayRecord().
            if (depth >= limits_.maxDepth) failAt("records nested too deeply", at);
            slot = classRecord(rt, depth + 1);
            return 0;
        case RecordType::BinaryArray:
        case RecordType::ArraySinglePrimitive:
        case RecordType::ArraySingleObject:
        case RecordType::ArraySingleString:
            if (depth >= limits_.maxDepth) failAt("records nested too deeply", at);
            slot = arrayRecord(rt, depth + 1);
            return 0;
        case RecordType::BinaryObjectString: {
            int32_t id = i32();
            strings_.push_back(lps());
            registerNode(id, {NodeKind::String, nullptr, strings_.size() - 1}, at);
            slot = strings_.back();
            return 0;
        }
        case RecordType::MemberPrimitiveTyped: slot = primitive(primitiveType()); return 0;
        // The slot is filled by resolve(), even when the target has been read already, so backward
        // and forward references take one path.
        case RecordType::MemberReference: fixups_.push_back({&slot, i32(), at}); return 0;
        case RecordType::ObjectNull: slot = Value(); return 0;
        case RecordType::ObjectNullMultiple256:
        case RecordType::ObjectNullMultiple: {
            if (!allowNullRuns) failAt(std::string(name(rt)) + " outside an array", at);
            size_t n = rt == RecordType::ObjectNullMultiple256 ? u8() : static_cast<size_t>(count("null count"));
            // Zero is the return value for a single slot dealt with, so an empty run could not be
            // told from it.
            if (n == 0) failAt("empty null run", at);
            slot = Value();
            return n;
        }
        case RecordType::MethodCall:
        case RecordType::MethodReturn: failAt(std::string("unsupported record ") + name(rt), at);
        default: failAt("unexpected record type " + std::to_string(b) + " for a value", at);
        }
    }
}

void Reader::resolve() {
    for (const Fixup& f : fixups_) {
        auto it = ids_.find(f.id);
        if (it == ids_.end()) failAt("reference to unknown object " + std::to_string(f.id), f.offset);
        const Node& n = it->second;
        if (n.kind == NodeKind::Object) *f.slot = static_cast<Object*>(n.ptr);
        else if (n.kind == NodeKind::Array) *f.slot = static_cast<Array*>(n.ptr);
        else {
            // Each reference copies the string: charge it, so that many
            // references to one long string cannot claim unbounded memory.
            take(1 + strings_[n.string].size() / sizeof(Value));
            *f.slot = strings_[n.string];
        }
    }
    auto lib = [&](int32_t id, size_t at) -> const std::string& {
        auto it = libraries_.find(id);
        if (it == libraries_.end()) failAt("unknown library id " + std::to_string(id), at);
        return it->second;
    };
    // Layouts are shared between the objects of one class record; fill each once.
    std::unordered_map<const Meta*, bool> done;
    for (auto& [o, meta] : classed_) {
        if (!done.emplace(meta.get(), true).second) continue;
        ClassLayout& l = *meta->layout;
        // A system class has no library record, so its library name stays empty. No position was
        // kept for these ids, hence npos in the error.
        if (!meta->system) l.libraryName = lib(meta->libraryId, Error::npos);
        for (size_t i = 0; i < l.memberTypes.size(); ++i)
            if (l.memberTypes[i].kind == BinaryType::Class)
                l.memberTypes[i].libraryName = lib(meta->typeLibraryIds[i], Error::npos);
    }
    for (const ArrayLib& al : arrayLibs_) al.array->elementType.libraryName = lib(al.libraryId, al.offset);
}

Graph Reader::run() {
    if (u8() != static_cast<uint8_t>(RecordType::SerializationHeader)) failAt("not a serialization stream", 0);
    int32_t rootId = i32();
    i32(); // header id
    int32_t major = i32(), minor = i32();
    if (major != 1 || minor != 0)
        fail("unsupported stream version " + std::to_string(major) + "." + std::to_string(minor));
    // continue moves to the next record; the break under MessageEnd leaves only the switch, and
    // the one after the switch ends the loop.
    for (;;) {
        size_t at = pos_;
        uint8_t b = u8();
        auto rt = static_cast<RecordType>(b);
        switch (rt) {
        case RecordType::MessageEnd: break;
        case RecordType::BinaryLibrary: library(); continue;
        case RecordType::ClassWithId:
        case RecordType::SystemClassWithMembers:
        case RecordType::ClassWithMembers:
        case RecordType::SystemClassWithMembersAndTypes:
        case RecordType::ClassWithMembersAndTypes: classRecord(rt, 1); continue;
        case RecordType::BinaryArray:
        case RecordType::ArraySinglePrimitive:
        case RecordType::ArraySingleObject:
        case RecordType::ArraySingleString: arrayRecord(rt, 1); continue;
        case RecordType::BinaryObjectString: {
            int32_t id = i32();
            strings_.push_back(lps());
            registerNode(id, {NodeKind::String, nullptr, strings_.size() - 1}, at);
            continue;
        }
        case RecordType::MethodCall:
        case RecordType::MethodReturn: failAt(std::string("unsupported record ") + name(rt), at);
        default: failAt("unexpected record type " + std::to_string(b), at);
        }
        break;
    }
    resolve();
    auto it = ids_.find(rootId);
    if (it == ids_.end()) fail("root object " + std::to_string(rootId) + " not found");
    const Node& n = it->second;
    if (n.kind == NodeKind::Object) g_.root = static_cast<Object*>(n.ptr);
    else if (n.kind == NodeKind::Array) g_.root = static_cast<Array*>(n.ptr);
    else g_.root = strings_[n.string];
    // Moving keeps the pointers in values valid, since the graph owns its objects and arrays
    // through unique_ptr.
    return std::move(g_);
}

} // namespace

Graph read(std::span<const uint8_t> bytes, const ReadLimits& limits) {
    Reader r(bytes, limits);
    return r.run();
}

ReadResult tryRead(std::span<const uint8_t> bytes, const ReadLimits& limits) {
    ReadResult res;
    try {
        // An exception leaves graph empty, and that is what ReadResult's bool conversion tests.
        res.graph = read(bytes, limits);
    } catch (const Error& e) {
        res.error = e.what();
    } catch (const std::bad_alloc&) {
        res.error = "out of memory";
    }
    return res;
}

} // namespace nrbf
