/*
 * Builds, names, looks up and compares the values of an object graph held in memory. A Graph owns
 * its objects and arrays, while a Value that refers to one holds a plain pointer, so such values
 * are good only as long as the graph lives. Several objects may share one layout, which pairs with
 * an object's values by index and is copied before one of them grows. Comparison walks two graphs
 * by content, not by address, and copes with cycles.
 */
#include "platform/nrbf/nrbf.h"

#include <cstring>
#include <set>
#include <utility>

namespace nrbf {

// The return after the switch serves a number outside the enum, such as a raw byte cast to this
// type, so a message can still be made from it.
const char* name(PrimitiveType t) {
    switch (t) {
    case PrimitiveType::None: return "None";
    case PrimitiveType::Boolean: return "Boolean";
    case PrimitiveType::Byte: return "Byte";
    case PrimitiveType::Char: return "Char";
    case PrimitiveType::Decimal: return "Decimal";
    case PrimitiveType::Double: return "Double";
    case PrimitiveType::Int16: return "Int16";
    case PrimitiveType::Int32: return "Int32";
    case PrimitiveType::Int64: return "Int64";
    case PrimitiveType::SByte: return "SByte";
    case PrimitiveType::Single: return "Single";
    case PrimitiveType::TimeSpan: return "TimeSpan";
    case PrimitiveType::DateTime: return "DateTime";
    case PrimitiveType::UInt16: return "UInt16";
    case PrimitiveType::UInt32: return "UInt32";
    case PrimitiveType::UInt64: return "UInt64";
    case PrimitiveType::Null: return "Null";
    case PrimitiveType::String: return "String";
    }
    return "unknown";
}

const char* name(RecordType t) {
    switch (t) {
    case RecordType::SerializationHeader: return "SerializationHeader";
    case RecordType::ClassWithId: return "ClassWithId";
    case RecordType::SystemClassWithMembers: return "SystemClassWithMembers";
    case RecordType::ClassWithMembers: return "ClassWithMembers";
    case RecordType::SystemClassWithMembersAndTypes: return "SystemClassWithMembersAndTypes";
    case RecordType::ClassWithMembersAndTypes: return "ClassWithMembersAndTypes";
    case RecordType::BinaryObjectString: return "BinaryObjectString";
    case RecordType::BinaryArray: return "BinaryArray";
    case RecordType::MemberPrimitiveTyped: return "MemberPrimitiveTyped";
    case RecordType::MemberReference: return "MemberReference";
    case RecordType::ObjectNull: return "ObjectNull";
    case RecordType::MessageEnd: return "MessageEnd";
    case RecordType::BinaryLibrary: return "BinaryLibrary";
    case RecordType::ObjectNullMultiple256: return "ObjectNullMultiple256";
    case RecordType::ObjectNullMultiple: return "ObjectNullMultiple";
    case RecordType::ArraySinglePrimitive: return "ArraySinglePrimitive";
    case RecordType::ArraySingleObject: return "ArraySingleObject";
    case RecordType::ArraySingleString: return "ArraySingleString";
    case RecordType::MethodCall: return "MethodCall";
    case RecordType::MethodReturn: return "MethodReturn";
    }
    return "unknown";
}

// Error::npos means that no position is known and leaves the text as it is. With offset 17, "bad
// tag" becomes "bad tag (at byte 17)".
static std::string withOffset(const std::string& what, size_t offset) {
    if (offset == Error::npos) return what;
    return what + " (at byte " + std::to_string(offset) + ")";
}

Error::Error(const std::string& what, size_t off) : std::runtime_error(withOffset(what, off)), offset(off) {}

// Whatever is not null, text, object or array counts as Primitive, and that includes the struct
// types such as Char, Decimal and DateTime.
Value::Kind Value::kind() const {
    if (is<Null>()) return Kind::Null;
    if (is<std::string>()) return Kind::String;
    if (is<Object*>()) return Kind::Object;
    if (is<Array*>()) return Kind::Array;
    return Kind::Primitive;
}

// The overload is picked by the exact type held. A new alternative in the variant needs its own
// line here, or it may fail to compile or convert silently to another type.
PrimitiveType Value::primitiveType() const {
    struct V {
        PrimitiveType operator()(const Null&) const { return PrimitiveType::Null; }
        PrimitiveType operator()(bool) const { return PrimitiveType::Boolean; }
        PrimitiveType operator()(uint8_t) const { return PrimitiveType::Byte; }
        PrimitiveType operator()(int8_t) const { return PrimitiveType::SByte; }
        PrimitiveType operator()(const Char&) const { return PrimitiveType::Char; }
        PrimitiveType operator()(int16_t) const { return PrimitiveType::Int16; }
        PrimitiveType operator()(uint16_t) const { return PrimitiveType::UInt16; }
        PrimitiveType operator()(int32_t) const { return PrimitiveType::Int32; }
        PrimitiveType operator()(uint32_t) const { return PrimitiveType::UInt32; }
        PrimitiveType operator()(int64_t) const { return PrimitiveType::Int64; }
        PrimitiveType operator()(uint64_t) const { return PrimitiveType::UInt64; }
        PrimitiveType operator()(float) const { return PrimitiveType::Single; }
        PrimitiveType operator()(double) const { return PrimitiveType::Double; }
        PrimitiveType operator()(const Decimal&) const { return PrimitiveType::Decimal; }
        PrimitiveType operator()(const DateTime&) const { return PrimitiveType::DateTime; }
        PrimitiveType operator()(const TimeSpan&) const { return PrimitiveType::TimeSpan; }
        PrimitiveType operator()(const std::string&) const { return PrimitiveType::String; }
        // Without the two pointer overloads a pointer would convert to bool and be reported as
        // Boolean.
        PrimitiveType operator()(Object*) const { return PrimitiveType::None; }
        PrimitiveType operator()(Array*) const { return PrimitiveType::None; }
    };
    return std::visit(V{}, v_);
}

// Short text for error messages: an object gives its class name, an array gives no element type,
// and text comes out as "String" through primitiveType().
std::string Value::describe() const {
    if (auto o = object()) return "object " + o->className();
    if (array()) return "array";
    if (is<Null>()) return "null";
    return name(primitiveType());
}

// Linear search in layout order, so the first of two equal names wins. The result points into
// values and goes stale when add() makes that vector grow.
const Value* Object::find(std::string_view member) const {
    // The value count is tested first, so an object without values never touches its layout
    // pointer.
    for (size_t i = 0; i < values.size() && i < layout->memberNames.size(); ++i)
        if (layout->memberNames[i] == member) return &values[i];
    return nullptr;
}

Value* Object::find(std::string_view member) {
    return const_cast<Value*>(static_cast<const Object*>(this)->find(member));
}

// For members that have to exist: a missing one throws with the class and member name, where
// find() returns null.
const Value& Object::at(std::string_view member) const {
    if (auto v = find(member)) return *v;
    throw Error("object " + className() + " has no member " + std::string(member));
}

Object& Object::add(std::string member, Value value) {
    // The type is taken in a statement of its own because the call below moves the value away, and
    // the order in which arguments are evaluated is not fixed.
    MemberType t = typeOf(value);
    return add(std::move(member), std::move(value), std::move(t));
}

// Copy on write: a layout that anyone else still holds is replaced by a private copy first.
// Otherwise the other objects would gain a member name for which they have no value.
Object& Object::add(std::string member, Value value, MemberType type) {
    if (!layout) layout = std::make_shared<ClassLayout>();
    else if (layout.use_count() > 1) layout = std::make_shared<ClassLayout>(*layout);
    // Names, types and values grow together, since index i must mean the same member in all three;
    // the writer refuses objects whose counts differ.
    layout->memberNames.push_back(std::move(member));
    layout->memberTypes.push_back(std::move(type));
    values.push_back(std::move(value));
    return *this;
}

// An empty library name marks a system class, which typeOf() and the writer both test for. The
// object starts with no members and is filled through add().
Object& Graph::newObject(std::string className, std::string libraryName) {
    auto layout = std::make_shared<ClassLayout>();
    layout->className = std::move(className);
    layout->libraryName = std::move(libraryName);
    return newObject(std::move(layout));
}

// Shares the given layout, which must not be null. Each member starts as a default Value for the
// caller to replace.
Object& Graph::newObject(std::shared_ptr<ClassLayout> layout) {
    auto o = std::make_unique<Object>();
    // Has to come before the move below, which empties the layout pointer.
    o->values.resize(layout->memberNames.size());
    o->layout = std::move(layout);
    // Each object has its own heap allocation, so references handed out earlier stay good when
    // this list grows.
    objects_.push_back(std::move(o));
    return *objects_.back();
}

Array& Graph::newArray(MemberType elementType, std::vector<Value> elements) {
    auto a = std::make_unique<Array>();
    a->elementType = std::move(elementType);
    // The length is read before the elements are moved out on the next step.
    a->lengths = {static_cast<int32_t>(elements.size())};
    a->elements = std::move(elements);
    arrays_.push_back(std::move(a));
    return *arrays_.back();
}

// Makes an array of any rank with its elements already filled in. Lengths {2, 3} give 6 elements;
// a negative length counts as 0 here but stays in lengths, where the writer rejects it.
Array& Graph::newArray(MemberType elementType, ArrayShape shape, std::vector<int32_t> lengths,
                       std::vector<int32_t> lowerBounds) {
    auto a = std::make_unique<Array>();
    size_t n = 1;
    for (int32_t l : lengths) n *= static_cast<size_t>(l < 0 ? 0 : l);
    // Primitive elements start at a typed zero because the writer accepts no null among them. This
    // reads elementType, so it must precede the move below.
    Value fill = elementType.kind == BinaryType::Primitive ? zeroOf(elementType.primitive) : Value();
    a->elements.assign(n, fill);
    a->elementType = std::move(elementType);
    a->shape = shape;
    a->lengths = std::move(lengths);
    a->lowerBounds = std::move(lowerBounds);
    arrays_.push_back(std::move(a));
    return *arrays_.back();
}

// One comma fewer than there are dimensions: one length gives "[]", three give "[,,]".
static std::string arraySuffix(const Array& a) {
    if (a.lengths.size() <= 1) return "[]";
    return "[" + std::string(a.lengths.size() - 1, ',') + "]";
}

// Finds the declared type that a member holding this value would get. Null carries no type of its
// own and is declared as Object.
MemberType typeOf(const Value& v) {
    if (v.isNull()) return MemberType::object();
    if (v.string()) return MemberType::string();
    if (auto o = v.object()) {
        if (o->libraryName().empty()) return MemberType::systemClass(o->className());
        return MemberType::userClass(o->className(), o->libraryName());
    }
    if (auto a = v.array()) {
        // The dedicated array kinds cover only plain one-dimensional arrays; other shapes of
        // primitives, strings or objects break out to the Object fallback.
        bool single = a->lengths.size() == 1 && a->shape == ArrayShape::Single;
        const MemberType& e = a->elementType;
        switch (e.kind) {
        case BinaryType::Primitive:
            if (single) return MemberType::primitiveArray(e.primitive);
            break;
        case BinaryType::String:
            if (single) return MemberType::stringArray();
            break;
        case BinaryType::Object:
            if (single) return MemberType::objectArray();
            break;
        // Arrays of classes need no such test, as the name itself carries the rank: a
        // two-dimensional array of "Cell" is declared as "Cell[,]".
        case BinaryType::SystemClass: return MemberType::systemClass(e.className + arraySuffix(*a));
        case BinaryType::Class: return MemberType::userClass(e.className + arraySuffix(*a), e.libraryName);
        default: break;
        }
        // Object suits whatever is left, because the writer stores a member so declared as a full
        // record and not as bare bytes.
        return MemberType::object();
    }
    return MemberType::primitiveOf(v.primitiveType());
}

// None, Null and String have no zero and give a default Value.
Value zeroOf(PrimitiveType t) {
    switch (t) {
    case PrimitiveType::Boolean: return Value(false);
    case PrimitiveType::Byte: return Value(uint8_t(0));
    case PrimitiveType::Char: return Value(Char{});
    // Decimals are kept as text, so zero is the digit and not an empty string.
    case PrimitiveType::Decimal: return Value(Decimal{"0"});
    case PrimitiveType::Double: return Value(0.0);
    case PrimitiveType::Int16: return Value(int16_t(0));
    case PrimitiveType::Int32: return Value(int32_t(0));
    case PrimitiveType::Int64: return Value(int64_t(0));
    case PrimitiveType::SByte: return Value(int8_t(0));
    case PrimitiveType::Single: return Value(0.0f);
    case PrimitiveType::TimeSpan: return Value(TimeSpan{});
    case PrimitiveType::DateTime: return Value(DateTime{});
    case PrimitiveType::UInt16: return Value(uint16_t(0));
    case PrimitiveType::UInt32: return Value(uint32_t(0));
    case PrimitiveType::UInt64: return Value(uint64_t(0));
    default: return Value();
    }
}

namespace {

// Walks pairs with an explicit stack (graphs may be long chains); a pair met
// again is already being compared, which ends the walk on cycles.
struct Equal {
    // Holds pairs, not single addresses, because one object may have to be compared with several
    // partners.
    std::set<std::pair<const void*, const void*>> seen;
    std::vector<std::pair<const Value*, const Value*>> todo;

