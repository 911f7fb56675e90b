// savetool: looks into and makes the game's save files.
//   savetool dump FILE          the saved game or progress file as JSON
//   savetool calendar TEXT OUT  a progress file from the cloud text form
#include <cstdio>
#include <filesystem>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "map/calendar_data.h"
#include "platform/files.h"
#include "platform/nrbf/json.h"
#include "platform/nrbf/nrbf.h"
#include "platform/text.h"

namespace {

// Hands back the status it was given, so main can print and return in one step: the help request
// goes to stdout with 0, a wrong command line to stderr with 2.
int usage(FILE* f, int status) {
    std::fprintf(f,
                 "usage: savetool dump FILE\n"
                 "         print a saved-game (gameState.dat) or progress (calendar.dat) file as JSON\n"
                 "       savetool calendar TEXT OUT\n"
                 "         write a progress file OUT from comma-joined decimals, e.g. \"5,2,0\"\n"
                 "         (one per entry: gold then silver bits of each velmark; \"\" for none)\n"
                 "       savetool --help\n");
    return status;
}

int dump(const std::string& path) {
    auto bytes = plat::Files::readBytes(path);
    if (!bytes) {
        // readBytes gives no reason for a failure, so the path is looked at again only to pick the
        // message. A missing file matches neither test and ends at "cannot read". The error_code
        // overloads keep these lookups from throwing.
        std::error_code ec;
        auto st = std::filesystem::status(path, ec);
        if (!ec && std::filesystem::exists(st) && !std::filesystem::is_regular_file(st))
            std::fprintf(stderr, "savetool: %s is not a regular file\n", path.c_str());
        else if (!ec && std::filesystem::is_regular_file(st) && std::filesystem::file_size(path, ec) > plat::Files::kMaxReadBytes)
            std::fprintf(stderr, "savetool: %s is larger than %zu bytes\n", path.c_str(), plat::Files::kMaxReadBytes);
        else std::fprintf(stderr, "savetool: cannot read %s\n", path.c_str());
        return 1;
    }
    nrbf::ReadResult r = nrbf::tryRead(*bytes);
    if (!r) {
        std::fprintf(stderr, "savetool: %s is not a valid object-graph stream: %s\n", path.c_str(), r.error.c_str());
        return 1;
    }
    // A stream that parsed can still fail while being turned into JSON. The whole string is built
    // before anything is printed, so a failure leaves stdout empty.
    try {
        std::string json = nrbf::toJson(r.graph->root);
        std::printf("%s\n", json.c_str());
    } catch (const nrbf::Error& e) {
        std::fprintf(stderr, "savetool: %s: %s\n", path.c_str(), e.what());
        return 1;
    }
    return 0;
}

// Strict here, unlike the game's reading of the cloud copy: a typo should
// not silently become a zero in a file someone is making on purpose.
bool parseStrict(std::string_view text, std::vector<uint64_t>& out) {
    // Empty text means no entries. The loop below would instead see one empty piece and hand it to
    // parseNumber.
    if (text.empty()) return true;
    size_t index = 0;
    for (;;) {
        size_t comma = text.find(',');
        // Without a comma, find gives npos and substr takes all that is left. "5,2,0" yields "5",
        // then "2", then "0", and the npos test ends the loop after the third.
        std::string_view piece = text.substr(0, comma);
        std::string why;
        auto v = plat::parseNumber<uint64_t>(piece, 0, UINT64_MAX, &why);
        if (!v) {
            // The message counts entries from 1. Entries before the bad one stay in out, so a
            // caller must drop the list on false.
            std::fprintf(stderr, "savetool: entry %zu is not an unsigned 64-bit decimal: %s\n", index + 1, why.c_str());
            return false;
        }
        out.push_back(*v);
        ++index;
        if (comma == std::string_view::npos) return true;
        text.remove_prefix(comma + 1);
    }
}

int calendar(const std::string& text, const std::string& out) {
    CalendarData d;
    // Parsing comes before writing, so a bad entry leaves an existing OUT file as it was.
    if (!parseStrict(text, d.flags)) return 1;
    if (!plat::Files::writeAtomic(out, calendarFile::serialize(d))) {
        std::fprintf(stderr, "savetool: cannot write %s: %s\n", out.c_str(), plat::Files::lastError().c_str());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) return usage(stdout, 0);
    if (args.size() == 2 && args[0] == "dump") return dump(args[1]);
    if (args.size() == 3 && args[0] == "calendar") return calendar(args[1], args[2]);
    return usage(stderr, 2);
}
