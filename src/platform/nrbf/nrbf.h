#pragma once
// Reader and writer of binary object-graph streams in the [MS-NRBF] format
// (the .NET Remoting Binary Format, as written by a standard binary object
// serialiser).
//
// A stream is read into a Graph: a root Value plus the objects and arrays it
// reaches, owned by the Graph. References between records (MemberReference,
// forward ones included) become plain pointers, so shared objects and cycles
// are represented as they are in the stream. The writer turns such a graph
// back into a stream; see records.h for the two record layouts the game
// stores (the saved game and the progress record).
//
// Hostile input is safe: every length is checked against the bytes that
// remain, nesting is capped, the number of values a stream may create is
// capped, and every failure is reported as nrbf::Error (or as the error text
// of tryRead), never as a crash.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace nrbf {

enum class RecordType : uint8_t {
    SerializationHeader = 0,
    ClassWithId = 1,
    SystemClassWithMembers = 2,
    ClassWithMembers = 3,
    SystemClassWithMembersAndTypes = 4,
    ClassWithMembersAndTypes = 5,
    BinaryObjectString = 6,
    BinaryArray = 7,
    MemberPrimitiveTyped = 8,
    MemberReference = 9,
    ObjectNull = 10,
    MessageEnd = 11,
    BinaryLibrary = 12,
    ObjectNullMultiple256 = 13,
    ObjectNullMultiple = 14,
    ArraySinglePrimitive = 15,
    ArraySingleObject = 16,
    ArraySingleString = 17,
    MethodCall = 21,
    MethodReturn = 22,
};

// BinaryTypeEnum: how a member or array element is declared.
enum class BinaryType : uint8_t {
    Primitive = 0,
    String = 1,
    Object = 2,
    SystemClass = 3,
    Class = 4,
    ObjectArray = 5,
    StringArray = 6,
    PrimitiveArray = 7,
};

// PrimitiveTypeEnum. Null and String only occur as value kinds, never as the
// declared type of a primitive member.
enum class PrimitiveType : uint8_t {
    None = 0,
    Boolean = 1,
    Byte = 2,
    Char = 3,
    Decimal = 5,
    Double = 6,
    Int16 = 7,
    Int32 = 8,
    Int64 = 9,
    SByte = 10,
    Single = 11,
    TimeSpan = 12,
    DateTime = 13,
    UInt16 = 14,
    UInt32 = 15,
    UInt64 = 16,
    Null = 17,
    String = 18,
};

// BinaryArrayTypeEnum.
enum class ArrayShape : uint8_t {
    Single = 0,
    Jagged = 1,
    Rectangular = 2,
    SingleOffset = 3,
    JaggedOffset = 4,
    RectangularOffset = 5,
};

const char* name(PrimitiveType t);
const char* name(RecordType t);

class Error : public std::runtime_error {
public:
    static constexpr size_t npos = static_cast<size_t>(-1);
    explicit Error(const std::string& what, size_t offset = npos);
    size_t offset; // byte offset in the stream where reading failed, or npos
};

struct Null {
    bool operator==(const Null&) const = default;
};
// A UTF-16 code unit in the stream's UTF-8 form; kept as its code point.
struct Char {
    char32_t code = 0;
    bool operator==(const Char&) const = default;
};
// Decimal travels as its invariant-culture text.
struct Decimal {
    std::string text;
    bool operator==(const Decimal&) const = default;
};
// 62 bits of 100-ns ticks and 2 bits of kind, as in the stream.
struct DateTime {
    uint64_t raw = 0;
    int64_t ticks() const { return static_cast<int64_t>(raw & 0x3FFFFFFFFFFFFFFFull); }
    int kind() const { return static_cast<int>(raw >> 62); }
    bool operator==(const DateTime&) const = default;
};
struct TimeSpan {
    int64_t ticks = 0;
    bool operator==(const TimeSpan&) const = default;
};

struct Object;
struct Array;

// One value in the graph: null, a primitive, a string, or a pointer to an
// object or array owned by the Graph.
class Value {
public:
    using Storage = std::variant<Null, bool, uint8_t, int8_t, Char, int16_t, uint16_t, int32_t, uint32_t, int64_t,
                                 uint64_t, float, double, Decimal, DateTime, TimeSpan, std::string, Object*, Array*>;
    enum class Kind { Null, Primitive, String, Object, Array };

