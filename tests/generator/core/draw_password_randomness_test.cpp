// Large draws from the real system source: every character lies in the pool, and the counts
// pass a chi-square test for uniformity, of single characters and of adjacent pairs.
//
// Thresholds: each bound cuts off a tail of probability 1e-10 of the chi-square distribution
// with (cells - 1) degrees of freedom, so a correct draw trips one of the 2 x 9 bounds below
// with probability under 2e-9. Too small a statistic fails as well: output that is more even
// than chance (a counter instead of a random source) is as wrong as a skewed one.
//
// Power against modulo bias: `byte % size` gives the first 256 % size characters one chance in
// 256 more than the rest. Over N draws the statistic then grows by N * sum((p_i - 1/size)^2 *
// size), about 0.0013 N for 26 characters and 0.027 N for 94 (0.0020, 0.0029, 0.0125, 0.0066,
// 0.0127, 0.0049 for 36, 52, 58, 62, 68, 84). With N = 1,000,000 that is at least 1343 against
// an upper bound of at most 207.6, about 17 standard deviations away; the last test shows it
// on real bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "generator/core/character_pool.h"
#include "generator/core/draw_password.h"

namespace {

constexpr int sample_size = 1'000'000;

struct Bounds {
    double lower, upper;  // chi-square quantiles at 1e-10 and 1 - 1e-10
};

Bounds bounds_for(std::size_t cells) {
    switch (cells) {
        case 26:
            return {1.860, 98.80};
        case 36:
            return {4.455, 116.75};
        case 52:
            return {10.17, 143.47};
        case 58:
            return {12.68, 153.06};
        case 62:
            return {14.44, 159.35};
        case 68:
            return {17.21, 168.66};
        case 84:
            return {25.18, 192.83};
        case 94:
            return {30.52, 207.56};
        case 94 * 94:
            return {8015.5, 9707.1};
    }
    ADD_FAILURE() << "no bounds for " << cells << " cells";
    return {0, 0};
}

double chi_square(const std::vector<std::uint64_t>& counts) {
    std::uint64_t total = 0;
    for (auto c : counts) {
        total += c;
    }
    const double expected = static_cast<double>(total) / static_cast<double>(counts.size());
    double sum = 0;
    for (auto c : counts) {
        const double d = static_cast<double>(c) - expected;
        sum += d * d / expected;
    }
    return sum;
}

struct Flags {
    bool upper, digits, special;
};

const Flags all_flag_combinations[] = {
    {false, false, false}, {true, false, false}, {false, true, false}, {false, false, true},
    {true, true, false},   {true, false, true},  {false, true, true},  {true, true, true},
};

// Counts per pool position; a character outside the pool fails the test.
std::vector<std::uint64_t> count_by_position(const std::string& pool, const std::string& text) {
    std::vector<std::uint64_t> counts(pool.size());
    for (char c : text) {
        const auto at = pool.find(c);
        if (at == std::string::npos) {
            ADD_FAILURE() << "character " << int(c) << " is not in the pool";
            continue;
        }
        ++counts[at];
    }
    return counts;
}

TEST(DrawPasswordRandomness, EveryPoolIsDrawnUniformly) {
    for (const auto& f : all_flag_combinations) {
        const std::string pool = character_pool(f.upper, f.digits, f.special);
        SCOPED_TRACE(pool);
        const std::string drawn = draw_password(sample_size, f.upper, f.digits, f.special);
        ASSERT_EQ(drawn.size(), static_cast<std::size_t>(sample_size));
        const double statistic = chi_square(count_by_position(pool, drawn));
        const Bounds b = bounds_for(pool.size());
        EXPECT_GT(statistic, b.lower);
        EXPECT_LT(statistic, b.upper);
    }
}

TEST(DrawPasswordRandomness, AdjacentCharactersAreIndependent) {
    const std::string pool = character_pool(true, true, true);
    const std::string drawn = draw_password(2 * sample_size, true, true, true);
    std::vector<std::uint64_t> pairs(pool.size() * pool.size());
    for (std::size_t i = 0; i + 1 < drawn.size(); i += 2) {
        ++pairs[pool.find(drawn[i]) * pool.size() + pool.find(drawn[i + 1])];
    }
    const double statistic = chi_square(pairs);
    const Bounds b = bounds_for(pairs.size());
    EXPECT_GT(statistic, b.lower);
    EXPECT_LT(statistic, b.upper);
}

TEST(DrawPasswordRandomness, TheTestRejectsModuloBias) {
    std::vector<std::uint8_t> bytes(sample_size);
    secure_random_bytes(bytes);
    for (const auto& f : all_flag_combinations) {
        const std::size_t size = character_pool(f.upper, f.digits, f.special).size();
        SCOPED_TRACE(size);
        std::vector<std::uint64_t> counts(size);
        for (auto byte : bytes) {
            ++counts[byte % size];
        }
        EXPECT_GT(chi_square(counts), bounds_for(size).upper);
    }
}

TEST(DrawPasswordRandomness, SuccessiveDrawsDiffer) {
    EXPECT_NE(draw_password(64, true, true, true), draw_password(64, true, true, true));
}

}  // namespace
