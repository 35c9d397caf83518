#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// URL-safe Base64 (alphabet A-Z, a-z, 0-9, '-', '_') with '=' padding, as Fernet keys and
// tokens use it.

// Characters that `bytes` bytes take once encoded, padding included.
constexpr std::size_t base64url_encoded_size(std::size_t bytes) {
    return (bytes + 2) / 3 * 4;
}

// Writes exactly base64url_encoded_size(in.size()) characters to `out`.
void base64url_encode_to(std::span<const std::uint8_t> in, char* out);

std::string base64url_encode(std::span<const std::uint8_t> in);

// Strict decoding: only alphabet characters, a length that is a multiple of four, and '='
// only as the one or two final padding characters. Writes at most text.size() / 4 * 3 bytes
// to `out` (which must have room for them) and gives the number written, or nothing when the
// text is not such Base64.
std::optional<std::size_t> base64url_decode_strict(std::string_view text,
                                                   std::span<std::uint8_t> out);

// True for the 64 alphabet characters (not for the padding '=').
bool is_base64url_char(char c);
