#pragma once
// The two object graphs the game keeps in files, as plain field structs, and
// their exact [MS-NRBF] record layouts.
//
// Saved game in progress ("/gameState.dat"), writeSaveRestore():
//   SerializationHeader (root 1, header -1, version 1.0)
//   BinaryLibrary 2 = library name (kLibraryName by default)
//   ClassWithMembersAndTypes 1 "SaveRestore", library 2, members in order
//     inPlayback Boolean, isWeeklyChallenge Boolean, weeklyChallengeIndex Int32,
//     seed Int32, isDailyChallenge Boolean, dailyChallengeVelmark Int32,
//     dailyChallengeLevel Int32, dailyChallengePosition Int32,
//     dailyChallengePositionX Int32,
//     items SystemClass "System.Collections.Generic.List`1[[SaveRestoreItem, <library>]]"
//       (MemberReference 3),
//     applyTurn Int32
//   SystemClassWithMembersAndTypes 3 (that list class): _items Class
//     "SaveRestoreItem[]" (MemberReference 4), _size Int32, _version Int32
//   BinaryArray 4: single, length = list capacity, element Class
//     "SaveRestoreItem"; MemberReference 5.. for the items, then null runs
//   ClassWithMembersAndTypes 5 "SaveRestoreItem": card UInt16,
//     nCardsTurned Byte, pile Byte, score Int32, time Single
//   ClassWithId 6, 7, ... (metadata 5) for the later items
//   MessageEnd
//
// Progress record ("/calendar.dat"), writeCalendarData():
//   SerializationHeader, BinaryLibrary 2,
//   ClassWithMembersAndTypes 1 "calendarScript+CalendarData", library 2:
//     flags SystemClass "System.Collections.Generic.List`1[[System.UInt64, ...]]"
//   SystemClassWithMembersAndTypes 3 (the list): _items PrimitiveArray UInt64,
//     _size Int32, _version Int32
//   ArraySinglePrimitive 4 UInt64, length = capacity (entries past _size 0)
//   MessageEnd
//
// Use from the table (SaveRestore converts its fields to and from the record):
//   nrbf::SaveRestoreRecord r;  r.seed = seed;  r.items.push_back({card, turned, pile, score, time});
//   plat::Files::writeAtomic(files.path("/gameState.dat"), nrbf::writeSaveRestore(r));
//   try { nrbf::SaveRestoreRecord back = nrbf::readSaveRestore(bytes); }
//   catch (const nrbf::Error&) { /* unreadable or foreign: delete the file */ }
// itemsList comes back with the stream's list capacity and version; leave it
// at its defaults when writing a record built in code.
//
// The readers accept any library name and any list class name (streams
// written by other programs name their own), but check the root class, the
// member names and their types; a mismatch throws nrbf::Error.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/nrbf/nrbf.h"

namespace nrbf {

// Library record of the streams this program writes.
inline constexpr const char* kLibraryName = "game, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null";
// The system list class, as the runtime names it, for an element type name.
std::string listClassName(const std::string& elementTypeName);
inline constexpr const char* kUInt64TypeName =
    "System.UInt64, mscorlib, Version=4.0.0.0, Culture=neutral, PublicKeyToken=b77a5c561934e089";

// The bookkeeping of a system generic list: the length of its backing array
// and its change counter. Negative means "as a list filled by appending would
// have": capacity 0 when empty, else the smallest of 4, 8, 16, ... that holds
// the entries; version = number of entries.
struct ListInfo {
    int32_t capacity = -1;
    int32_t version = -1;
};

struct SaveRestoreItemRecord {
    uint16_t card = 0;
    uint8_t nCardsTurned = 0;
    uint8_t pile = 255;
    int32_t score = 0;
    float time = 0;
    bool operator==(const SaveRestoreItemRecord&) const = default;
};

// The fields of the saved game, in file order. The table's SaveRestore is
// made of these same fields.
struct SaveRestoreFields {
    bool inPlayback = false;
    bool isWeeklyChallenge = false;
    int32_t weeklyChallengeIndex = 0;
    int32_t seed = 0;
    bool isDailyChallenge = false;
    int32_t dailyChallengeVelmark = 0;
    int32_t dailyChallengeLevel = 0;
    int32_t dailyChallengePosition = 0;
    int32_t dailyChallengePositionX = 0;
    std::vector<SaveRestoreItemRecord> items;
    int32_t applyTurn = 0;
    bool operator==(const SaveRestoreFields&) const = default;
};

struct SaveRestoreRecord : SaveRestoreFields {
    ListInfo itemsList; // read back from a stream; defaults when writing
    bool operator==(const SaveRestoreRecord& o) const { return SaveRestoreFields::operator==(o); }
};

struct CalendarDataRecord {
    std::vector<uint64_t> flags;
    ListInfo flagsList;
    bool operator==(const CalendarDataRecord& o) const { return flags == o.flags; }
};

// Graph of the saved game; root is the SaveRestore object.
Graph saveRestoreGraph(const SaveRestoreRecord& r, const std::string& library = kLibraryName);
std::vector<uint8_t> writeSaveRestore(const SaveRestoreRecord& r, const std::string& library = kLibraryName);
// The same bytes straight from the fields, without building the graph.
std::vector<uint8_t> writeSaveRestore(const SaveRestoreFields& f, const ListInfo& itemsList,
                                      const std::string& library = kLibraryName);
// Into a buffer kept between writes (its old contents are replaced).
void writeSaveRestore(const SaveRestoreFields& f, const ListInfo& itemsList, std::vector<uint8_t>& out,
                      const std::string& library = kLibraryName);
// Throws Error unless the root is a "SaveRestore" object of the layout above.
SaveRestoreRecord saveRestoreFromGraph(const Graph& g);
// The layout above read in place, without the object graph; false (out
// untouched) for any stream writeSaveRestore() would not write byte for byte.
bool readSaveRestoreLayout(std::span<const uint8_t> bytes, SaveRestoreRecord& out);
// readSaveRestoreLayout(), else the general reader.
SaveRestoreRecord readSaveRestore(std::span<const uint8_t> bytes);

Graph calendarDataGraph(const CalendarDataRecord& r, const std::string& library = kLibraryName);
std::vector<uint8_t> writeCalendarData(const CalendarDataRecord& r, const std::string& library = kLibraryName);
// Throws Error unless the root is a "calendarScript+CalendarData" object.
CalendarDataRecord calendarDataFromGraph(const Graph& g);
CalendarDataRecord readCalendarData(std::span<const uint8_t> bytes);

// The capacity a list grown by appending has for n entries.
int32_t defaultListCapacity(size_t n);

} // namespace nrbf
