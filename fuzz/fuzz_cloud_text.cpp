// The progress record's cloud copy ("5,0,7,..."): any text gives a list,
// and the list's own text reads back as the same list.
#include <cstdlib>

#include "fuzz_support.h"
#include "map/calendar_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint64_t> flags = calendarFile::parseCloudText(fuzz::text(data, size));
    if (flags.empty()) std::abort(); // like any split, "" gives one piece
    if (calendarFile::parseCloudText(calendarFile::cloudText(flags)) != flags) std::abort();
    return 0;
}
