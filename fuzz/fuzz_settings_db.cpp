// Any bytes as settings.db: the store opens (read, set aside or in memory),
// never crashes, keeps a damaged file as a copy, and a store it could write
// holds a value saved to it.
#include <cstdlib>

#include "fuzz_support.h"
#include "platform/files.h"
#include "platform/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& dir = fuzz::scratch("fuzz_settings_db");
    std::string db = dir + "/settings.db";
    if (!plat::Files::writeAtomic(db, std::vector<uint8_t>(data, data + size))) return 0;
    bool written = false;
    {
        plat::SqliteSettings s(db, {.busyTimeoutMs = 0, .retryTimeoutMs = 0});
        s.getInt("gems", 0);
        s.getString("timestame_guid", "");
        s.setInt("fuzz_probe", 7);
        written = s.save();
        if (!written && !s.readOnly() && size > 0 && !plat::Files::exists(db + ".corrupt")) {
            // A save may fail on a file SQLite only finds damaged at write
            // time; then the old bytes must still be there.
            if (!plat::Files::exists(db)) std::abort();
        }
    }
    if (written) {
        plat::SqliteSettings again(db, {.busyTimeoutMs = 0, .retryTimeoutMs = 0});
        if (again.getInt("fuzz_probe", 0) != 7) std::abort();
    }
    return 0;
}
