/*
 * Strips blanks from both ends of a text without copying, so the result is valid only as long as
 * the caller's characters, and words the messages for failed number parsing.
 */
#include "platform/text.h"

namespace plat {

std::string_view trim(std::string_view s) {
    constexpr std::string_view space = " \t\r\n\v\f";
    size_t b = s.find_first_not_of(space);
    if (b == std::string_view::npos) return {};
    size_t e = s.find_last_not_of(space);
    // Both positions are inclusive: " ab " gives b = 1, e = 2 and length 2.
    return s.substr(b, e - b + 1);
}

namespace text_detail {
std::string notANumber(std::string_view text) { return "not a number: " + std::string(text); }
std::string outOfRange(std::string_view text, const std::string& lo, const std::string& hi) {
    return "out of range: " + std::string(text) + " (" + lo + " to " + hi + ")";
}
} // namespace text_detail

} // namespace plat
