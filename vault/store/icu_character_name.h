#pragma once

#include <string>

// The kinds of name ICU's u_charName gives, with ICU's own values.
enum class IcuNameKind : int {
    unicode = 0,   // U_UNICODE_CHAR_NAME: the character's name, "" for controls
    extended = 2,  // U_EXTENDED_CHAR_NAME: "<control-0085>" where there is no name
    alias = 3,     // U_CHAR_NAME_ALIAS: the corrected name, where there is one
};

// The character's name of the given kind from ICU; "" when it has none or when this system
// has no ICU to ask.
std::string icu_character_name(char32_t code_point, IcuNameKind kind);
