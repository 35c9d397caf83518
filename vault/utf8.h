#pragma once

#include <optional>
#include <string>
#include <string_view>

// The code points of well-formed UTF-8, or nothing for anything else: stray or missing
// continuation bytes, overlong forms, surrogates, values above U+10FFFF.
std::optional<std::u32string> utf8_code_points(std::string_view bytes);
