#pragma once
// The progress record of the level map and its local file.
//
// calendarScript names this type as its nested CalendarData
// (`using CalendarData = ::CalendarData;` inside the class) and builds
// Load / Save / CommitCalendarDataToLocalFile / getFilename on the functions
// below; the cloud synchronisation uses cloudText / parseCloudText.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

// Two entries per velmark: entry 2k the gold bits of velmark k, 2k + 1 its
// silver bits; bit i stands for level i. Bits are only ever set.
struct CalendarData {
    std::vector<uint64_t> flags;

    // Appends zeros until there are at least `entries`; never shortens.
    void padTo(size_t entries) {
        if (flags.size() < entries) flags.resize(entries, 0);
    }
    bool operator==(const CalendarData&) const = default;
};

namespace calendarFile {

// Appended to the data folder: "/calendar.dat".
std::string getFilename();

// The record as a binary object-graph stream: root "calendarScript+CalendarData"
// with one member `flags`, a system generic list of UInt64.
std::vector<uint8_t> serialize(const CalendarData& data);
// Nothing when the stream is malformed or holds another class.
std::optional<CalendarData> deserialize(std::span<const uint8_t> bytes);

// Why the file could not be read, and where it went.
struct LoadProblem {
    std::string why;
    std::string aside; // empty: left in place (a FIFO, a device, a folder)
};
// The record in the file, or a new empty one when the file is missing,
// unreadable, malformed or of another class. A file that is there but does
// not read is logged and set aside (never deleted: the empty record written
// next must not replace it); `problem` then says so.
CalendarData Load(const plat::Files& files, std::optional<LoadProblem>* problem = nullptr);
// Replaces the file (atomically) with the record; false when writing failed.
bool CommitCalendarDataToLocalFile(const plat::Files& files, const CalendarData& calData);

// The cloud copy's text: every entry in decimal, joined by "," with no
// spaces and no trailing separator ("" for no entries).
std::string cloudText(const std::vector<uint64_t>& flags);
// The inverse: split at ","; each piece is an unsigned 64-bit decimal
// (surrounding white space and a leading "+" allowed); a piece that does
// not parse, negative or too large ones included, counts as 0. Like any
// split, "" gives one piece.
std::vector<uint64_t> parseCloudText(std::string_view text);

} // namespace calendarFile
