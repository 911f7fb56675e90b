// The outside logins' account stores (social_accounts.json,
// platform_accounts.json): lookups on any file end, a damaged file is set
// aside, and a token issued afterwards is found again.
#include <cstdlib>

#include "fuzz_support.h"
#include "platform/files.h"
#include "platform/local/local_identity.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& dir = fuzz::scratch("fuzz_identity");
    std::string file = dir + "/social_accounts.json";
    if (!plat::Files::writeAtomic(file, std::vector<uint8_t>(data, data + size))) return 0;
    plat::local::IdentityStore store(file, [] { return int64_t{1000000}; });
    store.account("100000000000001");
    store.byAccessToken("a");
    store.byIdToken("a", "b");
    store.revoke("a");
    auto issued = store.issue("pat", "Pat Doe", "pat@example.com", 60000);
    if (!issued) return 0; // the folder could not be written
    auto back = store.byAccessToken(issued->accessToken);
    if (!back || back->id != issued->account.id) std::abort();
    return 0;
}
