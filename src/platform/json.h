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

} // namespace plat
