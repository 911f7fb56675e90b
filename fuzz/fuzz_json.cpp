// The JSON wrapper every outside document goes through: it never throws
// (a number beyond a double ended the game), a rejection says why, and a
// document it takes writes back to text that reads as the same document.
#include <cstdlib>

#include "fuzz_support.h"
#include "platform/json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    plat::JsonParseResult r = plat::parseJson(fuzz::text(data, size), {1u << 16, 16});
    if (!r.value) {
        if (r.error.empty()) std::abort();
        return 0;
    }
    std::string out = r.value->dump(-1, ' ', false, plat::Json::error_handler_t::strict);
    plat::JsonParseResult again = plat::parseJson(out, {1u << 20, 16});
    if (!again.value || *again.value != *r.value) std::abort();
    return 0;
}
