#include "map/calendar_data.h"

#include <charconv>

#include "platform/nrbf/records.h"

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
        return std::nullopt;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

CalendarData Load(const plat::Files& files) {
    std::string path = files.path(getFilename());
    if (!plat::Files::exists(path)) return {};
    auto bytes = plat::Files::readBytes(path);
    if (!bytes) return {};
    return deserialize(*bytes).value_or(CalendarData{});
}

bool CommitCalendarDataToLocalFile(const plat::Files& files, const CalendarData& calData) {
    return plat::Files::writeAtomic(files.path(getFilename()), serialize(calData));
}

std::string cloudText(const std::vector<uint64_t>& flags) {
    std::string out;
    out.reserve(flags.size() * 4);
    char buf[24];
    for (size_t i = 0; i < flags.size(); ++i) {
        if (i) out += ',';
        auto r = std::to_chars(buf, buf + sizeof buf, flags[i]);
        out.append(buf, r.ptr);
    }
    return out;
}

static uint64_t parsePiece(std::string_view p) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    while (!p.empty() && space(p.front())) p.remove_prefix(1);
    while (!p.empty() && space(p.back())) p.remove_suffix(1);
    if (!p.empty() && p.front() == '+') p.remove_prefix(1);
    if (p.empty() || p.front() < '0' || p.front() > '9') return 0;
    uint64_t v = 0;
    auto r = std::from_chars(p.data(), p.data() + p.size(), v);
    if (r.ec != std::errc() || r.ptr != p.data() + p.size()) return 0;
    return v;
}

std::vector<uint64_t> parseCloudText(std::string_view text) {
    std::vector<uint64_t> out;
    for (;;) {
        size_t comma = text.find(',');
        out.push_back(parsePiece(text.substr(0, comma)));
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    return out;
}

} // namespace calendarFile
