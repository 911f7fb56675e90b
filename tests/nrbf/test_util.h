#pragma once
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace testutil {

inline std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

inline std::string readText(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

inline std::string fixtureDir() { return std::string(SOL_FIXTURE_DIR) + "/nrbf"; }

// Stems of every reference stream ("calendar_100", ...), sorted.
inline std::vector<std::string> fixtureStems() {
    std::vector<std::string> out;
    for (auto& e : std::filesystem::directory_iterator(fixtureDir()))
        if (e.path().extension() == ".dat") out.push_back(e.path().stem().string());
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace testutil