    // Compares one pair and only queues its children. Equal variant indexes ensure that b holds
    // the same type as a, so the dereferences of b below are good.
    bool shallow(const Value& a, const Value& b) {
        if (a.storage().index() != b.storage().index()) return false;
        // Floats are compared by their bits: a NaN equals the same NaN, while 0.0 and -0.0 differ.
        if (auto fa = a.getIf<float>()) return std::memcmp(fa, b.getIf<float>(), sizeof(float)) == 0;
        if (auto da = a.getIf<double>()) return std::memcmp(da, b.getIf<double>(), sizeof(double)) == 0;
        if (auto oa = a.object()) return object(*oa, *b.object());
        if (auto aa = a.array()) return array(*aa, *b.array());
        return a.storage() == b.storage();
    }

    bool object(const Object& a, const Object& b) {
        // Answering true for a known pair is sound because any difference found elsewhere still
        // fails the whole run.
        if (!seen.insert({&a, &b}).second) return true;
        if (!(*a.layout == *b.layout) || a.values.size() != b.values.size()) return false;
        for (size_t i = 0; i < a.values.size(); ++i) todo.push_back({&a.values[i], &b.values[i]});
        return true;
    }

    bool array(const Array& a, const Array& b) {
        if (!seen.insert({&a, &b}).second) return true;
        // Absent lower bounds count as zeros, so lengths {2, 3} without bounds equal the same
        // lengths with bounds {0, 0}.
        auto bounds = [](const Array& x) {
            return x.lowerBounds.empty() ? std::vector<int32_t>(x.lengths.size(), 0) : x.lowerBounds;
        };
        if (a.shape != b.shape || a.lengths != b.lengths || bounds(a) != bounds(b) || !(a.elementType == b.elementType) ||
            a.elements.size() != b.elements.size())
            return false;
        for (size_t i = 0; i < a.elements.size(); ++i) todo.push_back({&a.elements[i], &b.elements[i]});
        return true;
    }

    bool run(const Value& a, const Value& b) {
        todo.push_back({&a, &b});
        while (!todo.empty()) {
            // The pair is copied out before the pop, as shallow() may push and so move the stack's
            // storage.
            auto [x, y] = todo.back();
            todo.pop_back();
            if (!shallow(*x, *y)) return false;
        }
        return true;
    }
};

} // namespace

// Starts from an empty set of seen pairs each time. Sharing is not compared: two references to one
// object equal references to two separate objects with the same content.
bool equal(const Value& a, const Value& b) {
    Equal e;
    return e.run(a, b);
}

} // namespace nrbf
