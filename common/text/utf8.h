#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// One sequence of UTF-8 text as a decoder reads it.
struct Utf8Sequence {
    // The code point of a well-formed sequence; nothing for an ill-formed one: a stray or
    // cut-off sequence, an overlong form, a surrogate, or a value above U+10FFFF.
    std::optional<char32_t> code_point;
    // Bytes taken: the whole well-formed sequence, or the ill-formed sequence's maximal
    // subpart (at least one byte), which a decoder that substitutes U+FFFD shows as one
    // character.
    std::size_t length;
};

// Reads the sequence that starts at text[i] (i < text.size()).
Utf8Sequence read_utf8(std::string_view text, std::size_t i);

// Decodes the UTF-8 sequence that starts at text[i] and moves i past it. Gives nothing, and
// leaves i alone, for ill-formed UTF-8.
std::optional<char32_t> decode_utf8(std::string_view text, std::size_t& i);

// Appends the UTF-8 form of a Unicode scalar value (not a surrogate, at most U+10FFFF).
void append_utf8(std::string& out, char32_t code_point);

// The number of code points in UTF-8 text. An ill-formed sequence counts as one per maximal
// subpart, i.e. as many characters as a decoder that substitutes U+FFFD shows for it.
std::size_t count_code_points(std::string_view text);
