/*
 * Keeps the map's progress record in a local file and converts it to and from the text of the
 * cloud copy. Load reads the file's bytes and hands them to deserialize; whatever stops it there
 * ends in an empty record, a log line and, if asked for, a LoadProblem.
 * CommitCalendarDataToLocalFile goes the other way, through serialize and an atomic write. No
 * function here keeps state between calls.
 */
#include "map/calendar_data.h"


#include "platform/log.h"
#include "platform/nrbf/records.h"
#include "platform/text.h"

namespace calendarFile {

std::string getFilename() { return "/calendar.dat"; }

std::vector<uint8_t> serialize(const CalendarData& data) {
    nrbf::CalendarDataRecord r;
    r.flags = data.flags;
    return nrbf::writeCalendarData(r);
}

std::optional<CalendarData> deserialize(std::span<const uint8_t> bytes) {
    try {
        CalendarData d;
        d.flags = nrbf::readCalendarData(bytes).flags;
        return d;
    } catch (const nrbf::Error&) {
        // Both failures give the same empty result, so a stream that makes the reader ask for too
        // much memory counts as malformed.
        return std::nullopt;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

CalendarData Load(const plat::Files& files, std::optional<LoadProblem>* problem) {
    std::string path = files.path(getFilename());
    if (!plat::Files::exists(path)) return {};
    LoadProblem p;
    if (std::string what = plat::Files::notRegular(path); !what.empty()) {
        p.why = "it is " + what + ", not a regular file";
    } else if (auto bytes = plat::Files::readBytes(path)) {
        if (auto data = deserialize(*bytes)) return *data;
        p.why = "not a progress record: damaged, cut off or of another kind";
    } else {
        p.why = "cannot be read, or larger than " + std::to_string(plat::Files::kMaxReadBytes) + " bytes";
    }
    // The words "it is " at the start of the reason mark a path that is not a regular file, which
    // stays in place. Rewording that text changes which files are moved.
    if (p.why.rfind("it is ", 0) != 0) p.aside = plat::Files::setAside(path);
    plat::Log::write("progress record " + path + " unreadable (" + p.why + "); " +
                     (p.aside.empty() ? "left in place" : "set aside as " + p.aside) + "; starting from an empty record");
    if (problem) *problem = p;
    return {};
}

bool CommitCalendarDataToLocalFile(const plat::Files& files, const CalendarData& calData) {
    return plat::Files::writeAtomic(files.path(getFilename()), serialize(calData));
}

std::string cloudText(const std::vector<uint64_t>& flags) {
    std::string out;
    out.reserve(flags.size() * 4);
    // The largest 64-bit value has 20 digits, so 24 characters hold any entry.
    char buf[24];
    for (size_t i = 0; i < flags.size(); ++i) {
        if (i) out += ',';
        auto r = std::to_chars(buf, buf + sizeof buf, flags[i]);
        out.append(buf, r.ptr);
    }
    return out;
}

// A piece that is not an unsigned decimal reads as 0, as the cloud copy's
// reader always did.
static uint64_t parsePiece(std::string_view p) { return plat::parseNumber<uint64_t>(plat::trim(p)).value_or(0); }

std::vector<uint64_t> parseCloudText(std::string_view text) {
    std::vector<uint64_t> out;
    for (;;) {
        size_t comma = text.find(',');
        // Pushed before the end is tested, so "7,,12" gives 7, 0, 12 and "7," gives 7, 0.
        out.push_back(parsePiece(text.substr(0, comma)));
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    return out;
}

} // namespace calendarFile
