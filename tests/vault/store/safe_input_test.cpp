/*
 * Checks the static input rule of PasswordManager directly, with no store, dialogs or files. A
 * table pairs texts with the expected verdict and a reason, from letters and numbers of several
 * scripts to refused symbols, spaces and malformed UTF-8. The other tests cover NUL and sweep
 * ASCII one character at a time.
 */
#include <gtest/gtest.h>

#include <string>

#include "vault/store/password_manager.h"

namespace {

struct Case {
    // Read up to its first NUL, so a text containing one cannot be a row here.
    const char* text;
    bool safe;
    const char* why;
};

const Case cases[] = {
    {"", true, "empty text"},
    {"Mail Account-1_x", true, "ASCII letters, digits, space, hyphen, low line"},
    {"!#$%&'()*+,-./:;<=\\>?@[]^_{|}~\"", true, "the 31 specials"},
    {"caf\u00e9", true, "e acute, precomposed (Ll)"},
    {"Stra\u00dfe", true, "sharp s (Ll)"},
    {"\u0416\u0443\u043a", true, "Cyrillic (Lu, Ll)"},
    {"x\u00b2", true, "superscript two (No)"},
    {"\u00bd", true, "one half (No)"},
    {"\u01c5", true, "Dz with caron (Lt)"},
    {"\u02b0", true, "modifier letter h (Lm)"},
    {"\u5bc6\u7801", true, "CJK ideographs (Lo)"},
    {"\u0663", true, "Arabic-Indic digit three (Nd)"},
    {"\u2163", true, "Roman numeral four (Nl)"},
    {"\U00010400", true, "Deseret capital long I, above U+FFFF (Lu)"},
    {"\U0001D7CE", true, "mathematical bold digit zero, above U+FFFF (Nd)"},
    {"a`b", false, "grave accent"},
    {"a\tb", false, "tab"},
    {"a\nb", false, "line feed"},
    {"\x7f", false, "delete"},
    {"a\u00a0b", false, "no-break space"},
    {"a\u3000b", false, "ideographic space"},
    {"e\u0301", false, "combining acute accent"},
    {"10\u20ac", false, "euro sign"},
    {"20\u00b0", false, "degree sign"},
    {"\U0001F600", false, "emoji"},
    {"\U0001D11E", false, "musical symbol G clef, above U+FFFF (So)"},
    {"\u00ab", false, "left guillemet"},
    {"\u2014", false, "em dash"},
    {"\u00bf", false, "inverted question mark"},
    {"a\u200bb", false, "zero width space"},
    {"\xff", false, "not UTF-8"},
    {"\xc3", false, "truncated sequence"},
    {"\xc0\xaf", false, "overlong slash"},
    {"\xed\xa0\x80", false, "encoded surrogate"},
    {"\xf4\x90\x80\x80", false, "above U+10FFFF"},
};

TEST(SafeInput, TableOfCharacters) {
    for (const Case& c : cases) {
        EXPECT_EQ(PasswordManager::is_safe_input(c.text), c.safe) << c.why << ": " << c.text;
    }
}

TEST(SafeInput, NulIsRefused) {
    // The length 3 keeps the NUL and the b; without it the string would be just "a", which passes.
    EXPECT_FALSE(PasswordManager::is_safe_input(std::string("a\0b", 3)));
}

TEST(SafeInput, EveryPrintableAsciiButGraveAccentPasses) {
    // Runs from space to 0x7e; 0x7f is delete, a refused row of the table.
    for (char c = 0x20; c < 0x7f; ++c) {
        EXPECT_EQ(PasswordManager::is_safe_input(std::string(1, c)), c != '`') << int(c);
    }
    for (char c = 0; c < 0x20; ++c) {
        // The count of 1 makes a one-character string even for c = 0, not an empty one, which
        // would pass.
        EXPECT_FALSE(PasswordManager::is_safe_input(std::string(1, c))) << int(c);
    }
}

}  // namespace
