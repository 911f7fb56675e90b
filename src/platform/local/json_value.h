#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace plat::local {

// A small JSON document model for the embedded services' files.
class JsonValue {
public:
    using Array = std::vector<JsonValue>;
    using Object = std::vector<std::pair<std::string, JsonValue>>; // keeps file order

    JsonValue() = default; // null
    JsonValue(bool b) : v_(b) {}
    JsonValue(double d) : v_(Number{d, ""}) {}
    JsonValue(int64_t i);
    JsonValue(std::string s) : v_(std::move(s)) {}
    JsonValue(const char* s) : v_(std::string(s)) {}
    JsonValue(Array a) : v_(std::move(a)) {}
    JsonValue(Object o) : v_(std::move(o)) {}

    bool isNull() const { return std::holds_alternative<std::monostate>(v_); }
    bool isBool() const { return std::holds_alternative<bool>(v_); }
    bool isNumber() const { return std::holds_alternative<Number>(v_); }
    bool isString() const { return std::holds_alternative<std::string>(v_); }
    bool isArray() const { return std::holds_alternative<Array>(v_); }
    bool isObject() const { return std::holds_alternative<Object>(v_); }

    bool asBool() const { return std::get<bool>(v_); }
    double asNumber() const { return std::get<Number>(v_).value; }
    // The number as written in the document ("12.5", "7"), so that values
    // pass through without a round trip via double.
    const std::string& numberText() const { return std::get<Number>(v_).text; }
    const std::string& asString() const { return std::get<std::string>(v_); }
    const Array& asArray() const { return std::get<Array>(v_); }
    const Object& asObject() const { return std::get<Object>(v_); }
    Object& asObject() { return std::get<Object>(v_); }

    // Member of an object; nullptr when absent or when this is no object.
    const JsonValue* find(const std::string& key) const;

    std::string dump() const;

private:
    struct Number {
        double value;
        std::string text;
    };
    std::variant<std::monostate, bool, Number, std::string, Array, Object> v_;
    friend class JsonParser;
};

struct JsonParseResult {
    std::optional<JsonValue> value;
    std::string error; // "line 3: expected ':'"
};

JsonParseResult parseJson(const std::string& text);
std::string jsonQuote(const std::string& s);

} // namespace plat::local
