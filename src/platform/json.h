#pragma once
// JSON documents for configuration, state and data files.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace plat {

// Objects keep their members in file order.
using Json = nlohmann::ordered_json;

// What a document read from outside may be.
struct JsonLimits {
    size_t maxBytes = 8u << 20;
    int maxDepth = 64; // arrays and objects nested in each other
};

struct JsonParseResult {
    std::optional<Json> value;
    std::string error; // "line 2, column 6: syntax error while parsing ..."
};

// The whole text as one document; on failure no value and a readable reason.
JsonParseResult parseJson(std::string_view text, const JsonLimits& limits = {});

// A JSON object file of our own: nothing when it is missing. One that does
// not read as an object is logged ("<who>: <path> unreadable (<why>); set
// aside as <path>.corrupt") and set aside (Files::setAside), so that the
// next write cannot lose what it held.
std::optional<Json> readOwnJsonObject(const std::string& path, const std::string& who, const JsonLimits& limits = {});
// Logs why and sets the file aside, as above.
void setAsideUnreadable(const std::string& path, const std::string& who, const std::string& why);

} // namespace plat
