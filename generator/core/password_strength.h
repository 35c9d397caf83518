#pragma once

#include <optional>
#include <string>
#include <string_view>

// How strong a password is rated.
enum class Rating { Weak, Moderate, Strong };

// The rating's word as the window shows it: "Weak", "Moderate" or "Strong".
std::string_view rating_word(Rating rating);

// The rating a word names, or nothing for any other text.
std::optional<Rating> rating_of_word(std::string_view word);

// The rating of a password and the analysis, one line per test ("✓ ..." or "✗ ..."), joined
// with "\n" and without a final line feed.
struct PasswordStrength {
    Rating rating;
    std::string analysis;

    // The rating word: "Weak", "Moderate" or "Strong".
    std::string_view word() const { return rating_word(rating); }

    bool operator==(const PasswordStrength&) const = default;
};

// Rates a UTF-8 password. The length is counted in code points (see count_code_points for
// ill-formed input); only ASCII letters, digits and the 29 characters
// !"#$%&'()*+,-./:;<=>?@[]^_{|} count towards the character classes.
PasswordStrength check_password_strength(std::string_view password);
