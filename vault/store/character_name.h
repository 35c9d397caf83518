#pragma once

#include <string>

// A character as a reader can identify it: "U+0060 GRAVE ACCENT", "U+0009 CHARACTER
// TABULATION", "U+1F600 GRINNING FACE"; a code point without a name gets ICU's label
// ("U+E000 <private use area-E000>").
std::string character_name(char32_t code_point);
