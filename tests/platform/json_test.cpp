/*
 * Checks parseJson from both sides of its limits: text that must be refused with a readable
 * reason, and text that must come back intact. Each result carries either a value or an error
 * string, so the tests look at value first and use error as the explanation. nested builds the
 * bracket towers that probe the depth limit.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "platform/json.h"

using plat::JsonLimits;
using plat::parseJson;

namespace {
// Opens and closes the same number of arrays, so 2 gives [[]].
std::string nested(int levels) { return std::string(static_cast<size_t>(levels), '[') + std::string(static_cast<size_t>(levels), ']'); }
} // namespace

// Outside documents fail with a reason that says where and what, and the
// limits hold whatever the text.
TEST(JsonTest, BadDocumentsFailWithAReadableReason) {
    struct Case { const char* name; std::string text; JsonLimits limits; std::string reason; };
    // Columns count from 1: in the first row's second line the stray 2 follows a space, the quoted
    // b and another space, which makes column 6. Empty braces take the default limits; explicit
    // ones give bytes, then depth.
    for (auto& c : std::vector<Case>{
             {"syntax", "{\"a\": 1,\n \"b\" 2}", {}, "line 2, column 6: syntax error while parsing object separator"},
             {"truncated", "{\"a\": [1, 2", {}, "unexpected end of input; expected ']'"},
             {"empty", "", {}, "line 1, column 1: syntax error while parsing value - unexpected end of input"},
             {"trailing text", "{} x", {}, "expected end of input"},
             {"bad escape", R"(["\u12"])", {}, "'\\u' must be followed by 4 hex digits"},
             {"invalid UTF-8", "[\"\xff\"]", {}, "invalid string"},
             {"too deep", nested(65), {}, "nested deeper than 64 levels"},
             {"too deep for a lower limit", R"({"a": {"b": {}}})", {1024, 2}, "nested deeper than 2 levels"},
             {"too large", "[" + std::string(100, ' ') + "]", {64, 64}, "document of 102 bytes, more than the 64 allowed"},
             // The library's range error, not a parse error: it used to end the program.
             {"number beyond a double", R"({"data":{"n":1e999}})", {}, "number overflow parsing '1e999'"},
             {"negative number beyond a double", "[-1e400]", {}, "number overflow parsing '-1e400'"},
         }) {
        SCOPED_TRACE(c.name);
        auto r = parseJson(c.text, c.limits);
        EXPECT_FALSE(r.value);
        EXPECT_NE(r.error.find(c.reason), std::string::npos) << r.error;
        // The JSON library starts its own messages with this tag, which must not reach the reader.
        EXPECT_EQ(r.error.find("json.exception"), std::string::npos) << r.error;
    }
}

TEST(JsonTest, DocumentsAtTheLimitsRead) {
    auto deep = parseJson(nested(64));
    ASSERT_TRUE(deep.value) << deep.error;
    // 62 spaces and two brackets make exactly 64 bytes, so the limit itself is still allowed.
    auto big = parseJson("[" + std::string(62, ' ') + "]", {64, 64});
    ASSERT_TRUE(big.value) << big.error;
    EXPECT_TRUE(big.value->is_array());
}

// Members keep their file order, and 64-bit integers come back exactly.
TEST(JsonTest, OrderAndIntegersSurvive) {
    auto r = parseJson(R"({"z": 1, "a": -9223372036854775808, "m": 18446744073709551615, "f": 12.5})");
    ASSERT_TRUE(r.value) << r.error;
    std::vector<std::string> keys;
    for (auto& [k, v] : r.value->items()) keys.push_back(k);
    // A key-sorted object would give a, f, m, z instead.
    EXPECT_EQ(keys, (std::vector<std::string>{"z", "a", "m", "f"}));
    // A detour through double would round both extremes, as it holds only 53 significant bits.
    EXPECT_EQ(r.value->at("a").get<int64_t>(), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(r.value->at("m").get<uint64_t>(), std::numeric_limits<uint64_t>::max());
    EXPECT_EQ(r.value->at("f").dump(), "12.5");
}
