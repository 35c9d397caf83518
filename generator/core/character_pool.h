#pragma once

#include <string>

// The characters a password is drawn from, in this order: a-z always, then A-Z, 0-9 and the
// 32 ASCII punctuation characters (U+0021..U+002F, U+003A..U+0040, U+005B..U+0060,
// U+007B..U+007E, in code-point order) as chosen. 26, 36, 52, 58, 62, 68, 84 or 94
// characters, none repeated.
std::string character_pool(bool upper, bool digits, bool special);
