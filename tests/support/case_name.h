#pragma once
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>

// A parameterised case's name from its description, as gtest takes names:
// the words run together, each capitalised, all but letters and digits dropped.
inline std::string caseName(std::string_view text) {
    std::string out;
    bool wordStart = true;
    for (char ch : text) {
        unsigned char u = static_cast<unsigned char>(ch);
        if (ch == '\'') continue; // "waste's" is one word
        if (!std::isalnum(u)) {
            wordStart = true;
            continue;
        }
        out += wordStart ? static_cast<char>(std::toupper(u)) : ch;
        wordStart = false;
    }
    return out;
}

// The name generator for INSTANTIATE_TEST_SUITE_P over cases with a name.
struct CaseNamed {
    template <class Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        return caseName(info.param.name);
    }
};
