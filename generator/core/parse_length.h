#pragma once

#include <optional>
#include <string_view>

// The longest password the generator draws; longer requests are refused so that the window
// never stalls on a huge draw.
inline constexpr int max_password_length = 4096;

// Reads the text of the length field (UTF-8). Accepted: optional ASCII blanks (space, tab,
// line feed, vertical tab, form feed, carriage return) around an optional "+" or "-" followed
// directly by one or more ASCII digits 0-9; leading zeros are fine ("+0012" is 12). Anything
// else is not a number and gives nothing: an empty or blank text, a sign alone, a blank after
// the sign or between digits, fractions ("12.0"), exponents ("1e3"), hexadecimal, digit
// separators, non-ASCII digits ("١٢") or blanks. Values above max_password_length give
// nothing too, as do negative values below the range of int. Zero and negative values are
// numbers; they draw the empty password.
std::optional<int> parse_length(std::string_view text);