    Value() = default;
    Value(Null) {}
    Value(bool v) : v_(v) {}
    Value(uint8_t v) : v_(v) {}
    Value(int8_t v) : v_(v) {}
    Value(Char v) : v_(v) {}
    Value(int16_t v) : v_(v) {}
    Value(uint16_t v) : v_(v) {}
    Value(int32_t v) : v_(v) {}
    Value(uint32_t v) : v_(v) {}
    Value(int64_t v) : v_(v) {}
    Value(uint64_t v) : v_(v) {}
    Value(float v) : v_(v) {}
    Value(double v) : v_(v) {}
    Value(Decimal v) : v_(std::move(v)) {}
    Value(DateTime v) : v_(v) {}
    Value(TimeSpan v) : v_(v) {}
    Value(std::string v) : v_(std::move(v)) {}
    Value(const char* v) : v_(std::string(v)) {}
    Value(Object* v) { if (v) v_ = v; }
    Value(Array* v) { if (v) v_ = v; }
    Value(Object& v) : v_(&v) {}
    Value(Array& v) : v_(&v) {}

    Kind kind() const;
    bool isNull() const { return std::holds_alternative<Null>(v_); }
    // The primitive type of a primitive value; String for a string, Null for
    // null, None for objects and arrays.
    PrimitiveType primitiveType() const;

    template <class T> bool is() const { return std::holds_alternative<T>(v_); }
    template <class T> const T* getIf() const { return std::get_if<T>(&v_); }
    // The value as T; throws Error when it holds something else.
    template <class T> const T& as() const {
        if (auto p = std::get_if<T>(&v_)) return *p;
        throw Error(std::string("value is ") + describe() + ", not the expected type");
    }
    Object* object() const { auto p = std::get_if<Object*>(&v_); return p ? *p : nullptr; }
    Array* array() const { auto p = std::get_if<Array*>(&v_); return p ? *p : nullptr; }
    const std::string* string() const { return std::get_if<std::string>(&v_); }
    const Storage& storage() const { return v_; }
    // Short text for error messages ("Int32", "object SaveRestore", ...).
    std::string describe() const;

private:
    Storage v_;
};

// How a member (or an array's elements) is declared in the stream.
struct MemberType {
    BinaryType kind = BinaryType::Object;
    PrimitiveType primitive = PrimitiveType::None; // Primitive, PrimitiveArray
    std::string className;                         // SystemClass, Class
    std::string libraryName;                       // Class

    static MemberType primitiveOf(PrimitiveType t) { return {BinaryType::Primitive, t, {}, {}}; }
    static MemberType string() { return {BinaryType::String, PrimitiveType::None, {}, {}}; }
    static MemberType object() { return {BinaryType::Object, PrimitiveType::None, {}, {}}; }
    static MemberType systemClass(std::string n) { return {BinaryType::SystemClass, PrimitiveType::None, std::move(n), {}}; }
    static MemberType userClass(std::string n, std::string lib) {
        return {BinaryType::Class, PrimitiveType::None, std::move(n), std::move(lib)};
    }
    static MemberType objectArray() { return {BinaryType::ObjectArray, PrimitiveType::None, {}, {}}; }
    static MemberType stringArray() { return {BinaryType::StringArray, PrimitiveType::None, {}, {}}; }
    static MemberType primitiveArray(PrimitiveType t) { return {BinaryType::PrimitiveArray, t, {}, {}}; }
    bool operator==(const MemberType&) const = default;
};

// The metadata of a class record: shared by every object of the same class
// in a graph read from a stream (the writer emits ClassWithId for the second
// and later objects whose layout equals an earlier one's).
struct ClassLayout {
    std::string className;
    std::string libraryName;     // empty for a system class (no library record)
    bool hasMemberTypes = true;  // ...WithMembersAndTypes rather than ...WithMembers
    std::vector<std::string> memberNames;
    std::vector<MemberType> memberTypes; // parallel to memberNames
    bool operator==(const ClassLayout&) const = default;
};

struct Object {
    int32_t id = 0; // object id in the stream it was read from; 0 when built in code
    std::shared_ptr<ClassLayout> layout = std::make_shared<ClassLayout>();
    std::vector<Value> values; // parallel to layout->memberNames

