#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

// Word-at-a-time scans over text for the JSON string reader and writer: eight bytes are
// tested at once, so long plain runs (tokens, ASCII site names) cost little.
namespace ascii_scan {

inline constexpr std::uint64_t ones = 0x0101010101010101u;
inline constexpr std::uint64_t highs = 0x8080808080808080u;

inline std::uint64_t load(const char* p) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

// High bit set in (at least) each byte of `word` equal to `c`; never misses one.
inline std::uint64_t equal_to(std::uint64_t word, unsigned char c) {
    const std::uint64_t x = word ^ (ones * c);
    return (x - ones) & ~x & highs;
}

// The same for bytes below `n` (n <= 0x80) among bytes below 0x80.
inline std::uint64_t below(std::uint64_t word, unsigned char n) {
    return (word - ones * n) & ~word & highs;
}

// Skips from `pos` over bytes 0x20..0x7E other than '"' and '\\', eight at a time; stops at
// or before the first other byte (the caller finishes byte by byte).
inline std::size_t skip_plain_words(std::string_view text, std::size_t pos, bool stop_at_del) {
    while (pos + 8 <= text.size()) {
        const std::uint64_t w = load(text.data() + pos);
        std::uint64_t stop = equal_to(w, '"') | equal_to(w, '\\') | below(w, 0x20) | (w & highs);
        if (stop_at_del) {
            stop |= (w + ones) & highs;  // 0x7F and above
        }
        if (stop != 0) {
            break;
        }
        pos += 8;
    }
    return pos;
}

}  // namespace ascii_scan
