#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace testutil {

// A fixture file's bytes; a missing one fails the running test by name.
inline std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) ADD_FAILURE() << "fixture missing: " << path;
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

inline std::string readText(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) ADD_FAILURE() << "fixture missing: " << path;
    return std::string(std::istreambuf_iterator<char>(f), {});
}

inline std::string fixtureDir() { return std::string(SOL_FIXTURE_DIR) + "/nrbf"; }

using Json = nlohmann::json;

// Equality of two documents: object keys in any order, integers exactly,
// numbers compared as doubles when either is fractional. `where` names the
// first difference.
inline bool sameJson(const Json& a, const Json& b, std::string* where = nullptr, const std::string& path = "$") {
    auto diff = [&](const std::string& why) {
        if (where && where->empty()) *where = path + ": " + why;
        return false;
    };
    if (a.is_number() && b.is_number()) {
        if (a.is_number_float() || b.is_number_float())
            return a.get<double>() == b.get<double>() || diff(a.dump() + " vs " + b.dump());
        return a == b || diff(a.dump() + " vs " + b.dump());
    }
    if (a.type() != b.type()) return diff(std::string(a.type_name()) + " vs " + b.type_name());
    if (a.is_array()) {
        if (a.size() != b.size()) return diff("lengths " + std::to_string(a.size()) + " vs " + std::to_string(b.size()));
        for (size_t i = 0; i < a.size(); ++i)
            if (!sameJson(a[i], b[i], where, path + "[" + std::to_string(i) + "]")) return false;
        return true;
    }
    if (a.is_object()) {
        if (a.size() != b.size()) return diff("member counts differ");
        for (auto& [k, v] : a.items()) {
            auto o = b.find(k);
            if (o == b.end()) return diff("no member " + k);
            if (!sameJson(v, *o, where, path + "." + k)) return false;
        }
        return true;
    }
    return a == b || diff(a.dump() + " vs " + b.dump());
}

// Stems of every reference stream ("calendar_100", ...), sorted. Without the
// folder, one stem that names it, so that the tests fail saying so.
inline std::vector<std::string> fixtureStems() {
    std::vector<std::string> out;
    std::error_code ec;
    if (!std::filesystem::is_directory(fixtureDir(), ec)) return {"missing_fixture_folder"};
    for (auto& e : std::filesystem::directory_iterator(fixtureDir(), ec))
        if (e.path().extension() == ".dat") out.push_back(e.path().stem().string());
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace testutil

namespace testutil {

// Hand-assembles streams, record by record, for cases our writer never
// produces (inline records, forward references, hostile lengths).
struct Bytes {
    std::vector<uint8_t> b;
    Bytes& u8(uint8_t v) { b.push_back(v); return *this; }
    Bytes& i32(int32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
        return *this;
    }
    Bytes& raw(std::initializer_list<uint8_t> v) { b.insert(b.end(), v); return *this; }
    Bytes& str(const std::string& s) {
        size_t n = s.size();
        do {
            uint8_t x = n & 0x7F;
            n >>= 7;
            u8(n ? (x | 0x80) : x);
        } while (n);
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    Bytes& header(int32_t root = 1) { return u8(0).i32(root).i32(-1).i32(1).i32(0); }
    Bytes& library(int32_t id, const std::string& n) { return u8(12).i32(id).str(n); }
    Bytes& end() { return u8(11); }
    // ClassWithMembersAndTypes with primitive Int32 members only.
    Bytes& intClass(int32_t id, const std::string& cls, const std::vector<std::pair<std::string, int32_t>>& members,
                    int32_t lib) {
        u8(5).i32(id).str(cls).i32(static_cast<int32_t>(members.size()));
        for (auto& m : members) str(m.first);
        for (size_t i = 0; i < members.size(); ++i) u8(0);
        for (size_t i = 0; i < members.size(); ++i) u8(8);
        i32(lib);
        for (auto& m : members) i32(m.second);
        return *this;
    }
};

} // namespace testutil
