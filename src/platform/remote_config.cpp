/*
 * Reads a configuration text as a number or boolean, and turns a typed default into such text. A
 * text that does not fit gives nullopt, which a caller can tell from a real 0 or false.
 */
#include "platform/remote_config.h"

#include "platform/text.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace plat {

namespace {

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

} // namespace

std::optional<int64_t> ConfigValue::longValue() const { return parseNumber<int64_t>(text_); }

std::optional<double> ConfigValue::doubleValue() const { return parseNumber<double>(text_); }

// The whole lowered text must match: "TRUE" is true, while "2", " on" with its space or an empty
// text is nullopt.
std::optional<bool> ConfigValue::booleanValue() const {
    std::string t = lower(text_);
    if (t == "1" || t == "true" || t == "t" || t == "yes" || t == "y" || t == "on") return true;
    if (t == "0" || t == "false" || t == "f" || t == "no" || t == "n" || t == "off") return false;
    return std::nullopt;
}

std::string configDefaultText(const ConfigDefault& v) {
    struct {
        std::string operator()(int32_t i) const { return std::to_string(i); }
        std::string operator()(int64_t i) const { return std::to_string(i); }
        std::string operator()(double d) const {
            char buf[64];
            // Writes the shortest text that reads back as the same double (0.1 gives "0.1"), at
            // most 24 characters, so buf cannot overflow.
            auto r = std::to_chars(buf, buf + sizeof buf, d);
            return std::string(buf, r.ptr);
        }
        std::string operator()(bool b) const { return b ? "true" : "false"; }
        std::string operator()(const std::string& s) const { return s; }
    } visit;
    return std::visit(visit, v);
}

} // namespace plat
