#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/text/utf8.h"

namespace {

TEST(Utf8, CountsCharactersAndEachMaximalBadSubpartOnce) {
    const std::vector<std::pair<std::string, std::size_t>> cases = {
        {"", 0},
        {"abc", 3},
        {"\u00e9", 1},        // two bytes
        {"\u20ac", 1},        // three bytes
        {"\U0001F600", 1},    // four bytes
        {"\u0661\u0662", 2},  // Arabic-Indic digits
        {"\x80", 1},          // stray continuation byte
        {"\xC3", 1},          // cut-off two-byte sequence
        {"\xC3(", 2},         // lead byte followed by a non-continuation
        {"\xE2\x9C", 1},      // cut-off three-byte sequence is one subpart
        {"\xF0\x9F\x98", 1},  // cut-off four-byte sequence is one subpart
        {"\xF0\x9F\x98z", 2},
        {"\xC0\xAF", 2},          // overlong: C0 is never a lead byte
        {"\xE0\x80\xAF", 3},      // overlong three-byte form
        {"\xED\xA0\x80", 3},      // surrogate
        {"\xF4\x90\x80\x80", 4},  // above U+10FFFF
        {"\xFE\xFF", 2},
        // The worked example of ill-formed sequences in the Unicode standard (ch. 3):
        // a, 3x FFFD, b, FFFD, c, 2x FFFD, d.
        {"\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64", 10},
    };
    for (const auto& [text, count] : cases) {
        EXPECT_EQ(count_code_points(text), count) << testing::PrintToString(text);
    }
}

// The vault's reading of UTF-8 goes through the same decoder: a well-formed sequence gives its
// code point and moves past it; an ill-formed one gives nothing and moves nowhere.
TEST(Utf8, DecodesOneSequenceAndMovesPastItOnlyWhenWellFormed) {
    struct Case {
        std::string text;
        std::optional<char32_t> code_point;
        std::size_t next;
    };
    const std::vector<Case> cases = {
        {"a", U'a', 1},
        {"\u00e9x", U'\u00e9', 2},
        {"\u20ac", U'\u20ac', 3},
        {"\U0010FFFF", U'\U0010FFFF', 4},
        {"\x80", std::nullopt, 0},
        {"\xC3", std::nullopt, 0},
        {"\xC0\xAF", std::nullopt, 0},
        {"\xED\xA0\x80", std::nullopt, 0},
        {"\xF4\x90\x80\x80", std::nullopt, 0},
    };
    for (const Case& c : cases) {
        std::size_t i = 0;
        EXPECT_EQ(decode_utf8(c.text, i), c.code_point) << testing::PrintToString(c.text);
        EXPECT_EQ(i, c.next) << testing::PrintToString(c.text);
    }
    std::string encoded;
    for (char32_t code_point : {U'a', U'\u00e9', U'\u20ac', U'\U0001F600'}) {
        append_utf8(encoded, code_point);
    }
    EXPECT_EQ(encoded, "a\u00e9\u20ac\U0001F600");
}

}  // namespace
