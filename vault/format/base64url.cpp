/*
 * Converts bytes to padded URL-safe Base64 and back through lookup tables that are all built at
 * compile time from one alphabet string. Encoding takes three bytes at a time through a table of
 * character pairs and finishes a one- or two-byte tail digit by digit. Decoding settles padding
 * and output size first, then handles full groups through the pre-shifted tables and a padded last
 * group on its own. The functions share nothing but these constant tables, so calls are
 * independent of each other.
 */
#include "vault/format/base64url.h"

#include <array>
#include <cstring>

namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Value of each byte as a Base64 digit, or -1 outside the alphabet.
constexpr std::array<std::int8_t, 256> make_values() {
    std::array<std::int8_t, 256> values{};
    // Zero is the digit value of 'A', so the zero-initialised entries must become -1 before the
    // alphabet is filled in.
    for (auto& v : values) {
        v = -1;
    }
    // Stops at 64 so that the string's terminating NUL does not become a digit.
    for (int i = 0; i < 64; ++i) {
        values[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
    }
    return values;
}
constexpr std::array<std::int8_t, 256> values = make_values();

inline int value_of(char c) {
    // Where char is signed, bytes from 0x80 up would be negative indexes without the cast.
    return values[static_cast<unsigned char>(c)];
}

// Digit values already shifted to their place in a 24-bit group, so that a group is four
// lookups OR-ed together; a character outside the alphabet sets bit 24.
constexpr std::uint32_t invalid_digit = 1u << 24;
constexpr std::array<std::uint32_t, 256> make_placed(int shift) {
    std::array<std::uint32_t, 256> placed{};
    for (int c = 0; c < 256; ++c) {
        const int v = values[static_cast<std::size_t>(c)];
        // A digit has six bits and the largest shift is 18, so valid digits reach bit 23 at most
        // and never touch the invalid mark.
        placed[static_cast<std::size_t>(c)] =
            v < 0 ? invalid_digit : static_cast<std::uint32_t>(v) << shift;
    }
    return placed;
}
constexpr std::array<std::uint32_t, 256> placed18 = make_placed(18);
constexpr std::array<std::uint32_t, 256> placed12 = make_placed(12);
constexpr std::array<std::uint32_t, 256> placed6 = make_placed(6);
constexpr std::array<std::uint32_t, 256> placed0 = make_placed(0);

inline std::uint32_t group_of(const char* p) {
    return placed18[static_cast<unsigned char>(p[0])] | placed12[static_cast<unsigned char>(p[1])] |
           placed6[static_cast<unsigned char>(p[2])] | placed0[static_cast<unsigned char>(p[3])];
}

// Two alphabet characters for each 12-bit value, so that a 3-byte group takes two lookups.
constexpr std::array<std::array<char, 2>, 4096> make_pairs() {
    std::array<std::array<char, 2>, 4096> pairs{};
    for (int v = 0; v < 4096; ++v) {
        // The upper six bits give the first character: 1238 gives digits 19 and 22, "TW".
        pairs[static_cast<std::size_t>(v)] = {alphabet[v >> 6], alphabet[v & 63]};
    }
    return pairs;
}
constexpr std::array<std::array<char, 2>, 4096> pairs = make_pairs();

}  // namespace

bool is_base64url_char(char c) {
    return value_of(c) >= 0;
}

void base64url_encode_to(std::span<const std::uint8_t> in, char* out) {
    std::size_t i = 0;
    const std::size_t n = in.size();
    // Written as i + 3 <= n because n - 3 would wrap around for inputs shorter than three bytes.
    for (; i + 3 <= n; i += 3) {
        const std::uint32_t group = (std::uint32_t{in[i]} << 16) | (std::uint32_t{in[i + 1]} << 8) |
                                    std::uint32_t{in[i + 2]};
        // For the bytes of "Man" the group is 0x4D616E; its halves 0x4D6 and 0x16E give "TW" and
        // "Fu".
        std::memcpy(out, pairs[group >> 12].data(), 2);
        std::memcpy(out + 2, pairs[group & 4095].data(), 2);
        out += 4;
    }
    // Zero, one or two bytes remain here; with zero, nothing more is written.
    if (n - i == 1) {
        // The missing bytes count as zero bits: a lone 0x4D gives digits 19 and 16, "TQ==".
        const std::uint32_t group = std::uint32_t{in[i]} << 16;
        *out++ = alphabet[(group >> 18) & 63];
        *out++ = alphabet[(group >> 12) & 63];
        *out++ = '=';
        *out++ = '=';
    } else if (n - i == 2) {
        const std::uint32_t group = (std::uint32_t{in[i]} << 16) | (std::uint32_t{in[i + 1]} << 8);
        *out++ = alphabet[(group >> 18) & 63];
        *out++ = alphabet[(group >> 12) & 63];
        *out++ = alphabet[(group >> 6) & 63];
        *out++ = '=';
    }
}

std::string base64url_encode(std::span<const std::uint8_t> in) {
    // The encoder writes through a bare pointer with no bounds check, so the string must have its
    // full size beforehand.
    std::string text(base64url_encoded_size(in.size()), '\0');
    base64url_encode_to(in, text.data());
    return text;
}

std::optional<std::size_t> base64url_decode_strict(std::string_view text,
                                                   std::span<std::uint8_t> out) {
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    std::size_t padding = 0;
    if (!text.empty() && text.back() == '=') {
        // Non-empty text has at least four characters here, so size() - 2 is in range.
        padding = text[text.size() - 2] == '=' ? 2 : 1;
    }
    // "TWE=" gives 4 / 4 * 3 - 1 = 2 bytes; empty text gives 0.
    const std::size_t size = text.size() / 4 * 3 - padding;
    if (out.size() < size) {
        return std::nullopt;
    }
    std::size_t o = 0;
    // A padded last group is left out because '=' counts as invalid in the loop, which also
    // rejects padding anywhere earlier.
    const std::size_t full_end = text.size() - (padding ? 4 : 0);
    for (std::size_t i = 0; i < full_end; i += 4) {
        const std::uint32_t group = group_of(text.data() + i);
        // One test covers all four characters, since the mark survives the OR. Groups decoded
        // before a bad one have already been written to `out`.
        if (group & invalid_digit) {
            return std::nullopt;
        }
        out[o++] = static_cast<std::uint8_t>(group >> 16);
        out[o++] = static_cast<std::uint8_t>(group >> 8);
        out[o++] = static_cast<std::uint8_t>(group);
    }
    if (padding) {
        const std::string_view last = text.substr(full_end);
        const int a = value_of(last[0]), b = value_of(last[1]);
        const int c = padding == 1 ? value_of(last[2]) : 0;
        // A -1 in any of the three keeps the sign bit set in the OR, so "A===" fails on its second
        // character.
        if ((a | b | c) < 0) {
            return std::nullopt;
        }
        const std::uint32_t group = (static_cast<std::uint32_t>(a) << 18) |
                                    (static_cast<std::uint32_t>(b) << 12) |
                                    (static_cast<std::uint32_t>(c) << 6);
        out[o++] = static_cast<std::uint8_t>(group >> 16);
        if (padding == 1) {
            out[o++] = static_cast<std::uint8_t>(group >> 8);
        }
    }
    return o;
}
