// The draw with a scripted byte source: which pool, which byte gives which character, which
// bytes are thrown away, and how the source is read.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "generator/core/character_pool.h"
#include "generator/core/draw_password.h"
#include "tests/support/scripted_bytes.h"

namespace {

// The order inside these four strings matters: the tests below turn a byte into a position in the
// joined pool, so moving one character changes which byte is expected to give it.
const std::string lower = "abcdefghijklmnopqrstuvwxyz";
const std::string upper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
const std::string digits = "0123456789";
const std::string punctuation = R"(!"#$%&'()*+,-./:;<=>?@[\]^_`{|}~)";

// One flag combination with its expected pool. Lowercase letters are in every pool, so they have
// no flag.
struct PoolCase {
    bool upper, digits, special;
    std::string pool;
    std::size_t accepted;  // bytes 0..accepted-1 give a character, the rest are thrown away
};

// Each accepted count is the largest multiple of the pool size that fits in the 256 byte values:
// 36 characters give 7 * 36 = 252, and 94 give 2 * 94 = 188.
const std::vector<PoolCase> pool_cases = {
    {false, false, false, lower, 234},
    {false, true, false, lower + digits, 252},
    {true, false, false, lower + upper, 208},
    {false, false, true, lower + punctuation, 232},
    {true, true, false, lower + upper + digits, 248},
    {false, true, true, lower + digits + punctuation, 204},
    {true, false, true, lower + upper + punctuation, 252},
    {true, true, true, lower + upper + digits + punctuation, 188},
};

// Both ends are included. The counter is wider than a byte, because a byte counter would wrap from
// 255 to 0 and the loop would never end.
std::vector<std::uint8_t> bytes_from(unsigned first, unsigned last) {
    std::vector<std::uint8_t> bytes;
    for (unsigned b = first; b <= last; ++b) {
        bytes.push_back(static_cast<std::uint8_t>(b));
    }
    return bytes;
}

TEST(CharacterPool, HasEveryClassInOrderForAllFlagCombinations) {
    for (const auto& c : pool_cases) {
        SCOPED_TRACE(c.pool);
        EXPECT_EQ(character_pool(c.upper, c.digits, c.special), c.pool);
    }
    EXPECT_EQ(punctuation.size(), 32u);
    EXPECT_EQ(character_pool(true, true, true).size(), 94u);
}

// The script counts up from 0, so the accepted bytes come first and the character at position n
// must come from byte n. With 26 letters, byte 27 gives "b".
TEST(DrawPassword, MapsEachAcceptedByteToOnePoolCharacterInTurn) {
    for (const auto& c : pool_cases) {
        SCOPED_TRACE(c.pool);
        ScriptedBytes source(bytes_from(0, 255));
        const std::string drawn = draw_password(static_cast<int>(c.accepted), c.upper, c.digits,
                                                c.special, std::ref(source));
        ASSERT_EQ(drawn.size(), c.accepted);
        for (std::size_t byte = 0; byte < c.accepted; ++byte) {
            ASSERT_EQ(drawn[byte], c.pool[byte % c.pool.size()]) << "byte " << byte;
        }
        // The accepted bytes cover the pool a whole number of times: no character is favoured.
        EXPECT_EQ(c.accepted % c.pool.size(), 0u);
        // One more whole round of the pool would not fit in a byte, so no usable value is wasted:
        // 188 + 94 = 282.
        EXPECT_GT(c.accepted + c.pool.size(), 256u);
    }
}

// All rejected values come first, then four bytes at the edges. For 94 characters these are 187,
// 0, 93 and 94, which give the last, first, last and first character.
TEST(DrawPassword, SkipsEveryByteFromTheLargestMultipleOfThePoolSizeUp) {
    for (const auto& c : pool_cases) {
        SCOPED_TRACE(c.pool);
        std::vector<std::uint8_t> script = bytes_from(static_cast<unsigned>(c.accepted), 255);
        const auto last_accepted = static_cast<std::uint8_t>(c.accepted - 1);
        const auto size = static_cast<std::uint8_t>(c.pool.size());
        script.insert(script.end(), {last_accepted, 0, static_cast<std::uint8_t>(size - 1), size});
        ScriptedBytes source(script);
        const std::string expected = {c.pool.back(), c.pool.front(), c.pool.back(), c.pool.front()};
        // std::ref passes this very object, not a copy, so its state can be checked after the
        // draw.
        EXPECT_EQ(draw_password(4, c.upper, c.digits, c.special, std::ref(source)), expected);
        EXPECT_TRUE(source.script_used_up());
    }
}

TEST(DrawPassword, KeepsReadingUntilEnoughBytesWereAccepted) {
    // 5000 rejected bytes force several reads before the first character.
    std::vector<std::uint8_t> script(5000, 200);
    // With 94 characters, 7 gives "h", 93 and 187 both give "~", and 94 wraps round to "a".
    script.insert(script.end(), {7, 93, 187, 94});
    ScriptedBytes source(script);
    EXPECT_EQ(draw_password(4, true, true, true, std::ref(source)), "h~~a");
    EXPECT_GT(source.reads(), 1u);

    // Three rejected bytes before each accepted one: read boundaries fall anywhere.
    std::vector<std::uint8_t> sparse;
    std::string expected;
    for (int i = 0; i < 20000; ++i) {
        // 188 is the lowest rejected value for this pool and 255 the highest.
        sparse.insert(sparse.end(), {255, 188, 230});
        sparse.push_back(static_cast<std::uint8_t>(i % 188));
        // Since 188 is twice 94, i % 94 names the same character as the byte i % 188: for i = 100
        // both give position 6, "g".
        expected += character_pool(true, true, true)[static_cast<std::size_t>(i % 94)];
    }
    ScriptedBytes sparse_source(sparse);
    EXPECT_EQ(draw_password(20000, true, true, true, std::ref(sparse_source)), expected);
    EXPECT_GT(sparse_source.reads(), 1u);
}

TEST(DrawPassword, LengthZeroOrBelowGivesTheEmptyTextWithoutReading) {
    // Converted to an unsigned size, a negative length would become huge, so it has to be caught
    // before that.
    for (int length : {0, -1, -4096, INT_MIN}) {
        ScriptedBytes source({});
        EXPECT_EQ(draw_password(length, true, true, true, std::ref(source)), "");
        EXPECT_EQ(source.reads(), 0u);
    }
    EXPECT_EQ(draw_password(0, true, true, true), "");
}

TEST(DrawPassword, FailureOfTheSourcePassesThrough) {
    RandomSource broken = [](std::span<std::uint8_t>) {
        throw std::runtime_error("the system random source failed");
    };
    EXPECT_THROW(draw_password(12, true, true, true, broken), std::runtime_error);
}

// Only 188 of 256 values are accepted, so a million characters take about 1,000,000 * 256 / 188
// bytes, some 21 full blocks. The bound leaves room for chance and for smaller reads.
TEST(DrawPassword, ReadsTheSystemSourceInBlocksNotPerCharacter) {
    std::size_t reads = 0;
    RandomSource counting = [&](std::span<std::uint8_t> out) {
        ++reads;
        secure_random_bytes(out);
    };
    const std::string drawn = draw_password(1'000'000, true, true, true, counting);
    EXPECT_EQ(drawn.size(), 1'000'000u);
    // About 1.36 MB of bytes are consumed in reads of up to 64 KiB.
    EXPECT_LT(reads, 40u);
}

}  // namespace
