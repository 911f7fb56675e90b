#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace plat {

// Writes 8-bit RGBA pixels (rows top to bottom) as a PNG file.
bool writePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba);
// The PNG bytes themselves.
std::vector<uint8_t> encodePng(int width, int height, const std::vector<uint8_t>& rgba);

} // namespace plat
