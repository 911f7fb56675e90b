// auth_user.json, the kept sign-in of a data folder: read, refused or set
// aside, never a crash; a sign-in that reads writes back to the same.
#include <cstdlib>

#include "fuzz_support.h"
#include "platform/files.h"
#include "platform/kept_sign_in.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& dir = fuzz::scratch("fuzz_auth_user");
    std::string file = dir + "/auth_user.json";
    if (!plat::Files::writeAtomic(file, std::vector<uint8_t>(data, data + size))) return 0;
    plat::AuthUser u;
    std::string token;
    plat::KeptRead r = plat::readKeptSignIn(file, u, token);
    if (r == plat::KeptRead::Unreadable && !plat::Files::exists(file + ".corrupt")) std::abort(); // set aside, not lost
    if (r != plat::KeptRead::Ok) return 0;
    if (u.userId.empty() || token.empty()) std::abort();
    plat::writeKeptSignIn(dir, file, u, token);
    plat::AuthUser u2;
    std::string t2;
    if (plat::readKeptSignIn(file, u2, t2) != plat::KeptRead::Ok || u2.userId != u.userId || u2.email != u.email ||
        u2.displayName != u.displayName || u2.providerId != u.providerId || t2 != token)
        std::abort();
    return 0;
}
