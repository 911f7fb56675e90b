#include "platform/json.h"

#include "platform/files.h"
#include "platform/log.h"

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
    } catch (const Json::exception& e) {
        // Anything else the library rejects while reading, a number beyond
        // the range of a double ("1e999") among them, is a bad document too.
        std::string what = e.what();
        size_t at = what.find("] ");
        return {std::nullopt, at == std::string::npos ? what : what.substr(at + 2)};
    }
}

void setAsideUnreadable(const std::string& path, const std::string& who, const std::string& why) {
    std::string aside = Files::setAside(path);
    Log::write(who + ": " + path + " unreadable (" + why + "); " +
               (aside.empty() ? "could not be set aside, left in place" : "set aside as " + aside));
}

std::optional<Json> readOwnJsonObject(const std::string& path, const std::string& who, const JsonLimits& limits) {
    if (!Files::exists(path)) return std::nullopt;
    auto text = Files::readText(path, limits.maxBytes);
    if (!text) {
        // A folder, a FIFO or a device is not ours to move; a file too large is.
        if (std::string what = Files::notRegular(path); !what.empty())
            Log::write(who + ": " + path + " is " + what + ", not a regular file; ignored");
        else
            setAsideUnreadable(path, who, "cannot be read, or larger than " + std::to_string(limits.maxBytes) + " bytes");
        return std::nullopt;
    }
    auto doc = parseJson(*text, limits);
    if (doc.value && doc.value->is_object()) return std::move(doc.value);
    setAsideUnreadable(path, who, doc.value ? "not a JSON object" : doc.error);
    return std::nullopt;
}

} // namespace plat
