#pragma once
// The one place where text becomes a number: whole text only, an optional
// leading '+', range checked. Command lines, settings, remote values and
// resources all go through it, so "12x", "4294967297" or "nan" mean the same
// (nothing) everywhere.
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace plat {

// Spaces, tabs, line ends, vertical tabs and form feeds off both ends.
std::string_view trim(std::string_view s);

// The whole of `text` as a decimal number in [lo, hi]; floating-point values
// must be finite. On failure `error` (when given) says why, in words fit for
// a command-line message: "not a number: x" or "out of range: x (lo to hi)".
template <class T>
std::optional<T> parseNumber(std::string_view text, T lo = std::numeric_limits<T>::lowest(),
                             T hi = std::numeric_limits<T>::max(), std::string* error = nullptr);

namespace text_detail {
std::string notANumber(std::string_view text);
std::string outOfRange(std::string_view text, const std::string& lo, const std::string& hi);
template <class T> std::string show(T v) {
    if constexpr (std::is_floating_point_v<T>) {
        char buf[64];
        auto r = std::to_chars(buf, buf + sizeof buf, v);
        return std::string(buf, r.ptr);
    } else {
        return std::to_string(v);
    }
}
} // namespace text_detail

template <class T> std::optional<T> parseNumber(std::string_view text, T lo, T hi, std::string* error) {
    static_assert(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>);
    auto fail = [&](std::string why) -> std::optional<T> {
        if (error) *error = std::move(why);
        return std::nullopt;
    };
    std::string_view t = text;
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    // from_chars would take a sign after the '+' and a leading space nowhere;
    // both are refused here alike.
    if (t.empty() || t.front() == '+' || (t.front() == '-' && t.size() != text.size())) return fail(text_detail::notANumber(text));
    T v{};
    std::from_chars_result r;
    if constexpr (std::is_floating_point_v<T>) r = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::general);
    else r = std::from_chars(t.data(), t.data() + t.size(), v);
    if (r.ec == std::errc::invalid_argument || r.ptr != t.data() + t.size()) return fail(text_detail::notANumber(text));
    if constexpr (std::is_floating_point_v<T>) {
        if (r.ec == std::errc{} && !std::isfinite(v)) return fail(text_detail::notANumber(text));
    }
    if (r.ec == std::errc::result_out_of_range || v < lo || v > hi)
        return fail(text_detail::outOfRange(text, text_detail::show(lo), text_detail::show(hi)));
    return v;
}

} // namespace plat
