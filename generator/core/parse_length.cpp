/*
 * Narrows a view of the text from both ends, takes at most one sign, then builds the number digit
 * by digit, giving up at the first character or value that cannot fit.
 */
#include "generator/core/parse_length.h"

#include <cstdint>
#include <limits>

namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

std::optional<int> parse_length(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && is_blank(text.back())) {
        text.remove_suffix(1);
    }
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    // The magnitude of the most negative int; anything larger is out of range either way.
    constexpr std::int64_t magnitude_limit =
        -static_cast<std::int64_t>(std::numeric_limits<int>::min());
    std::int64_t magnitude = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        magnitude = magnitude * 10 + (c - '0');
        // Checked after each digit, so at most 2147483648 is ever multiplied by ten and the 64-bit
        // value cannot overflow, however long the text.
        if (magnitude > magnitude_limit) {
            return std::nullopt;
        }
    }
    // The limit of 4096 is for positive values only. Negating in 64 bits lets "-2147483648"
    // through, while "-2147483649" was refused in the loop.
    if (negative) {
        return static_cast<int>(-magnitude);
    }
    if (magnitude > max_password_length) {
        return std::nullopt;
    }
    return static_cast<int>(magnitude);
}
