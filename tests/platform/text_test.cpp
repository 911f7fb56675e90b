/*
 * Checks the text helpers trim and parseNumber, which need no set-up and share no state here.
 * parseNumber takes a text, optional bounds and an optional place for a message, and answers with
 * a value or an empty optional. The cases sit at the edges where a looser parser would take part
 * of a text, wrap a number around or miss a bound by one.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/text.h"

using plat::parseNumber;

TEST(Text, TrimTakesWhiteSpaceOffBothEnds) {
    EXPECT_EQ(plat::trim("  a b \t\r\n"), "a b");
    EXPECT_EQ(plat::trim("\v\fx"), "x");
    EXPECT_EQ(plat::trim(" \t "), "");
    EXPECT_EQ(plat::trim(""), "");
}

TEST(Text, IntegersAreWholeTextAndInRange) {
    struct Case {
        const char* text;
        std::optional<int64_t> want;
        const char* error; // start of the message, when refused
    };
    for (const Case& c : std::vector<Case>{
             {"0", 0, ""},
             {"+7", 7, ""},
             {"-12", -12, ""},
             {"9223372036854775807", INT64_MAX, ""},
             {"9223372036854775808", std::nullopt, "out of range"},
             {"", std::nullopt, "not a number"},
             {"+", std::nullopt, "not a number"},
             {"++1", std::nullopt, "not a number"},
             {"+-1", std::nullopt, "not a number"},
             {"12x", std::nullopt, "not a number"},
             {" 1", std::nullopt, "not a number"},
             {"1 ", std::nullopt, "not a number"},
             {"0x10", std::nullopt, "not a number"},
             {"1.5", std::nullopt, "not a number"},
         }) {
        SCOPED_TRACE(c.text);
        std::string why;
        EXPECT_EQ(parseNumber<int64_t>(c.text, INT64_MIN, INT64_MAX, &why), c.want);
        // rfind with position 0 matches at the start of the message alone. An accepted case has an
        // empty prefix, which matches any message, so there the value decides.
        EXPECT_EQ(why.rfind(c.error, 0), 0u) << why;
    }
}

TEST(Text, RangeChecksNameTheBounds) {
    std::string why;
    // 4294967297 is 2^32 + 1 and would become 1 if it were cut to 32 bits before the bounds were
    // compared.
    EXPECT_FALSE(parseNumber<int32_t>("4294967297", INT32_MIN, INT32_MAX, &why));
    EXPECT_EQ(why, "out of range: 4294967297 (-2147483648 to 2147483647)");
    EXPECT_FALSE(parseNumber<int>("0", 1, 256, &why));
    EXPECT_EQ(why, "out of range: 0 (1 to 256)");
    EXPECT_EQ(parseNumber<int>("256", 1, 256), 256);
    EXPECT_EQ(parseNumber<int>("1", 1, 256), 1);
    EXPECT_FALSE(parseNumber<uint64_t>("-1"));
    EXPECT_EQ(parseNumber<uint64_t>("18446744073709551615"), UINT64_MAX);
    EXPECT_FALSE(parseNumber<uint64_t>("18446744073709551616"));
}

TEST(Text, FloatsMustBeFinite) {
    EXPECT_EQ(parseNumber<double>("1.25"), 1.25);
    EXPECT_EQ(parseNumber<double>("+2e3"), 2000.0);
    EXPECT_EQ(parseNumber<double>("-0.5"), -0.5);
    EXPECT_EQ(parseNumber<float>("3"), 3.0f);
    for (const char* bad : {"nan", "NaN", "inf", "-inf", "infinity", "1e308x", "1e400", "", ".", "1,5"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(parseNumber<double>(bad));
    }
    EXPECT_FALSE(parseNumber<double>("1e308", 0.0, 1e6));
    // 1e39 fits a double but lies above the largest float, about 3.4e38.
    EXPECT_FALSE(parseNumber<float>("1e39"));
}
