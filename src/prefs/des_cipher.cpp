/*
 * Turns byte vectors into Base64 text and back with Nettle's DES, each 8-byte block on its own.
 * Both directions load the key first and give up before touching the data if it is refused.
 * Decryption then undoes encryption in reverse: decode, check the length, decipher, check and
 * strip the padding.
 */
#include "prefs/des_cipher.h"

#include <nettle/base64.h>
#include <nettle/des.h>

namespace econ {

namespace {

bool setKey(des_ctx& ctx, const std::string& key) {
    if (key.size() != DES_KEY_SIZE) return false;
    // Parity bits are ignored; a weak key is refused.
    return des_set_key(&ctx, reinterpret_cast<const uint8_t*>(key.data())) == 1;
}

} // namespace

std::optional<std::string> DesCipher::encryptToBase64(const std::string& key, const std::vector<uint8_t>& plain) {
    des_ctx ctx;
    if (!setKey(ctx, key)) return std::nullopt;
    // Ranges from 1 to 8, never 0: 5 bytes gain three 3s, and 8 bytes gain a whole block of 8s.
    // Decryption can therefore always read the count from the last byte.
    size_t pad = DES_BLOCK_SIZE - plain.size() % DES_BLOCK_SIZE;
    std::vector<uint8_t> block(plain);
    block.insert(block.end(), pad, static_cast<uint8_t>(pad));
    std::vector<uint8_t> cipher(block.size());
    des_encrypt(&ctx, block.size(), cipher.data(), block.data());
    std::string out(BASE64_ENCODE_RAW_LENGTH(cipher.size()), '\0');
    base64_encode_raw(out.data(), cipher.size(), cipher.data());
    return out;
}

DesCipher::Result DesCipher::decryptFromBase64(const std::string& key, const std::string& base64) {
    des_ctx ctx;
    if (!setKey(ctx, key)) return {std::nullopt, "Specified key is not a valid DES key."};
    base64_decode_ctx b64;
    base64_decode_init(&b64);
    std::vector<uint8_t> cipher(BASE64_DECODE_LENGTH(base64.size()));
    size_t len = cipher.size();
    if (!base64_decode_update(&b64, &len, cipher.data(), base64.size(), base64.data()) || !base64_decode_final(&b64))
        return {std::nullopt, "The input is not a valid Base-64 string."};
    cipher.resize(len);
    // An empty buffer would make plain.back() undefined, and des_decrypt accepts whole blocks
    // only.
    if (cipher.empty() || cipher.size() % DES_BLOCK_SIZE != 0)
        return {std::nullopt, "Length of the data to decrypt is invalid."};
    std::vector<uint8_t> plain(cipher.size());
    des_decrypt(&ctx, cipher.size(), plain.data(), cipher.data());
    uint8_t pad = plain.back();
    bool padOk = pad >= 1 && pad <= DES_BLOCK_SIZE;
    // The range test comes first, so the index cannot run below the start of the 8 or more bytes.
    for (size_t i = 0; padOk && i < pad; ++i) padOk = plain[plain.size() - 1 - i] == pad;
    if (!padOk) return {std::nullopt, "Padding is invalid and cannot be removed."};
    plain.resize(plain.size() - pad);
    return {std::move(plain), ""};
}

} // namespace econ
