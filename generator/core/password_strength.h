#pragma once

#include <string>
#include <string_view>

// The rating of a password: "Weak", "Moderate" or "Strong", and the analysis, one line per
// test ("✓ ..." or "✗ ..."), joined with "\n" and without a final line feed.
struct PasswordStrength {
    std::string rating;
    std::string analysis;

    bool operator==(const PasswordStrength&) const = default;
};

// Rates a UTF-8 password. The length is counted in code points (see count_code_points for
// ill-formed input); only ASCII letters, digits and the 29 characters
// !"#$%&'()*+,-./:;<=>?@[]^_{|} count towards the character classes.
PasswordStrength check_password_strength(std::string_view password);
