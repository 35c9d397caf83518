/*
 * Checks the rating and the line-by-line explanation that check_password_strength gives a
 * password. The expected lines are constants here, and joined turns a list of them into the single
 * text that is compared with the analysis field. One table covers the ratings and their borders,
 * further tests pin the exact bytes, go through the ASCII range and feed in broken UTF-8, and the
 * last one checks the mapping between ratings and their words in both directions.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generator/core/password_strength.h"

namespace {

// The lines as the window shows them, spelled out here independently of the code.
const std::string length_ok = "\u2713 Length: Sufficient";
// The border is at eight characters: the seven letters of abcdefg give this line, and abcdefgh
// gives length_ok.
const std::string length_short = "\u2717 Length: Too short (min 8 characters)";
// Comes in addition to length_ok, not in its place, once a password has twelve characters. A long
// password therefore has six lines and a shorter one five.
const std::string length_excellent = "\u2713 Length: Excellent";
const std::string upper_yes = "\u2713 Uppercase letters included";
const std::string upper_no = "\u2717 No uppercase letters";
const std::string lower_yes = "\u2713 Lowercase letters included";
const std::string lower_no = "\u2717 No lowercase letters";
const std::string digit_yes = "\u2713 Digits included";
const std::string digit_no = "\u2717 No digits";
const std::string special_yes = "\u2713 Special characters included";
const std::string special_no = "\u2717 No special characters";

// Puts a newline between lines but none after the last, which is how the analysis text ends too.
std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) {
        // The separator depends on the text gathered so far, so the first line gets none. The
        // parentheses are needed because + binds tighter than the conditional operator.
        text += (text.empty() ? "" : "\n") + line;
    }
    return text;
}

// One row of the table: a password, the word for its rating and its analysis lines in display
// order.
struct StrengthCase {
    std::string password;
    std::string rating;
    std::vector<std::string> lines;
};

TEST(PasswordStrength, RatesAndExplainsEachCase) {
    // The ratings in these rows follow the number of check marks: up to two is Weak, three or four
    // Moderate, five or six Strong. For example, Ab1! is too short but has all four classes, so
    // its four marks make it Moderate, while Abcdef1! adds the length mark and is Strong with
    // five. Twelve lowercase letters get two length marks and one class mark, which is Moderate.
    const std::vector<StrengthCase> cases = {
        {"", "Weak", {length_short, upper_no, lower_no, digit_no, special_no}},
        {"abcdefg", "Weak", {length_short, upper_no, lower_yes, digit_no, special_no}},
        {"abcdefgh", "Weak", {length_ok, upper_no, lower_yes, digit_no, special_no}},
        {"abcdefghijk", "Weak", {length_ok, upper_no, lower_yes, digit_no, special_no}},
        {"abcdefghijkl",
         "Moderate",
         {length_ok, length_excellent, upper_no, lower_yes, digit_no, special_no}},
        {"ABCDEFGHIJKL",
         "Moderate",
         {length_ok, length_excellent, upper_yes, lower_no, digit_no, special_no}},
        {"Ab1!", "Moderate", {length_short, upper_yes, lower_yes, digit_yes, special_yes}},
        {"Abcdef1!", "Strong", {length_ok, upper_yes, lower_yes, digit_yes, special_yes}},
        {"Abcdefg1!xy", "Strong", {length_ok, upper_yes, lower_yes, digit_yes, special_yes}},
        {"Abcdefg1!xyz",
         "Strong",
         {length_ok, length_excellent, upper_yes, lower_yes, digit_yes, special_yes}},
        {"Abcdefgh!xyz",
         "Strong",
         {length_ok, length_excellent, upper_yes, lower_yes, digit_no, special_yes}},
        {"Abcdefgh1xyz",
         "Strong",
         {length_ok, length_excellent, upper_yes, lower_yes, digit_yes, special_no}},
        {"abcdefgh1234",
         "Moderate",
         {length_ok, length_excellent, upper_no, lower_yes, digit_yes, special_no}},
        // Reverse solidus, grave accent and tilde are not special characters.
        {"Abcdefg1\\`~x",
         "Strong",
         {length_ok, length_excellent, upper_yes, lower_yes, digit_yes, special_no}},
        {"\\\\``~~", "Weak", {length_short, upper_no, lower_no, digit_no, special_no}},
        // Non-ASCII letters and digits count towards the length only, in code points: seven
        // é are 14 bytes but too short.
        {"\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9",
         "Weak",
         {length_short, upper_no, lower_no, digit_no, special_no}},
        {"\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9",
         "Weak",
         {length_ok, upper_no, lower_no, digit_no, special_no}},
        {"\u00c9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9",
         "Weak",
         {length_ok, length_excellent, upper_no, lower_no, digit_no, special_no}},
        {"\u0661\u0662\u0663\u0664\u0665\u0666\u0667\u0668",
         "Weak",
         {length_ok, upper_no, lower_no, digit_no, special_no}},
        {"abcdefghijk\u0661",
         "Moderate",
         {length_ok, length_excellent, upper_no, lower_yes, digit_no, special_no}},
        // Eleven characters of up to four bytes each: no "Excellent".
        {"Ab1!\U0001F600\U0001F600\U0001F600\u20ac\u20ac\u00e9\u00e9",
         "Strong",
         {length_ok, upper_yes, lower_yes, digit_yes, special_yes}},
    };
    for (const auto& c : cases) {
        // Names the password in a failure, since both checks below share the same two lines for
        // the whole table.
        SCOPED_TRACE(c.password);
        const PasswordStrength got = check_password_strength(c.password);
        EXPECT_EQ(got.word(), c.rating);
        // Order matters here: the whole text is compared, so the right lines in another sequence
        // fail.
        EXPECT_EQ(got.analysis, joined(c.lines));
    }
}

TEST(PasswordStrength, GivesTheExactAnalysisText) {
    EXPECT_EQ(check_password_strength(""),
              (PasswordStrength{Rating::Weak,
                                "\xE2\x9C\x97 Length: Too short (min 8 characters)\n"
                                "\xE2\x9C\x97 No uppercase letters\n"
                                "\xE2\x9C\x97 No lowercase letters\n"
                                "\xE2\x9C\x97 No digits\n"
                                "\xE2\x9C\x97 No special characters"}));
    // Twelve characters with an uppercase T, lowercase letters, digits and an ampersand: all six
    // marks, so Strong.
    EXPECT_EQ(check_password_strength("Tr0ub4dor&3x"),
              (PasswordStrength{Rating::Strong,
                                "\xE2\x9C\x93 Length: Sufficient\n"
                                "\xE2\x9C\x93 Length: Excellent\n"
                                "\xE2\x9C\x93 Uppercase letters included\n"
                                "\xE2\x9C\x93 Lowercase letters included\n"
                                "\xE2\x9C\x93 Digits included\n"
                                "\xE2\x9C\x93 Special characters included"}));
    // Twelve lowercase letters earn three marks, two for length and one for their class, which is
    // just enough for Moderate.
    EXPECT_EQ(check_password_strength("passwordpass"),
              (PasswordStrength{Rating::Moderate,
                                "\xE2\x9C\x93 Length: Sufficient\n"
                                "\xE2\x9C\x93 Length: Excellent\n"
                                "\xE2\x9C\x97 No uppercase letters\n"
                                "\xE2\x9C\x93 Lowercase letters included\n"
                                "\xE2\x9C\x97 No digits\n"
                                "\xE2\x9C\x97 No special characters"}));
}

// Every ASCII character alone: exactly A-Z, a-z, 0-9 and the 29 special characters count, each
// for its own class.
TEST(PasswordStrength, ClassifiesEveryAsciiCharacter) {
    // ASCII has 32 punctuation characters; this list has all but the reverse solidus, the grave
    // accent and the tilde, which leaves 29.
    const std::string specials = "!\"#$%&'()*+,-./:;<=>?@[]^_{|}";
    // Guards the list itself: a character lost in editing would otherwise shift the expectation
    // without notice.
    ASSERT_EQ(specials.size(), 29u);
    for (int code = 0; code < 128; ++code) {
        const char c = static_cast<char>(code);
        SCOPED_TRACE(code);
        // The count and character constructor keeps code 0 as a string of length one, where a C
        // string would be empty.
        const std::string analysis = check_password_strength(std::string(1, c)).analysis;
        // The searched lines begin with the check mark, so a class that is reported as missing
        // cannot match.
        const auto has = [&](const std::string& line) {
            return analysis.find(line) != std::string::npos;
        };
        EXPECT_EQ(has(upper_yes), c >= 'A' && c <= 'Z');
        EXPECT_EQ(has(lower_yes), c >= 'a' && c <= 'z');
        EXPECT_EQ(has(digit_yes), c >= '0' && c <= '9');
        // Searching a std::string for a character looks at its 29 characters and not at the
        // terminating NUL, so code 0 is correctly expected not to be special.
        EXPECT_EQ(has(special_yes), specials.find(c) != std::string::npos);
    }
}

TEST(PasswordStrength, CountsIllFormedUtf8AsOneCharacterPerBadSequence) {
    // Each stray byte counts as one character: eight of them reach the minimum length.
    EXPECT_EQ(check_password_strength("\x80\x80\x80\x80\x80\x80\x80").analysis,
              joined({length_short, upper_no, lower_no, digit_no, special_no}));
    // FF never occurs in UTF-8, so it counts as an eighth character after the seven stray
    // continuation bytes and lifts the length from too short to sufficient.
    EXPECT_EQ(check_password_strength("\x80\x80\x80\x80\x80\x80\x80\xFF").analysis,
              joined({length_ok, upper_no, lower_no, digit_no, special_no}));
}

TEST(PasswordStrength, EachRatingHasItsWordAndEachWordItsRating) {
    // Weak, Moderate and Strong are listed by hand, so a new rating needs its own entry here to be
    // covered.
    const std::pair<Rating, std::string_view> names[] = {
        {Rating::Weak, "Weak"}, {Rating::Moderate, "Moderate"}, {Rating::Strong, "Strong"}};
    for (const auto& [rating, word] : names) {
        EXPECT_EQ(rating_word(rating), word);
        EXPECT_EQ(rating_of_word(word), rating);
        // The analysis is left empty to show that word depends on the rating alone.
        EXPECT_EQ((PasswordStrength{rating, ""}.word()), word);
    }
    // The match is exact: a lowercase initial or a trailing space is enough for no rating to be
    // returned.
    for (std::string_view other : {"", "weak", "Strong ", "Unheard of"}) {
        EXPECT_EQ(rating_of_word(other), std::nullopt) << other;
    }
}

}  // namespace
