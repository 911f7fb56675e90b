/*
 * Turns JSON text into a tree of Json values and compares two such trees. parse() runs a one-shot
 * recursive descent Parser: value() looks at the next character, calls itself for nested values,
 * and moves a single shared cursor forward as it consumes text. Malformed input that the parser
 * detects ends in a std::runtime_error carrying the offset. same() then walks two finished trees
 * side by side and can report the path of the first difference.
 */
#pragma once
// A small JSON reader for the reference files of the tests. Numbers keep
// their text so 64-bit integers compare exactly.
#include <cstdlib>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace minijson {

// kind decides which of the other fields carry data: b for Bool, text for Number and String, items
// for Array, members for Object. The parser leaves the rest at their defaults, so Null needs no
// field at all.
struct Json {
    enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
    bool b = false;
    std::string text; // number text or string value
    std::vector<Json> items;
    std::vector<std::pair<std::string, Json>> members; // in file order

    // Linear search that returns the first member with the name, or null when there is none. The
    // pointer refers into members, so changing that vector can invalidate it.
    const Json* get(const std::string& k) const {
        for (auto& [name, v] : members)
            if (name == k) return &v;
        return nullptr;
    }
    // Judged by spelling, not by value: "1000" is integral while "1e3" and "1.0" are not.
    bool integral() const { return kind == Number && text.find_first_of(".eE") == std::string::npos; }
    double number() const { return std::strtod(text.c_str(), nullptr); }
};

// Keeps a reference to the text, not a copy, so the string must outlive the parser.
class Parser {
public:
    explicit Parser(const std::string& s) : s_(s) {}
    Json parse() {
        Json v = value();
        ws();
        // Only whitespace may follow the top-level value; "1 2" fails here with the cursor on the
        // 2.
        if (p_ != s_.size()) fail("trailing text");
        return v;
    }

private:
    const std::string& s_;
    size_t p_ = 0;
    [[noreturn]] void fail(const char* what) { throw std::runtime_error(std::string("json: ") + what + " at " + std::to_string(p_)); }
    void ws() { while (p_ < s_.size() && (s_[p_] == ' ' || s_[p_] == '\n' || s_[p_] == '\r' || s_[p_] == '\t')) ++p_; }
    // Moves the cursor only on a full match, so callers can try one literal after another. Near
    // the end of the text compare() sees a shorter piece, which is unequal, so no separate length
    // check is needed.
    bool lit(const char* w) {
        size_t n = std::char_traits<char>::length(w);
        if (s_.compare(p_, n, w) != 0) return false;
        p_ += n;
        return true;
    }
    // Appends one code point as one to four UTF-8 bytes. For 0x20AC the third branch gives 0xE0|2,
    // 0x80|2 and 0x80|0x2C, that is E2 82 AC.
    static void utf8(std::string& out, unsigned c) {
        if (c < 0x80) out += char(c);
        else if (c < 0x800) { out += char(0xC0 | (c >> 6)); out += char(0x80 | (c & 0x3F)); }
        else if (c < 0x10000) { out += char(0xE0 | (c >> 12)); out += char(0x80 | ((c >> 6) & 0x3F)); out += char(0x80 | (c & 0x3F)); }
        else { out += char(0xF0 | (c >> 18)); out += char(0x80 | ((c >> 12) & 0x3F)); out += char(0x80 | ((c >> 6) & 0x3F)); out += char(0x80 | (c & 0x3F)); }
    }
    unsigned hex4() {
        if (p_ + 4 > s_.size()) fail("short escape");
        unsigned v = std::stoul(s_.substr(p_, 4), nullptr, 16);
        p_ += 4;
        return v;
    }
    std::string str() {
        if (s_[p_] != '"') fail("expected string");
        ++p_;
        std::string out;
        for (;;) {
            if (p_ >= s_.size()) fail("open string");
            char c = s_[p_++];
            if (c == '"') return out;
            if (c != '\\') { out += c; continue; }
            if (p_ >= s_.size()) fail("open escape");
            char e = s_[p_++];
            switch (e) {
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'u': {
                unsigned c1 = hex4();
                if (c1 >= 0xD800 && c1 < 0xDC00 && lit("\\u")) c1 = 0x10000 + ((c1 - 0xD800) << 10) + (hex4() - 0xDC00);
                utf8(out, c1);
                break;
            }
            // Covers the quote, the backslash and the slash, which stand for themselves.
            default: out += e;
            }
        }
    }
    Json value() {
        ws();
        if (p_ >= s_.size()) fail("unexpected end");
        Json v;
        char c = s_[p_];
        if (c == '{') {
            v.kind = Json::Object;
            ++p_;
            ws();
            // The empty object has to be caught before the loop, which begins by demanding a key.
            // For the same reason a comma before the closing brace fails in str().
            if (lit("}")) return v;
            for (;;) {
                ws();
                std::string k = str();
                ws();
                if (!lit(":")) fail("expected :");
                v.members.emplace_back(k, value());
                ws();
                if (lit("}")) return v;
                if (!lit(",")) fail("expected ,");
            }
        }
        if (c == '[') {
            v.kind = Json::Array;
            ++p_;
            ws();
            if (lit("]")) return v;
            for (;;) {
                v.items.push_back(value());
                ws();
                if (lit("]")) return v;
                if (!lit(",")) fail("expected ,");
            }
        }
        if (c == '"') { v.kind = Json::String; v.text = str(); return v; }
        if (lit("true")) { v.kind = Json::Bool; v.b = true; return v; }
        if (lit("false")) { v.kind = Json::Bool; return v; }
        // A fresh Json is already Null, so nothing needs setting.
        if (lit("null")) return v;
        // Whatever is left must be a number. Its characters are collected without converting them,
        // and an empty run means that no kind of value starts here.
        size_t start = p_;
        while (p_ < s_.size() && std::string("+-0123456789.eE").find(s_[p_]) != std::string::npos) ++p_;
        if (start == p_) fail("unexpected character");
        v.kind = Json::Number;
        v.text = s_.substr(start, p_ - start);
        return v;
    }
};

