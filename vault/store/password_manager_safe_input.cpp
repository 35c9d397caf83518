/*
 * Walks typed text one code point at a time and stops at the first refused, so the yes-or-no check
 * and the named character cannot disagree.
 */
#include <QChar>
#include <cstddef>

#include "common/text/utf8.h"
#include "vault/store/character_name.h"
#include "vault/store/password_manager.h"

namespace {

bool is_allowed(char32_t c) {
    if (c < 0x80) {
        // Printable ASCII: letters, digits, the space and every special but the grave accent.
        return c >= 0x20 && c <= 0x7E && c != U'`';
    }
    // Combining marks fall to the default: é typed as U+00E9 passes, but as "e" followed by U+0301
    // it is refused at the mark.
    switch (QChar::category(c)) {
        case QChar::Letter_Uppercase:
        case QChar::Letter_Lowercase:
        case QChar::Letter_Titlecase:
        case QChar::Letter_Modifier:
        case QChar::Letter_Other:
        case QChar::Number_DecimalDigit:
        case QChar::Number_Letter:
        case QChar::Number_Other:
            return true;
        default:
            return false;
    }
}

}  // namespace

std::optional<std::string> PasswordManager::refused_character(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        // The loop header has no step: decode_utf8 itself moves i past each character it reads.
        const auto code_point = decode_utf8(text, i);
        if (!code_point) {
            return "bytes that are not UTF-8 text";
        }
        if (!is_allowed(*code_point)) {
            return character_name(*code_point);
        }
    }
    return std::nullopt;
}

bool PasswordManager::is_safe_input(std::string_view text) {
    return !refused_character(text);
}
