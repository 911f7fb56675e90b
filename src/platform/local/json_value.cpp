/*
 * Reads JSON text into a tree of JsonValue by recursive descent and writes such a tree back as
 * text. The parser's methods share one cursor into the text: each starts at the cursor and, on
 * success, leaves it just after what it consumed. A failure records its message and returns false
 * through every caller up to run(), which then gives back the error without a value. Numbers carry
 * their source text beside the double, so dump() can repeat them digit for digit.
 */
#include "platform/local/json_value.h"

#include <charconv>
#include <cstdio>

namespace plat::local {

// The text keeps integers exact where the double cannot: 9007199254740993 is stored as
// 9007199254740992 in the double, but dump() still writes the final 3.
JsonValue::JsonValue(int64_t i) : v_(Number{static_cast<double>(i), std::to_string(i)}) {}

// A linear search in file order, so the first of several equal keys wins. The pointer leads into
// this object and does not survive changes to its members.
const JsonValue* JsonValue::find(const std::string& key) const {
    if (!isObject()) return nullptr;
    for (auto& [k, v] : asObject())
        if (k == key) return &v;
    return nullptr;
}

std::string jsonQuote(const std::string& s) {
    std::string out = "\"";
    // The unsigned type matters: as negative chars, bytes of multi-byte UTF-8 would pass the test
    // below 0x20 and be escaped instead of copied through.
    for (unsigned char c : s) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out.push_back(static_cast<char>(c));
            }
        }
    }
    return out + "\"";
}

std::string JsonValue::dump() const {
    if (isNull()) return "null";
    if (isBool()) return asBool() ? "true" : "false";
    if (isNumber()) {
        auto& n = std::get<Number>(v_);
        // Empty text marks a number built from a double; it gets the shortest digits that read
        // back to the same value, whatever the locale.
        if (!n.text.empty()) return n.text;
        char buf[64];
        auto r = std::to_chars(buf, buf + sizeof buf, n.value);
        return std::string(buf, r.ptr);
    }
    if (isString()) return jsonQuote(asString());
    std::string out;
    if (isArray()) {
        out = "[";
        for (size_t i = 0; i < asArray().size(); ++i) out += (i ? "," : "") + asArray()[i].dump();
        return out + "]";
    }
    out = "{";
    // Still true after the loop when there were no members, which makes an empty object "{}" with
    // no line break. Nested objects indent by the same two spaces, not deeper.
    bool first = true;
    for (auto& [k, v] : asObject()) {
        out += (first ? "\n  " : ",\n  ") + jsonQuote(k) + ": " + v.dump();
        first = false;
    }
    return out + (first ? "}" : "\n}");
}

// Holds a reference to the text, which must outlive the parser. The cursor and the error are not
// reset, so one parser serves one run().
class JsonParser {
public:
    explicit JsonParser(const std::string& t) : s_(t) {}

    JsonParseResult run() {
        JsonValue v;
        if (!value(v, 0)) return {std::nullopt, error_};
        ws();
        if (i_ != s_.size()) return {std::nullopt, where() + "unexpected text after the document"};
        return {std::move(v), ""};
    }

private:
    // Bounds the recursion, and with it the stack a document can use. The outermost value has
    // depth 0, so a value inside 65 nested arrays has depth 65 and is refused.
    static constexpr int kMaxDepth = 64;

