/*
 * Runs one table of texts through parse_length and compares each result with the expected number,
 * or with no value where the text must be refused. The accepted rows allow surrounding blanks, one
 * sign and leading zeros, and reach from INT_MIN up to 4096.
 */
#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>
#include <vector>

#include "generator/core/parse_length.h"

namespace {

TEST(ParseLength, ReadsSignedDecimalWholeNumbersUpToTheMaximum) {
    // The range is lopsided: 4096 passes and 4097 is refused, yet -2147483648 passes too, so a
    // caller that needs a positive length has to check that itself. The NUL row passes its size,
    // 3, because a plain C string would stop at the NUL and become the valid text 12.
    const std::vector<std::pair<std::string, std::optional<int>>> cases = {
        {"12", 12},
        {" 12 ", 12},
        {"\t12\r\n", 12},
        {"+0012", 12},
        {"0", 0},
        {"-0", 0},
        {"+0", 0},
        {"-3", -3},
        {"  -3", -3},
        {"1", 1},
        {"4096", 4096},
        {"0000000000000000000000004096", 4096},
        {"-2147483648", INT_MIN},
        // Not numbers.
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"+-3", std::nullopt},
        {"--3", std::nullopt},
        {"- 3", std::nullopt},
        {"1 2", std::nullopt},
        {"12.0", std::nullopt},
        {"12.5", std::nullopt},
        {".5", std::nullopt},
        {"1e3", std::nullopt},
        {"0x10", std::nullopt},
        {"1_000", std::nullopt},
        {"1,000", std::nullopt},
        {"12abc", std::nullopt},
        {"abc", std::nullopt},
        {"\u0661\u0662", std::nullopt},  // Arabic-Indic digits
        {"\uff11\uff12", std::nullopt},  // full-width digits
        {"\u00a012", std::nullopt},      // no-break space
        {"\u22123", std::nullopt},       // minus sign U+2212
        {std::string("12\0", 3), std::nullopt},
        // Out of range: refused like text that is not a number.
        {"4097", std::nullopt},
        {"+4097", std::nullopt},
        {"2147483648", std::nullopt},
        {"99999999999999999999999999", std::nullopt},
        {"-2147483649", std::nullopt},
        {"-99999999999999999999999999", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        // PrintToString quotes and escapes the text, so rows that differ only in blanks or control
        // characters can be told apart in a failure.
        EXPECT_EQ(parse_length(text), expected) << testing::PrintToString(text);
    }
    EXPECT_EQ(max_password_length, 4096);
}

}  // namespace
