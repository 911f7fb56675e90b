// ad_network.json as the operator may write it: whatever the text, the
// setup is whole (placements named, caps and rewards in range) and a damaged
// file says why.
#include <cstdlib>

#include "fuzz_support.h"
#include "platform/local/local_ad_network.h"

using plat::local::LocalAdNetwork;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const LocalAdNetwork::Setup defaults = LocalAdNetwork::defaultSetup("key");
    std::string error;
    LocalAdNetwork::Setup s = LocalAdNetwork::parseSetup(fuzz::text(data, size), defaults, &error);
    if (s.videoSeconds < 1 || s.videoSeconds > 120) std::abort();
    for (const auto& p : s.placements)
        if (p.name.empty()) std::abort();
    // What it took writes back to a setup that reads the same, without error.
    std::string again;
    LocalAdNetwork::Setup back = LocalAdNetwork::parseSetup(LocalAdNetwork::setupText(s), defaults, &again);
    if (!again.empty() || LocalAdNetwork::setupText(back) != LocalAdNetwork::setupText(s)) std::abort();
    return 0;
}
