/*
 * Decides which text passes as a path, a value or a device identifier, and turns flat rows into a
 * nested snapshot. snapshotFromRows puts each row through validPath and validValue and hangs it in
 * a temporary tree, which toSnapshot then copies out. One bad row refuses the whole set, so a
 * partial snapshot is never returned. Nothing is kept between calls.
 */
#include "platform/database_rules.h"

#include <map>

namespace plat {

bool validUtf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        size_t n;
        uint32_t cp;
        if (c < 0x80) { ++i; continue; }
        // n counts the continuation bytes still to come. C0 and C1 could only begin overlong
        // two-byte forms, so they are refused here and the later overlong test needs no case for n
        // == 1.
        if (c >= 0xC2 && c <= 0xDF) { n = 1; cp = c & 0x1F; }
        else if (c >= 0xE0 && c <= 0xEF) { n = 2; cp = c & 0x0F; }
        else if (c >= 0xF0 && c <= 0xF4) { n = 3; cp = c & 0x07; }
        else return false;
        // A sequence cut off by the end of the text: a lone C3 at i = 0 gives 0 + 1 >= 1 and is
        // refused before s[i + k] is read.
        if (i + n >= s.size()) return false;
        for (size_t k = 1; k <= n; ++k) {
            auto d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        // Overlong forms, surrogates and code points past U+10FFFF.
        if ((n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000) || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += n + 1;
    }
    return true;
}

// Keeps empty segments, so "a//b" gives "a", "", "b" and "" gives one empty segment; validPath
// relies on this to find doubled, leading and trailing slashes.
std::vector<std::string> splitPath(const std::string& path) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        size_t slash = path.find('/', start);
        out.push_back(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos) return out;
        start = slash + 1;
    }
}

bool validPath(const std::string& path) {
    if (path.empty() || path.size() > kMaxPathBytes || !validUtf8(path)) return false;
    auto segments = splitPath(path);
    if (segments.size() > kMaxPathDepth) return false;
    for (const auto& s : segments) {
        if (s.empty() || s == "." || s == "..") return false;
        for (char ch : s) {
            // Unsigned, because where char is signed the bytes of non-ASCII letters would be
            // negative and fail the test for control characters.
            auto c = static_cast<unsigned char>(ch);
            if (c < 0x20 || c == 0x7F || c == '.' || c == '#' || c == '$' || c == '[' || c == ']') return false;
        }
    }
    return true;
}

bool validValue(const std::string& text, size_t maxBytes) {
    return text.size() <= maxBytes && text.find('\0') == std::string::npos && validUtf8(text);
}

bool validDeviceId(const std::string& id) {
    if (id.size() != 36) return false;
    for (size_t i = 0; i < id.size(); ++i) {
        char c = id[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') return false;
        } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
            return false;
        }
    }
    return true;
}

namespace {

struct TreeNode {
    std::optional<std::string> value;
    std::map<std::string, TreeNode> children;
};

// Recurses once per path segment; the depth stays small because validPath limits every row.
// Children come out in the map's key order, whatever the order of the rows.
DataSnapshot toSnapshot(const std::string& key, const TreeNode& n) {
    std::vector<DataSnapshot> kids;
    kids.reserve(n.children.size());
    for (const auto& [k, c] : n.children) kids.push_back(toSnapshot(k, c));
    return DataSnapshot(key, n.value, std::move(kids));
}

} // namespace

std::optional<DataSnapshot> snapshotFromRows(const std::string& path, const std::vector<NodeRow>& rows) {
    if (!validPath(path)) return std::nullopt;
    TreeNode root;
    for (const auto& row : rows) {
        if (!validPath(row.path) || !validValue(row.value)) return std::nullopt;
        TreeNode* n = &root;
        if (row.path != path) {
            // The size test comes first so that the index and the substr below stay in range. The
            // slash test keeps siblings out: for path "a/b" the row "a/bc" is refused and "a/b/c"
            // goes on as "c".
            if (row.path.size() <= path.size() + 1 || row.path.compare(0, path.size(), path) != 0 ||
                row.path[path.size()] != '/')
                return std::nullopt;
            for (auto& seg : splitPath(row.path.substr(path.size() + 1))) n = &n->children[seg];
        }
        if (n->value) return std::nullopt; // the same path twice
        n->value = row.value;
    }
    // With no rows the root stays bare, and the result is a snapshot with a key for which exists()
    // is false, not nullopt.
    auto segments = splitPath(path);
    return toSnapshot(segments.back(), root);
}

} // namespace plat
