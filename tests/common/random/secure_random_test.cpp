#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "common/random/secure_random.h"

TEST(SecureRandom, FillsLargeBuffersWithFreshBytes) {
    // getrandom hands out at most 32 MiB per call; a larger request must still be filled.
    std::vector<std::uint8_t> a(40u << 20), b(64);
    secure_random_bytes(a);
    secure_random_bytes(b);
    std::array<std::size_t, 256> counts{};
    for (auto byte : a) {
        ++counts[byte];
    }
    for (auto c : counts) {
        EXPECT_GT(c, (a.size() / 256) * 9 / 10);  // every value appears about equally often
    }
    EXPECT_NE(std::vector<std::uint8_t>(a.begin(), a.begin() + 64), b);
    secure_random_bytes(std::span<std::uint8_t>{});  // an empty request is fine
}
