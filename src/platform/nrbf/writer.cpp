/*
 * Turns a root value and everything reachable from it into one binary stream. The first mention of
 * an object or array gives it an id and queues it; its own record follows when the queue reaches
 * it, so references often point forward. Library records go out just before the first record that
 * needs them, and a class layout is spelled out once and then named by id. All ids come from one
 * counter, so the order of calls decides the numbering.
 */
#include "platform/nrbf/nrbf.h"

#include <bit>
#include <climits>
#include <cstring>
#include <deque>
#include <unordered_map>

#include "platform/nrbf/bytes.h"

namespace nrbf {
namespace {

// Good for one stream only: ids, queue and known layouts build up during run(), which also gives
// the buffer away.
class Writer {
public:
    std::vector<uint8_t> run(const Value& root);

private:
    std::vector<uint8_t> out_;
    int32_t next_ = 1;
    // Keyed by address, so an object reached by several paths is written once and a cycle ends.
    std::unordered_map<const void*, int32_t> ids_;
    // Exactly one of the two pointers is set.
    struct Pending {
        const Object* object;
        const Array* array;
    };
    // A queue in place of recursion keeps long chains from using up the call stack.
    std::deque<Pending> queue_;
    std::unordered_map<std::string, int32_t> libraries_;
    std::unordered_map<const ClassLayout*, int32_t> layoutIds_;  // layout -> object id carrying its metadata
    // Finds equal layouts that live in separate ClassLayout instances, which the address map above
    // cannot match.
    std::unordered_map<std::string, int32_t> layoutKeys_;

    // Throws before the counter could overflow; INT32_MAX itself is never handed out.
    int32_t newId() {
        if (next_ == INT32_MAX) throw Error("too many objects to write");
        return next_++;
    }
    void u8(uint8_t b) { out_.push_back(b); }
    template <class T> void fixed(T v) { putFixed(out_, v); }
    void i32(int32_t v) { fixed(v); }
    void lps(const std::string& s) { putLengthPrefixed(out_, s); }
    void record(RecordType t) { u8(static_cast<uint8_t>(t)); }
    // Uses the shortest encoding. U+20AC falls in the three-byte case and gives E2 82 AC.
    void utf8(char32_t c) {
        if (c < 0x80) u8(static_cast<uint8_t>(c));
        else if (c < 0x800) { u8(0xC0 | (c >> 6)); u8(0x80 | (c & 0x3F)); }
        else if (c < 0x10000) { u8(0xE0 | (c >> 12)); u8(0x80 | ((c >> 6) & 0x3F)); u8(0x80 | (c & 0x3F)); }
        else if (c <= 0x10FFFF) {
            u8(0xF0 | (c >> 18)); u8(0x80 | ((c >> 12) & 0x3F)); u8(0x80 | ((c >> 6) & 0x3F)); u8(0x80 | (c & 0x3F));
        } else throw Error("Char outside Unicode");
    }

