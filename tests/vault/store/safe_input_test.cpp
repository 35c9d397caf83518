// The input rule as save_password applies it: refused_character, which names the first
// character refused; and every code point checked against a table of the letters and numbers
// made from Python's Unicode data rather than Qt's.
#include <gtest/gtest.h>

#include <QChar>
#include <string>

#include "tests/support/letter_and_number_ranges.h"
#include "vault/store/password_manager.h"

namespace {

// One code point in UTF-8, written out here (Qt's UTF-32 reader would drop a lone U+FEFF).
std::string utf8(char32_t c) {
    const auto byte = [](char32_t bits) { return static_cast<char>(bits); };
    if (c < 0x800) {
        return {byte(0xC0 | c >> 6), byte(0x80 | (c & 0x3F))};
    }
    if (c < 0x10000) {
        return {byte(0xE0 | c >> 12), byte(0x80 | (c >> 6 & 0x3F)), byte(0x80 | (c & 0x3F))};
    }
    return {byte(0xF0 | c >> 18), byte(0x80 | (c >> 12 & 0x3F)), byte(0x80 | (c >> 6 & 0x3F)),
            byte(0x80 | (c & 0x3F))};
}

constexpr const char* not_utf8 = "bytes that are not UTF-8 text";

// `name` as this system gives it: above ASCII, the code point alone where there is no ICU to
// ask (Windows before version 1903, wine).
std::string as_named_here(std::string name) {
    static const bool system_names = PasswordManager::refused_character("\u20ac") != "U+20AC";
    const std::size_t space = name.find(' ');
    if (!system_names && name.rfind("U+", 0) == 0 &&
        std::stoul(name.substr(2, space - 2), nullptr, 16) > 0x7F) {
        name.resize(space);
    }
    return name;
}

struct Case {
    std::string text;
    const char* refused;  // nullptr: the text passes
    const char* why;
};

const Case cases[] = {
    {"", nullptr, "empty text"},
    {"Mail Account-1_x", nullptr, "ASCII letters, digits, space, hyphen, low line"},
    {"!#$%&'()*+,-./:;<=\\>?@[]^_{|}~\"", nullptr, "the 31 specials"},
    {"caf\u00e9", nullptr, "e acute, precomposed (Ll)"},
    {"Stra\u00dfe", nullptr, "sharp s (Ll)"},
    {"\u0416\u0443\u043a", nullptr, "Cyrillic (Lu, Ll)"},
    {"x\u00b2", nullptr, "superscript two (No)"},
    {"\u00bd", nullptr, "one half (No)"},
    {"\u01c5", nullptr, "Dz with caron (Lt)"},
    {"\u02b0", nullptr, "modifier letter h (Lm)"},
    {"\u5bc6\u7801", nullptr, "CJK ideographs (Lo)"},
    {"\u0663", nullptr, "Arabic-Indic digit three (Nd)"},
    {"\u2163", nullptr, "Roman numeral four (Nl)"},
    {"\U00010400", nullptr, "Deseret capital long I, above U+FFFF (Lu)"},
    {"\U0001D7CE", nullptr, "mathematical bold digit zero, above U+FFFF (Nd)"},
    {"a`b", "U+0060 GRAVE ACCENT", "grave accent"},
    {"a\tb", "U+0009 CHARACTER TABULATION", "tab"},
    {std::string("a\0b", 3), "U+0000 NULL", "nul"},
    {"\x7f", "U+007F DELETE", "delete"},
    {"a\u00a0b", "U+00A0 NO-BREAK SPACE", "no-break space"},
    {"a\u3000b", "U+3000 IDEOGRAPHIC SPACE", "ideographic space"},
    {"e\u0301", "U+0301 COMBINING ACUTE ACCENT", "combining acute accent"},
    {"10\u20ac", "U+20AC EURO SIGN", "euro sign"},
    {"20\u00b0", "U+00B0 DEGREE SIGN", "degree sign"},
    {"\U0001F600", "U+1F600 GRINNING FACE", "emoji"},
    {"\U0001D11E", "U+1D11E MUSICAL SYMBOL G CLEF", "above U+FFFF (So)"},
    {"\u00ab", "U+00AB LEFT-POINTING DOUBLE ANGLE QUOTATION MARK", "left guillemet"},
    {"\u2014", "U+2014 EM DASH", "em dash"},
    {"\u00bf", "U+00BF INVERTED QUESTION MARK", "inverted question mark"},
    {"a\u200bb", "U+200B ZERO WIDTH SPACE", "zero width space"},
    {"ok\u20ac`", "U+20AC EURO SIGN", "the first refused character is named"},
    {"\xff", not_utf8, "not UTF-8"},
    {"\xc3", not_utf8, "truncated sequence"},
    {"\xc0\xaf", not_utf8, "overlong slash"},
    {"\xed\xa0\x80", not_utf8, "encoded surrogate"},
    {"\xf4\x90\x80\x80", not_utf8, "above U+10FFFF"},
    {"`\xff", "U+0060 GRAVE ACCENT", "a refused character before broken bytes"},
    {"\xff`", not_utf8, "broken bytes before a refused character"},
};

TEST(SafeInput, TableOfTexts) {
    for (const Case& c : cases) {
        const std::optional<std::string> refused = PasswordManager::refused_character(c.text);
        EXPECT_EQ(refused.value_or("(passes)"), c.refused ? as_named_here(c.refused) : "(passes)")
            << c.why;
        EXPECT_EQ(PasswordManager::is_safe_input(c.text), c.refused == nullptr) << c.why;
    }
}

TEST(SafeInput, EveryPrintableAsciiButGraveAccentPasses) {
    for (char c = 0x20; c < 0x7f; ++c) {
        EXPECT_EQ(PasswordManager::refused_character(std::string(1, c)).has_value(), c == '`')
            << int(c);
    }
    for (char c = 0; c < 0x20; ++c) {
        EXPECT_TRUE(PasswordManager::refused_character(std::string(1, c)).has_value()) << int(c);
    }
}

// Every code point above ASCII, one at a time: passes exactly when the generated table holds
// it. The table comes from the same Unicode version as Qt's data, or this check means nothing.
TEST(SafeInput, EveryCodePointAboveAsciiAsTheUnicodeDataSays) {
    ASSERT_EQ(QChar::currentUnicodeVersion(), QChar::Unicode_14_0)
        << "Qt's Unicode data moved: make tests/support/letter_and_number_ranges.h again with a "
           "Python of the same Unicode version (tests/support/make_letter_and_number_ranges.py)";
    ASSERT_EQ(letter_and_number_unicode_major, 14);
    int disagreements = 0;
    for (char32_t c = 0x80; c <= 0x10FFFF; ++c) {  // from 0x80: two bytes at least
        if (c >= 0xD800 && c <= 0xDFFF) {
            continue;  // surrogates have no UTF-8 form; the table above covers their bytes
        }
        const bool passes = !PasswordManager::refused_character(utf8(c)).has_value();
        if (passes != is_letter_or_number(c) && ++disagreements <= 10) {
            ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(c) << ": the rule says "
                          << (passes ? "passes" : "refused");
        }
    }
    EXPECT_EQ(disagreements, 0);
}

}  // namespace
