#include "platform/nrbf/records.h"

#include <climits>

namespace nrbf {

std::string listClassName(const std::string& elementTypeName) {
    return "System.Collections.Generic.List`1[[" + elementTypeName + "]]";
}

int32_t defaultListCapacity(size_t n) {
    if (n == 0) return 0;
    if (n > (size_t(1) << 30)) throw Error("list too long");
    size_t c = 4;
    while (c < n) c *= 2;
    return static_cast<int32_t>(c);
}

bool SaveRestoreRecord::operator==(const SaveRestoreRecord& o) const {
    return inPlayback == o.inPlayback && isWeeklyChallenge == o.isWeeklyChallenge &&
           weeklyChallengeIndex == o.weeklyChallengeIndex && seed == o.seed && isDailyChallenge == o.isDailyChallenge &&
           dailyChallengeVelmark == o.dailyChallengeVelmark && dailyChallengeLevel == o.dailyChallengeLevel &&
           dailyChallengePosition == o.dailyChallengePosition && dailyChallengePositionX == o.dailyChallengePositionX &&
           items == o.items && applyTurn == o.applyTurn;
}

namespace {

void resolveList(const ListInfo& in, size_t n, int32_t& capacity, int32_t& version) {
    if (n > INT32_MAX) throw Error("list too long");
    capacity = in.capacity >= 0 ? in.capacity : defaultListCapacity(n);
    if (static_cast<size_t>(capacity) < n) throw Error("list capacity below its size");
    version = in.version >= 0 ? in.version : static_cast<int32_t>(n);
}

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
    const Value& v = o.at(n);
    if (v.primitiveType() != t)
        throw Error("member " + std::string(n) + " of " + o.className() + " is " + v.describe() + ", not " + name(t));
    return v;
}

// The list object behind a member: its backing array and its size.
struct ListView {
    const Array* items;
    int32_t size;
    int32_t version;
};

ListView listOf(const Object& owner, const char* n) {
    const Value& v = owner.at(n);
    const Object* list = v.object();
    if (!list) throw Error("member " + std::string(n) + " of " + owner.className() + " is " + v.describe());
    const Array* items = list->at("_items").array();
    if (!items) throw Error("list " + list->className() + " has no _items array");
    int32_t size = member(*list, "_size", PrimitiveType::Int32).as<int32_t>();
    int32_t version = member(*list, "_version", PrimitiveType::Int32).as<int32_t>();
    if (items->lengths.size() != 1) throw Error("list _items is not one-dimensional");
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

Graph saveRestoreGraph(const SaveRestoreRecord& r, const std::string& library) {
    Graph g;
    int32_t capacity, version;
    resolveList(r.itemsList, r.items.size(), capacity, version);

    Object& root = g.newObject("SaveRestore", library);
    std::string listName = listClassName("SaveRestoreItem, " + library);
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

    Array& arr = g.newArray(MemberType::userClass("SaveRestoreItem", library), ArrayShape::Single, {capacity});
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
        o.values = {it.card, it.nCardsTurned, it.pile, it.score, it.time};
        arr.elements[i] = o;
    }
    Object& list = listObject(g, "SaveRestoreItem, " + library, arr, r.items.size(), version,
                              MemberType::userClass("SaveRestoreItem[]", library));
    *root.find("items") = list;
    g.root = root;
    return g;
}

std::vector<uint8_t> writeSaveRestore(const SaveRestoreRecord& r, const std::string& library) {
    return write(saveRestoreGraph(r, library));
}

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
    r.itemsList = {static_cast<int32_t>(list.items->elements.size()), list.version};
    r.items.reserve(list.size);
    for (int32_t i = 0; i < list.size; ++i) {
        const Object* item = list.items->elements[i].object();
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

SaveRestoreRecord readSaveRestore(std::span<const uint8_t> bytes) { return saveRestoreFromGraph(read(bytes)); }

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
