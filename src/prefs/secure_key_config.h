#pragma once
#include <string>

// The fixed letters of the protected store's cipher keys. They are a build
// setting (override with -DSOL_SECURE_KEY_PREFIX="..." etc.) and may be read
// from resources/config/protected_store.cfg. Changing them makes every
// protected value written by an earlier build unreadable.
#ifndef SOL_SECURE_KEY_PREFIX
#define SOL_SECURE_KEY_PREFIX "ABCD"
#endif
#ifndef SOL_SECURE_KEY_RAND
#define SOL_SECURE_KEY_RAND "XYZ"
#endif
#ifndef SOL_SECURE_KEY_SUFFIX
#define SOL_SECURE_KEY_SUFFIX "E"
#endif

namespace econ {

struct SecureKeyConfig {
    std::string prefix = SOL_SECURE_KEY_PREFIX; // 4 letters, first part of every key
    std::string rand = SOL_SECURE_KEY_RAND;     // 3 letters, middle of the bootstrap key
    std::string suffix = SOL_SECURE_KEY_SUFFIX; // 1 letter, last part of every key

    // Lines "prefix = ABCD", "rand = XYZ", "suffix = E"; "#" starts a comment.
    // An entry that is missing or of the wrong shape keeps the built-in value
    // (and is logged), so a damaged file never changes the keys.
    static SecureKeyConfig fromText(const std::string& text);
    bool valid() const;
};

} // namespace econ
