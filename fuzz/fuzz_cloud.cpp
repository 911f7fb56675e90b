// Feeds arbitrary bytes to the reader of the embedded cloud's database.
// Input starting with "R" is a list of rows (path TAB value, one a line) for
// the snapshot builder; anything else is written as the database file and
// read the way the services read it. Beyond "no crash, no hang, no leak", a
// snapshot that is built must hold exactly the rows it was built from.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/files.h"
#include "platform/local/cloud_store.h"

namespace {

using plat::local::CloudStore;
const std::string kBase = "player_progress/u1";

size_t countValues(const plat::DataSnapshot& s) {
    size_t n = s.hasValue() ? 1 : 0;
    for (const auto& c : s.children()) n += countValues(c);
    return n;
}

void checkRows(const std::vector<CloudStore::Row>& rows) {
    auto snap = plat::local::snapshotFromRows(kBase, rows);
    if (!snap) return;
    if (snap->key() != "u1" || countValues(*snap) != rows.size()) std::abort();
    for (const auto& r : rows)
        if (!plat::local::validPath(r.path) || !plat::local::validValue(r.value)) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string input(reinterpret_cast<const char*>(data), size);
    if (!input.empty() && input[0] == 'R') {
        std::vector<CloudStore::Row> rows;
        size_t start = 1;
        while (start <= input.size() && rows.size() < 64) {
            size_t end = input.find('\n', start);
            std::string line = input.substr(start, end == std::string::npos ? std::string::npos : end - start);
            size_t tab = line.find('\t');
            rows.push_back({line.substr(0, tab), tab == std::string::npos ? std::string() : line.substr(tab + 1)});
            if (end == std::string::npos) break;
            start = end + 1;
        }
        checkRows(rows);
        return 0;
    }
    // Emptied each time: a damaged file is set aside beside the fresh one.
    const std::string& dir = fuzz::scratch("fuzz_cloud");
    if (!plat::Files::writeAtomic(dir + "/cloud.db", std::vector<uint8_t>(data, data + size))) return 0;
    CloudStore s(dir, 0);
    std::string why;
    if (!s.open(why)) return 0;
    std::vector<CloudStore::Row> rows;
    if (s.readTree(kBase, plat::local::kMaxSnapshotRows, rows) == CloudStore::ReadResult::Ok) checkRows(rows);
    s.readTree("", 1000, rows);
    s.changesAfter(0, 100);
    s.writeValue(kBase + "/written", "1");
    return 0;
}
