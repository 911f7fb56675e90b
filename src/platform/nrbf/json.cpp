/*
 * Walks an object graph depth first and appends JSON text to one string. toJson() makes a Dumper,
 * whose value() dispatches on the kind held: scalars go to escape(), real() or integer(), while
 * objects and arrays go through object() and array(), which call value() one level deeper. The set
 * of visited addresses ends cycles, the depth limit bounds the recursion, and a Dumper serves one
 * dump because both the text and that set accumulate.
 */
#include "platform/nrbf/json.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unordered_set>

namespace nrbf {
namespace {

void escape(std::string& out, const std::string& s) {
    out += '"';
    for (size_t i = 0; i < s.size();) {
        auto c = static_cast<unsigned char>(s[i]);
        if (c == '"' || c == '\\') { out += '\\'; out += static_cast<char>(c); ++i; continue; }
        if (c < 0x20) {
            static const char* hex = "0123456789abcdef";
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 15];
            ++i;
            continue;
        }
        if (c < 0x80) { out += static_cast<char>(c); ++i; continue; }
        // Pass well-formed UTF-8 through; replace anything else.
        size_t len = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        // A lead byte outside the three patterns gives len 0, and a sequence cut off by the end of
        // the string fails here, before its missing bytes are read. On failure a single byte is
        // replaced and scanning resumes at the next, so a valid character after a stray byte
        // survives.
        bool ok = len && i + len <= s.size();
        for (size_t k = 1; ok && k < len; ++k) ok = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
        if (ok) { out.append(s, i, len); i += len; }
        else { out += "\\ufffd"; ++i; }
    }
    out += '"';
}

// Encodes a code point in one to four bytes, six bits to each byte after the first: U+20AC becomes
// E2 82 AC.
std::string utf8(char32_t c) {
    std::string s;
    if (c < 0x80) s += static_cast<char>(c);
    else if (c < 0x800) { s += static_cast<char>(0xC0 | (c >> 6)); s += static_cast<char>(0x80 | (c & 0x3F)); }
    else if (c < 0x10000) {
        s += static_cast<char>(0xE0 | (c >> 12)); s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (c >> 18)); s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F)); s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

// Round-trip text the way the reference readings print it: 7 (Single) or
// 15 (Double) significant digits when those read back exactly, else 9 or 17.
template <class F> void real(std::string& out, F v) {
    if (std::isnan(v)) { out += "\"NaN\""; return; }
    if (std::isinf(v)) { out += v > 0 ? "\"Infinity\"" : "\"-Infinity\""; return; }
    constexpr bool single = sizeof(F) == sizeof(float);
    char buf[64];
    // The double 0.1 + 0.2 prints as 0.3 at 15 digits, which reads back as a different value, so
    // it is printed again at 17 as 0.30000000000000004.
    std::snprintf(buf, sizeof buf, "%.*g", single ? 7 : 15, static_cast<double>(v));
    F back = single ? static_cast<F>(std::strtof(buf, nullptr)) : static_cast<F>(std::strtod(buf, nullptr));
    if (back != v) std::snprintf(buf, sizeof buf, "%.*g", single ? 9 : 17, static_cast<double>(v));
    out += buf;
}

template <class I> void integer(std::string& out, I v) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

// A system generic list: its backing array and size, when it looks like one.
bool listView(const Object& o, const Array*& items, int32_t& size) {
    // rfind with position 0 is a prefix test, since the rest of the name carries the element type.
    if (o.className().rfind("System.Collections.Generic.List`1", 0) != 0) return false;
    const Value* it = o.find("_items");
    const Value* sz = o.find("_size");
    if (!it || !sz || !it->array() || !sz->is<int32_t>()) return false;
    items = it->array();
    size = sz->as<int32_t>();
    // A negative size is ruled out before the cast, which would turn -1 into a huge count. The
    // outputs mean something only when this returns true.
    return size >= 0 && static_cast<size_t>(size) <= items->elements.size();
}

class Dumper {
public:
    Dumper(bool classNames, size_t maxDepth) : classNames_(classNames), maxDepth_(maxDepth) {}
    std::string out;

    void value(const Value& v, size_t depth) {
        // The root is at depth 0, so with maxDepth 1 its members are written but a member of a
        // member throws.
        if (depth > maxDepth_) throw Error("graph nests too deeply to dump");
        // std::visit needs a call that fits each alternative of Value::Storage, so a new
        // alternative needs an overload here too.
        struct V {
            Dumper& d;
            size_t depth;
            void operator()(const Null&) { d.out += "null"; }
            void operator()(bool b) { d.out += b ? "true" : "false"; }
            void operator()(uint8_t x) { integer(d.out, x); }
            void operator()(int8_t x) { integer(d.out, x); }
            void operator()(const Char& c) { escape(d.out, utf8(c.code)); }
            void operator()(int16_t x) { integer(d.out, x); }
            void operator()(uint16_t x) { integer(d.out, x); }
            void operator()(int32_t x) { integer(d.out, x); }
            void operator()(uint32_t x) { integer(d.out, x); }
            void operator()(int64_t x) { integer(d.out, x); }
            void operator()(uint64_t x) { integer(d.out, x); }
            void operator()(float x) { real(d.out, x); }
            void operator()(double x) { real(d.out, x); }
            void operator()(const Decimal& x) { escape(d.out, x.text); }
            void operator()(const DateTime& x) {
                d.out += "{\"ticks\":";
                integer(d.out, x.ticks());
                d.out += ",\"kind\":";
                integer(d.out, x.kind());
                d.out += '}';
            }
            void operator()(const TimeSpan& x) { integer(d.out, x.ticks); }
            void operator()(const std::string& s) { escape(d.out, s); }
            void operator()(Object* o) { d.object(*o, depth); }
            void operator()(Array* a) { d.array(*a, depth); }
        };
        std::visit(V{*this, depth}, v.storage());
    }

private:
    bool classNames_;
    size_t maxDepth_;
    std::unordered_set<const void*> seen_;

    bool revisit(const void* p, int32_t id) {
        // insert() both tests and marks. The mark is set before the contents are written, so an
        // object that refers to itself gets a $ref instead of endless recursion.
        if (seen_.insert(p).second) return false;
        out += "{\"$ref\":";
        integer(out, id);
        out += '}';
        return true;
    }

    void elements(const std::vector<Value>& e, size_t n, size_t depth) {
        out += '[';
        for (size_t i = 0; i < n; ++i) {
            if (i) out += ',';
            value(e[i], depth + 1);
        }
        out += ']';
    }

    void object(const Object& o, size_t depth) {
        if (revisit(&o, o.id)) return;
        const Array* items;
        int32_t size;
        // The list is marked as visited but its backing array is not. Entries past size stay out
        // of the text, and a root that is a list shows no type.
        if (listView(o, items, size)) {
            elements(items->elements, static_cast<size_t>(size), depth);
            return;
        }
        out += '{';
        bool first = true;
        if (classNames_ || depth == 0) {
            out += "\"type\":";
            escape(out, o.className());
            first = false;
        }
        for (size_t i = 0; i < o.values.size(); ++i) {
            if (!first) out += ',';
            first = false;
            escape(out, o.memberName(i));
            out += ':';
            value(o.values[i], depth + 1);
        }
        out += '}';
    }

    void array(const Array& a, size_t depth) {
        if (revisit(&a, a.id)) return;
        elements(a.elements, a.elements.size(), depth);
    }
};

} // namespace

std::string toJson(const Value& root, bool classNames, size_t maxDepth) {
    Dumper d(classNames, maxDepth);
    d.value(root, 0);
    return d.out;
}

} // namespace nrbf
