#include "platform/json.h"

namespace plat {

namespace {
struct TooDeep {};
} // namespace

JsonParseResult parseJson(std::string_view text, const JsonLimits& limits) {
    if (text.size() > limits.maxBytes)
        return {std::nullopt, "document of " + std::to_string(text.size()) + " bytes, more than the " +
                                  std::to_string(limits.maxBytes) + " allowed"};
    // The parser keeps its own stack, so depth is a limit on what the
    // document may be rather than a guard of ours; it stops at once.
    auto depthCheck = [&limits](int depth, Json::parse_event_t event, Json&) {
        if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) &&
            depth >= limits.maxDepth)
            throw TooDeep{};
        return true;
    };
    try {
        return {Json::parse(text, depthCheck), ""};
    } catch (const TooDeep&) {
        return {std::nullopt, "nested deeper than " + std::to_string(limits.maxDepth) + " levels"};
    } catch (const Json::parse_error& e) {
        // "[json.exception.parse_error.101] parse error at line 2, column 6: ..." without the prefix.
        std::string what = e.what();
        size_t at = what.find(" at line ");
        return {std::nullopt, at == std::string::npos ? what : what.substr(at + 4)};
    }
}

} // namespace plat