    const std::string& className() const { return layout->className; }
    const std::string& libraryName() const { return layout->libraryName; }
    size_t size() const { return values.size(); }
    const std::string& memberName(size_t i) const { return layout->memberNames.at(i); }
    const MemberType& memberType(size_t i) const { return layout->memberTypes.at(i); }
    // The member's value, or null when there is no such member.
    const Value* find(std::string_view member) const;
    Value* find(std::string_view member);
    // The member's value; throws Error when there is no such member.
    const Value& at(std::string_view member) const;
    // Appends a member. Without a type, the type is inferred from the value
    // (see typeOf). A layout shared with other objects is copied first.
    Object& add(std::string member, Value value);
    Object& add(std::string member, Value value, MemberType type);
};

struct Array {
    int32_t id = 0;
    ArrayShape shape = ArrayShape::Single;
    std::vector<int32_t> lengths{0};  // one per dimension
    std::vector<int32_t> lowerBounds; // empty, or one per dimension for the offset shapes
    MemberType elementType;           // Primitive(t), String, Object, Class, ...
    std::vector<Value> elements;      // row-major, product(lengths) of them
};

// An object graph. Owns every object and array; move-only because values
// point into it.
class Graph {
public:
    Graph() = default;
    Graph(Graph&&) = default;
    Graph& operator=(Graph&&) = default;
    Graph(const Graph&) = delete;
    Graph& operator=(const Graph&) = delete;

    Value root;
    // Library records of the stream read, by id (informational; the writer
    // takes library names from the objects).
    std::map<int32_t, std::string> libraries;

    Object& newObject(std::string className, std::string libraryName = {});
    // An object sharing an existing layout; values start as nulls.
    Object& newObject(std::shared_ptr<ClassLayout> layout);
    // A one-dimensional array with lower bound 0.
    Array& newArray(MemberType elementType, std::vector<Value> elements = {});
    // Any shape; elements are nulls (or zero primitives) to fill in.
    Array& newArray(MemberType elementType, ArrayShape shape, std::vector<int32_t> lengths,
                    std::vector<int32_t> lowerBounds = {});

    const std::vector<std::unique_ptr<Object>>& objects() const { return objects_; }
    const std::vector<std::unique_ptr<Array>>& arrays() const { return arrays_; }

private:
    std::vector<std::unique_ptr<Object>> objects_;
    std::vector<std::unique_ptr<Array>> arrays_;
};

// The declared type a writer gives a member holding this value when none is
// given: its primitive type, String, SystemClass/Class of the object's class,
// or the array kind ("X[]" as a class name for arrays of class X).
MemberType typeOf(const Value& v);

// Zero of a primitive type (used to fill primitive arrays).
Value zeroOf(PrimitiveType t);

struct ReadLimits {
    // Nesting of records written inline inside other records.
    size_t maxDepth = 64;
    // Member and element slots one stream may create (about 40 bytes each;
    // a reference to a string also counts its copy in such units). Null runs
    // and references create many values from few bytes, so this is what
    // bounds the memory a small hostile stream can claim.
    size_t maxValues = size_t(1) << 21;
};

// Parses a whole stream (header to MessageEnd; bytes after it are ignored).
// Throws Error on anything malformed.
Graph read(std::span<const uint8_t> bytes, const ReadLimits& limits = {});

struct ReadResult {
    std::optional<Graph> graph;
    std::string error; // empty on success
    explicit operator bool() const { return graph.has_value(); }
};
ReadResult tryRead(std::span<const uint8_t> bytes, const ReadLimits& limits = {});

// Writes the graph reachable from root (an object, array or string) as a
// stream: header (root id 1, header id -1, version 1.0), the root record,
// then every referenced object and array in breadth-first order of first
// reference, libraries just before their first use, ClassWithId for a class
// layout already written, strings inline, null runs as ObjectNull /
// ObjectNullMultiple256 / ObjectNullMultiple, MessageEnd. Throws Error when
// a value does not fit its declared type.
std::vector<uint8_t> write(const Value& root);
inline std::vector<uint8_t> write(const Graph& g) { return write(g.root); }

// Deep structural equality (class names, library names, layouts, types,
// values, array shapes), ignoring stream ids; copes with shared objects and
// cycles. Floats compare bitwise so NaN equals itself.
bool equal(const Value& a, const Value& b);

} // namespace nrbf