inline Json parse(const std::string& s) { return Parser(s).parse(); }

// Equality of two documents: object keys in any order, numbers equal as
// text or, when either is fractional, as doubles.
inline bool same(const Json& a, const Json& b, std::string* where = nullptr, const std::string& path = "$") {
    // Returns false so it can end a comparison with ||. Only the first difference is kept, because
    // where is no longer empty afterwards; callers should pass in an empty string.
    auto diff = [&](const std::string& why) {
        if (where && where->empty()) *where = path + ": " + why;
        return false;
    };
    if (a.kind != b.kind) return diff("kinds differ");
    switch (a.kind) {
    case Json::Null: return true;
    case Json::Bool: return a.b == b.b || diff("booleans differ");
    case Json::String: return a.text == b.text || diff("\"" + a.text + "\" vs \"" + b.text + "\"");
    case Json::Number:
        if (a.text == b.text) return true;
        // Integers with different text stop here: 9007199254740993 and 9007199254740992 would
        // become the same double. "1" and "1.0" go on to the numeric comparison and match.
        if (a.integral() && b.integral()) return diff(a.text + " vs " + b.text);
        return a.number() == b.number() || diff(a.text + " vs " + b.text);
    case Json::Array:
        if (a.items.size() != b.items.size())
            return diff("lengths " + std::to_string(a.items.size()) + " vs " + std::to_string(b.items.size()));
        for (size_t i = 0; i < a.items.size(); ++i)
            if (!same(a.items[i], b.items[i], where, path + "[" + std::to_string(i) + "]")) return false;
        return true;
    case Json::Object:
        // As long as names are not repeated, equal counts and finding each key of a in b prove
        // that both have the same keys, so b needs no second pass.
        if (a.members.size() != b.members.size()) return diff("member counts differ");
        for (auto& [k, v] : a.members) {
            const Json* o = b.get(k);
            if (!o) return diff("no member " + k);
            if (!same(v, *o, where, path + "." + k)) return false;
        }
        return true;
    }
    return false;
}

} // namespace minijson
