#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace econ {

// DES in ECB mode with PKCS#7 padding, ciphertext as standard Base64.
// The stored form of protected settings; it must stay byte-compatible with
// values written by earlier builds.
struct DesCipher {
    // Outcome of a decipher; `error` says why it failed (never holds the key).
    struct Result {
        std::optional<std::vector<uint8_t>> bytes;
        std::string error;
    };

    // The key must be exactly 8 bytes; nullopt otherwise (or for a weak key).
    static std::optional<std::string> encryptToBase64(const std::string& key, const std::vector<uint8_t>& plain);
    static Result decryptFromBase64(const std::string& key, const std::string& base64);
};

} // namespace econ