    std::string where() const {
        int line = 1;
        for (size_t k = 0; k < i_ && k < s_.size(); ++k)
            if (s_[k] == '\n') ++line;
        return "line " + std::to_string(line) + ": ";
    }
    // Keeps the first message only, and returns false so that callers can fail and return in one
    // statement.
    bool fail(const std::string& what) {
        if (error_.empty()) error_ = where() + what;
        return false;
    }
    void ws() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
    }
    bool literal(const char* word) {
        size_t n = std::char_traits<char>::length(word);
        // Near the end of the text compare() sees fewer characters, so "tru" simply does not
        // match. What follows the word is left to the caller, which rejects "truex" at the x.
        if (s_.compare(i_, n, word) != 0) return false;
        i_ += n;
        return true;
    }

    bool value(JsonValue& out, int depth) {
        if (depth > kMaxDepth) return fail("nesting too deep");
        ws();
        if (i_ >= s_.size()) return fail("unexpected end of text");
        char c = s_[i_];
        if (c == '{') return object(out, depth);
        if (c == '[') return array(out, depth);
        if (c == '"') {
            std::string str;
            if (!string(str)) return false;
            out = JsonValue(std::move(str));
            return true;
        }
        if (literal("true")) { out = JsonValue(true); return true; }
        if (literal("false")) { out = JsonValue(false); return true; }
        if (literal("null")) { out = JsonValue(); return true; }
        // Whatever else stands here is tried as a number, so a stray character ends in "expected a
        // value".
        return number(out);
    }

    bool number(JsonValue& out) {
        size_t start = i_;
        if (i_ < s_.size() && s_[i_] == '-') ++i_;
        // Reports whether at least one digit was consumed, which is what rejects "1." and "1e".
        auto digits = [&] {
            size_t b = i_;
            while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') ++i_;
            return i_ > b;
        };
        if (!digits()) return fail("expected a value");
        if (i_ < s_.size() && s_[i_] == '.') {
            ++i_;
            if (!digits()) return fail("expected digits after '.'");
        }
        if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
            ++i_;
            if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-')) ++i_;
            if (!digits()) return fail("expected digits in the exponent");
        }
        std::string text = s_.substr(start, i_ - start);
        double d = 0;
        auto r = std::from_chars(text.data(), text.data() + text.size(), d);
        // A number too large for a double, such as 1e999, is an error even though its text could
        // have been kept.
        if (r.ec != std::errc{}) return fail("number out of range");
        out.v_ = JsonValue::Number{d, text};
        return true;
    }

    // Each continuation byte carries six bits, the first byte the rest: 0x20AC becomes E2 82 AC.
    static void utf8(std::string& out, uint32_t cp) {
        if (cp < 0x80) out.push_back(static_cast<char>(cp));
        else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }

    bool hex4(uint32_t& v) {
        // Checked once for all four digits, so the loop can read without testing the end again.
        if (i_ + 4 > s_.size()) return fail("short \\u escape");
        v = 0;
        for (int k = 0; k < 4; ++k) {
            char h = s_[i_++];
            v <<= 4;
            if (h >= '0' && h <= '9') v |= static_cast<uint32_t>(h - '0');
            else if (h >= 'a' && h <= 'f') v |= static_cast<uint32_t>(h - 'a' + 10);
            else if (h >= 'A' && h <= 'F') v |= static_cast<uint32_t>(h - 'A' + 10);
            else return fail("bad \\u escape");
        }
        return true;
    }

    // Expects the cursor on the opening quote, which the callers have checked. Bytes from 0x80 up
    // are copied without a UTF-8 check.
    bool string(std::string& out) {
        ++i_; // opening quote
        while (i_ < s_.size()) {
            char c = s_[i_++];
            if (c == '"') return true;
            if (static_cast<unsigned char>(c) < 0x20) return fail("control character in a string");
            if (c != '\\') { out.push_back(c); continue; }
            // A backslash as the very last character leaves the loop and is reported as an
            // unterminated string.
            if (i_ >= s_.size()) break;
            char e = s_[i_++];
            switch (e) {
            case '"': out.push_back('"'); break;
            case '\\': out.push_back('\\'); break;
            case '/': out.push_back('/'); break;
            case 'b': out.push_back('\b'); break;
            case 'f': out.push_back('\f'); break;
            case 'n': out.push_back('\n'); break;
            case 'r': out.push_back('\r'); break;
            case 't': out.push_back('\t'); break;
            case 'u': {
                uint32_t cp = 0;
                if (!hex4(cp)) return false;
                if (cp >= 0xD800 && cp < 0xDC00 && s_.compare(i_, 2, "\\u") == 0) {
                    i_ += 2;
                    uint32_t lo = 0;
                    if (!hex4(lo)) return false;
                    if (lo < 0xDC00 || lo > 0xDFFF) return fail("bad surrogate pair");
                    // Each half supplies ten bits above 0x10000: D83D and DE00 give 0x10000 +
                    // 0xF400 + 0x200 = 0x1F600.
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                }
                utf8(out, cp);
                break;
            }
            default: return fail("bad escape");
            }
        }
        return fail("unterminated string");
    }

    bool array(JsonValue& out, int depth) {
        ++i_;
        JsonValue::Array a;
        ws();
        if (i_ < s_.size() && s_[i_] == ']') { ++i_; out = JsonValue(std::move(a)); return true; }
        for (;;) {
            JsonValue v;
            if (!value(v, depth + 1)) return false;
            a.push_back(std::move(v));
            ws();
            // After a comma another value is required, so "[1,]" fails at the bracket; only the
            // test before the loop accepts an empty array.
            if (i_ < s_.size() && s_[i_] == ',') { ++i_; continue; }
            if (i_ < s_.size() && s_[i_] == ']') { ++i_; break; }
            return fail("expected ',' or ']'");
        }
        out = JsonValue(std::move(a));
        return true;
    }

    bool object(JsonValue& out, int depth) {
        ++i_;
        JsonValue::Object o;
        ws();
        if (i_ < s_.size() && s_[i_] == '}') { ++i_; out = JsonValue(std::move(o)); return true; }
        for (;;) {
            ws();
            if (i_ >= s_.size() || s_[i_] != '"') return fail("expected a member name");
            std::string key;
            if (!string(key)) return false;
            ws();
            if (i_ >= s_.size() || s_[i_] != ':') return fail("expected ':'");
            ++i_;
            JsonValue v;
            if (!value(v, depth + 1)) return false;
            // Members are appended without looking for an equal key, so duplicates stay in the
            // tree and are written out again by dump().
            o.emplace_back(std::move(key), std::move(v));
            ws();
            if (i_ < s_.size() && s_[i_] == ',') { ++i_; continue; }
            if (i_ < s_.size() && s_[i_] == '}') { ++i_; break; }
            return fail("expected ',' or '}'");
        }
        out = JsonValue(std::move(o));
        return true;
    }

    const std::string& s_;
    size_t i_ = 0;
    std::string error_;
};

// The result owns copies of its strings, so the text may be released once this returns.
JsonParseResult parseJson(const std::string& text) { return JsonParser(text).run(); }

} // namespace plat::local