    int32_t library(const std::string& n);
    int32_t refer(const void* p, const Object* o, const Array* a);
    void primitiveBytes(const Value& v, PrimitiveType declared);
    void typeKinds(const std::vector<MemberType>& types);
    void typeInfo(const MemberType& t);
    void valueRecord(const Value& v);
    void object(const Object& o);
    void array(const Array& a);
};

// Returns the id of a library and writes its record on first use. Call it only between records,
// since those bytes would otherwise land in the middle of one.
int32_t Writer::library(const std::string& n) {
    if (n.empty()) throw Error("a class record needs a library name");
    auto it = libraries_.find(n);
    if (it != libraries_.end()) return it->second;
    int32_t id = newId();
    record(RecordType::BinaryLibrary);
    i32(id);
    lps(n);
    libraries_.emplace(n, id);
    return id;
}

// Gives out the id before the target is written and queues the target only the first time. The
// address p is that of whichever of o and a is set.
int32_t Writer::refer(const void* p, const Object* o, const Array* a) {
    auto it = ids_.find(p);
    if (it != ids_.end()) return it->second;
    int32_t id = newId();
    ids_.emplace(p, id);
    queue_.push_back({o, a});
    return id;
}

// Writes the bare value with no type tag. The type must match the declaration exactly, because a
// reader relies on the declared size and a mismatch would shift everything after it.
void Writer::primitiveBytes(const Value& v, PrimitiveType declared) {
    if (v.primitiveType() != declared)
        throw Error(std::string("value ") + v.describe() + " where " + name(declared) + " is declared");
    switch (declared) {
    case PrimitiveType::Boolean: u8(v.as<bool>() ? 1 : 0); break;
    case PrimitiveType::Byte: u8(v.as<uint8_t>()); break;
    case PrimitiveType::Char: utf8(v.as<Char>().code); break;
    case PrimitiveType::Decimal: lps(v.as<Decimal>().text); break;
    // The bits are copied unchanged, so NaN payloads and negative zero survive.
    case PrimitiveType::Double: fixed(std::bit_cast<uint64_t>(v.as<double>())); break;
    case PrimitiveType::Int16: fixed(v.as<int16_t>()); break;
    case PrimitiveType::Int32: fixed(v.as<int32_t>()); break;
    case PrimitiveType::Int64: fixed(v.as<int64_t>()); break;
    case PrimitiveType::SByte: u8(static_cast<uint8_t>(v.as<int8_t>())); break;
    case PrimitiveType::Single: fixed(std::bit_cast<uint32_t>(v.as<float>())); break;
    case PrimitiveType::TimeSpan: fixed(v.as<TimeSpan>().ticks); break;
    case PrimitiveType::DateTime: fixed(v.as<DateTime>().raw); break;
    case PrimitiveType::UInt16: fixed(v.as<uint16_t>()); break;
    case PrimitiveType::UInt32: fixed(v.as<uint32_t>()); break;
    case PrimitiveType::UInt64: fixed(v.as<uint64_t>()); break;
    default: throw Error(std::string("cannot write primitive type ") + name(declared));
    }
}

// Writes the extra data that some kinds need after their kind byte; the kinds in the default case
// have none.
void Writer::typeInfo(const MemberType& t) {
    switch (t.kind) {
    case BinaryType::Primitive:
    case BinaryType::PrimitiveArray:
        if (t.primitive == PrimitiveType::None || t.primitive == PrimitiveType::Null ||
            t.primitive == PrimitiveType::String)
            throw Error(std::string("bad declared primitive type ") + name(t.primitive));
        u8(static_cast<uint8_t>(t.primitive));
        break;
    case BinaryType::SystemClass: lps(t.className); break;
    case BinaryType::Class:
        lps(t.className);
        // Relies on library() having been called for this name, which object() and array() do
        // before they start their record.
        i32(libraries_.at(t.libraryName));
        break;
    default: break;
    }
}

// Writes a value that describes itself, for places where no primitive type is declared. Objects
// and arrays become references here, never nested records.
void Writer::valueRecord(const Value& v) {
    if (v.isNull()) {
        record(RecordType::ObjectNull);
    } else if (auto s = v.string()) {
        record(RecordType::BinaryObjectString);
        // Strings are written in place with a new id each time, so the same text used twice
        // appears twice.
        i32(newId());
        lps(*s);
    } else if (auto o = v.object()) {
        record(RecordType::MemberReference);
        i32(refer(o, o, nullptr));
    } else if (auto a = v.array()) {
        record(RecordType::MemberReference);
        i32(refer(a, nullptr, a));
    } else {
        record(RecordType::MemberPrimitiveTyped);
        u8(static_cast<uint8_t>(v.primitiveType()));
        primitiveBytes(v, v.primitiveType());
    }
}

// Builds a text that is equal for layouts with the same class, library, members and types in the
// same order. The separators keep "ab", "c" apart from "a", "bc". Types are indexed by the name
// count, so object() checks the counts first.
static std::string layoutKey(const ClassLayout& l) {
    std::string k = l.className + '\x01' + l.libraryName + '\x01' + (l.hasMemberTypes ? 'T' : 'U');
    for (size_t i = 0; i < l.memberNames.size(); ++i) {
        const MemberType& t = l.memberTypes[i];
        k += '\x01' + l.memberNames[i] + '\x02' + char('0' + static_cast<int>(t.kind)) +
             char('0' + static_cast<int>(t.primitive)) + t.className + '\x02' + t.libraryName;
    }
    return k;
}

void Writer::object(const Object& o) {
    const ClassLayout& l = *o.layout;
    if (l.memberNames.size() != l.memberTypes.size() || l.memberNames.size() != o.values.size())
        throw Error("object " + l.className + " has members, types and values of different counts");
    int32_t id = ids_.at(&o);
    bool system = l.libraryName.empty();
    // The class's library and those of its member types must be out before the first byte of the
    // class record.
    int32_t lib = system ? 0 : library(l.libraryName);
    if (l.hasMemberTypes)
        for (const MemberType& t : l.memberTypes)
            if (t.kind == BinaryType::Class) library(t.libraryName);

    // Ids start at 1, which leaves 0 free to mean that no earlier record describes this layout.
    int32_t metadataId = 0;
    // The address is tried first because it is cheap; the text key is built only once per layout
    // instance, and its result is then remembered under the address.
    if (auto it = layoutIds_.find(&l); it != layoutIds_.end()) {
        metadataId = it->second;
    } else {
        std::string key = layoutKey(l);
        if (auto kt = layoutKeys_.find(key); kt != layoutKeys_.end()) metadataId = kt->second;
        else layoutKeys_.emplace(std::move(key), id);
        layoutIds_.emplace(&l, metadataId ? metadataId : id);
    }
    // The short form names the id of the object that spelled the layout out. If object 5 did so
    // and object 9 has an equal layout, 9 writes just the ids 9 and 5 before its values.
    if (metadataId) {
        record(RecordType::ClassWithId);
        i32(id);
        i32(metadataId);
    } else {
        if (system)
            record(l.hasMemberTypes ? RecordType::SystemClassWithMembersAndTypes : RecordType::SystemClassWithMembers);
        else
            record(l.hasMemberTypes ? RecordType::ClassWithMembersAndTypes : RecordType::ClassWithMembers);
        i32(id);
        lps(l.className);
        i32(static_cast<int32_t>(l.memberNames.size()));
        for (const auto& n : l.memberNames) lps(n);
        if (l.hasMemberTypes) {
            // Two passes, since the format puts all kind bytes first and the extra type data after
            // them.
            for (const MemberType& t : l.memberTypes) u8(static_cast<uint8_t>(t.kind));
            for (const MemberType& t : l.memberTypes) typeInfo(t);
        }
        if (!system) i32(lib);
    }
    for (size_t i = 0; i < o.values.size(); ++i) {
        const MemberType& t = l.memberTypes[i];
        // Declared primitives are bare bytes, also after a ClassWithId, where the types come from
        // the record it names. Without member types each value needs its own record.
        if (l.hasMemberTypes && t.kind == BinaryType::Primitive) primitiveBytes(o.values[i], t.primitive);
        else valueRecord(o.values[i]);
    }
}

// Checks the shape before writing anything for the array, then picks the most compact record that
// can express it.
void Writer::array(const Array& a) {
    size_t rank = a.lengths.size();
    if (rank < 1 || rank > 32) throw Error("array rank must be 1 to 32");
    size_t n = 1;
    for (int32_t l : a.lengths) {
        if (l < 0) throw Error("negative array length");
        n *= static_cast<size_t>(l);
    }
    // Lengths {2, 3} need exactly 6 elements; a reader derives the count from the lengths alone.
    if (n != a.elements.size()) throw Error("array elements do not match its lengths");
    if (!a.lowerBounds.empty() && a.lowerBounds.size() != rank) throw Error("array lower bounds do not match its rank");
    bool oneDim = a.shape == ArrayShape::Single || a.shape == ArrayShape::Jagged ||
                  a.shape == ArrayShape::SingleOffset || a.shape == ArrayShape::JaggedOffset;
    if (oneDim && rank != 1) throw Error("one-dimensional array type with several lengths");
    const MemberType& t = a.elementType;
    if (t.kind == BinaryType::Class) library(t.libraryName);
    int32_t id = ids_.at(&a);
    bool single = a.shape == ArrayShape::Single;
    if (single && t.kind == BinaryType::Primitive) {
        record(RecordType::ArraySinglePrimitive);
        i32(id);
        i32(a.lengths[0]);
        typeInfo(t);
    } else if (single && (t.kind == BinaryType::Object || t.kind == BinaryType::String)) {
        record(t.kind == BinaryType::Object ? RecordType::ArraySingleObject : RecordType::ArraySingleString);
        i32(id);
        i32(a.lengths[0]);
    } else {
        record(RecordType::BinaryArray);
        i32(id);
        u8(static_cast<uint8_t>(a.shape));
        i32(static_cast<int32_t>(rank));
        for (int32_t l : a.lengths) i32(l);
        // Only the offset shapes have room for lower bounds, and missing ones are written as
        // zeros.
        if (a.shape == ArrayShape::SingleOffset || a.shape == ArrayShape::JaggedOffset ||
            a.shape == ArrayShape::RectangularOffset)
            for (size_t i = 0; i < rank; ++i) i32(a.lowerBounds.empty() ? 0 : a.lowerBounds[i]);
        u8(static_cast<uint8_t>(t.kind));
        typeInfo(t);
    }
    // Primitive elements follow one another without tags, so a null among them throws.
    if (t.kind == BinaryType::Primitive) {
        for (const Value& e : a.elements) primitiveBytes(e, t.primitive);
        return;
    }
    // Joins neighbouring nulls into one record. An item followed by three nulls gives the item's
    // record and then one run of 3.
    for (size_t i = 0; i < n;) {
        if (!a.elements[i].isNull()) {
            valueRecord(a.elements[i]);
            ++i;
            continue;
        }
        size_t run = 1;
        while (i + run < n && a.elements[i + run].isNull()) ++run;
        if (run == 1) {
            record(RecordType::ObjectNull);
        } else if (run < 256) {
            record(RecordType::ObjectNullMultiple256);
            u8(static_cast<uint8_t>(run));
        } else {
            record(RecordType::ObjectNullMultiple);
            i32(static_cast<int32_t>(run));
        }
        i += run;
    }
}

// The header names the root as id 1 before anything is numbered, so the root has to receive the
// first id.
std::vector<uint8_t> Writer::run(const Value& root) {
    record(RecordType::SerializationHeader);
    i32(1);
    i32(-1);
    i32(1);
    i32(0);
    if (auto s = root.string()) {
        // A root string takes id 1 directly, so the counter is moved past it.
        next_ = 2;
        record(RecordType::BinaryObjectString);
        i32(1);
        lps(*s);
    } else if (root.object() || root.array()) {
        // On a fresh Writer this returns 1, as the header promises.
        if (auto o = root.object()) refer(o, o, nullptr);
        else refer(root.array(), nullptr, root.array());
        // Writing an entry may append more. The loop ends because refer() queues each address
        // once.
        while (!queue_.empty()) {
            Pending p = queue_.front();
            queue_.pop_front();
            if (p.object) object(*p.object);
            else array(*p.array);
        }
    } else {
        // Null and plain primitives have no record that could carry the root id.
        throw Error("the root must be an object, an array or a string");
    }
    record(RecordType::MessageEnd);
    // A member is not moved on return by itself; without the move the whole buffer would be
    // copied.
    return std::move(out_);
}

} // namespace

// Each call has its own Writer, so numbering starts afresh and a throw leaves the caller no
// partial stream.
std::vector<uint8_t> write(const Value& root) {
    Writer w;
    return w.run(root);
}

} // namespace nrbf
