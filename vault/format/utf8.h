#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Decodes the UTF-8 sequence that starts at text[i] and moves i past it. Gives nothing, and
// leaves i alone, for ill-formed UTF-8: a stray or cut-off sequence, an overlong form, a
// surrogate, or a value above U+10FFFF.
std::optional<char32_t> decode_utf8(std::string_view text, std::size_t& i);

// Whether the whole text is well-formed UTF-8 in the sense of decode_utf8.
bool is_utf8(std::string_view text);

// Appends the UTF-8 form of a Unicode scalar value (not a surrogate, at most U+10FFFF).
void append_utf8(std::string& out, char32_t code_point);
