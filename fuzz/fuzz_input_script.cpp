// The window's --script format: any text is read whole or refused with a
// reason, and the events it gives are in time order.
#include <cstdlib>

#include "fuzz_support.h"
#include "platform/sdl/input_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    plat::ScriptParse p = plat::parseInputScript(fuzz::text(data, size));
    if (!p.error.empty()) return 0;
    for (size_t i = 1; i < p.events.size(); ++i)
        if (p.events[i].time < p.events[i - 1].time) std::abort();
    return 0;
}
