#include "generator/core/draw_password.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "generator/core/character_pool.h"

namespace {

// Upper bound for one read from the source: large enough that a long draw needs only a few
// reads, small enough to stay in cache while it is consumed.
constexpr std::size_t max_read_bytes = 64 * 1024;

std::string draw_from_pool(std::string_view pool, std::size_t count, const RandomSource& source) {
    // A byte below `accepted` (the largest multiple of the pool size not above 256) maps to
    // pool[byte % size]; every character then has the same number of bytes behind it. Bytes
    // from `accepted` up are thrown away. The table holds 0 for them: no pool character is 0.
    const std::size_t size = pool.size();
    const std::size_t accepted = 256 - 256 % size;
    std::array<char, 256> table{};
    for (std::size_t byte = 0; byte < accepted; ++byte) {
        table[byte] = pool[byte % size];
    }

    std::string out(count, '\0');
    std::vector<std::uint8_t> bytes;
    std::size_t filled = 0;
    while (filled < count) {
        // On average 256 / accepted bytes per character; a little more keeps a second read
        // rare.
        const std::size_t missing = count - filled;
        const std::size_t wanted =
            std::min(max_read_bytes, missing * 256 / accepted + missing / 16 + 16);
        bytes.resize(wanted);
        source(bytes);
        std::size_t used = 0;
        while (used < wanted && filled < count) {
            // Each byte gives at most one character, so consuming no more bytes than there
            // are characters missing never writes past the end. A rejected byte writes a
            // 0 that the next accepted one overwrites.
            const std::size_t step = std::min(wanted - used, count - filled);
            for (std::size_t i = used; i < used + step; ++i) {
                const char c = table[bytes[i]];
                out[filled] = c;
                filled += c != '\0';
            }
            used += step;
        }
    }
    return out;
}

}  // namespace

std::string draw_password(int length, bool upper, bool digits, bool special,
                          const RandomSource& source) {
    if (length <= 0) {
        return {};
    }
    return draw_from_pool(character_pool(upper, digits, special), static_cast<std::size_t>(length),
                          source);
}

std::string draw_password(int length, bool upper, bool digits, bool special) {
    return draw_password(length, upper, digits, special, secure_random_bytes);
}
