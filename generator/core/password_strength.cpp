#include "generator/core/password_strength.h"

#include <algorithm>

#include "common/text/utf8.h"

namespace {

constexpr std::string_view check_mark = "\xE2\x9C\x93 ";  // U+2713 and a space
constexpr std::string_view cross_mark = "\xE2\x9C\x97 ";  // U+2717 and a space

bool contains_any_of(std::string_view text, char first, char last) {
    return std::any_of(text.begin(), text.end(), [&](char c) { return c >= first && c <= last; });
}

// Reverse solidus, grave accent and tilde are left out on purpose, although the generator's
// pool has them.
bool contains_special(std::string_view text) {
    return text.find_first_of("!\"#$%&'()*+,-./:;<=>?@[]^_{|}") != std::string_view::npos;
}

}  // namespace

std::string_view rating_word(Rating rating) {
    switch (rating) {
        case Rating::Weak:
            return "Weak";
        case Rating::Moderate:
            return "Moderate";
        case Rating::Strong:
            return "Strong";
    }
    return "Strong";  // not reached: every rating is named above
}

std::optional<Rating> rating_of_word(std::string_view word) {
    for (Rating rating : {Rating::Weak, Rating::Moderate, Rating::Strong}) {
        if (word == rating_word(rating)) {
            return rating;
        }
    }
    return std::nullopt;
}

PasswordStrength check_password_strength(std::string_view password) {
    const std::size_t length = count_code_points(password);
    int score = 0;
    std::string analysis;
    auto add_line = [&](std::string_view mark, std::string_view text) {
        if (!analysis.empty()) {
            analysis += '\n';
        }
        analysis += mark;
        analysis += text;
    };
    // A test that holds adds 1 and a checked line; a failed one adds its crossed line, if any.
    auto test = [&](bool holds, std::string_view pass_text, std::string_view fail_text) {
        if (holds) {
            ++score;
            add_line(check_mark, pass_text);
        } else if (!fail_text.empty()) {
            add_line(cross_mark, fail_text);
        }
    };
    test(length >= 8, "Length: Sufficient", "Length: Too short (min 8 characters)");
    test(length >= 12, "Length: Excellent", "");
    test(contains_any_of(password, 'A', 'Z'), "Uppercase letters included", "No uppercase letters");
    test(contains_any_of(password, 'a', 'z'), "Lowercase letters included", "No lowercase letters");
    test(contains_any_of(password, '0', '9'), "Digits included", "No digits");
    test(contains_special(password), "Special characters included", "No special characters");

    const Rating rating = score <= 2   ? Rating::Weak
                          : score <= 4 ? Rating::Moderate
                                       : Rating::Strong;
    return {rating, std::move(analysis)};
}
