#pragma once
// Little-endian fields appended to a stream being written.
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/nrbf/nrbf.h"

namespace nrbf {

template <class T> void putFixed(std::vector<uint8_t>& out, T v) {
    uint8_t b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T));
    out.insert(out.end(), b, b + sizeof(T));
}

// A string with its length in front, 7 bits a byte.
inline void putLengthPrefixed(std::vector<uint8_t>& out, const std::string& s) {
    if (s.size() > INT32_MAX) throw Error("string too long to write");
    auto n = static_cast<uint32_t>(s.size());
    do {
        uint8_t b = n & 0x7F;
        n >>= 7;
        if (n) b |= 0x80;
        out.push_back(b);
    } while (n);
    out.insert(out.end(), s.begin(), s.end());
}

} // namespace nrbf
