// The input rule that save_password applies (refused_character), on any bytes, checked against
// a second reading of it: Qt's own strict UTF-8 decoder instead of ours, the allowed ASCII
// characters written out one by one, and above ASCII a table of the letters and numbers made
// from Python's Unicode data instead of Qt's categories.
#include <QList>
#include <QString>
#include <QStringDecoder>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "tests/fuzz/fuzz_check.h"
#include "tests/support/letter_and_number_ranges.h"
#include "vault/store/password_manager.h"

namespace {

// Letters, digits, the space, the hyphen-minus, the low line and the 31 specials.
constexpr std::string_view allowed_ascii =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 -_"
    "!#$%&'()*+,-./:;<=\\>?@[]^_{|}~\"";

bool allowed(char32_t c) {
    if (c < 0x80) {
        return allowed_ascii.find(static_cast<char>(c)) != std::string_view::npos;
    }
    return is_letter_or_number(c);
}

QList<uint> decoded(std::string_view text, QStringDecoder& decoder) {
    return decoder(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())))
        .
        operator QString()
        .toUcs4();
}

// The code point refused_character must name first ("U+0060", followed by the character's name
// where the system has names); "U+FFFD ?" where that may be broken bytes; "" when the text
// passes.
std::string expected(std::string_view text) {
    // Stateless: a cut-off sequence at the end is an error; the byte order mark is kept as a
    // character (U+FEFF, a format character, so refused).
    const auto flags =
        QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom;
    QStringDecoder strict(QStringConverter::Utf8, flags);
    const QList<uint> whole = decoded(text, strict);
    const bool well_formed = !strict.hasError();
    // Where the text is broken, this decoder puts U+FFFD, in place: the first character
    // refused or replaced is the first thing the rule meets.
    QStringDecoder replacing(QStringConverter::Utf8, flags);
    for (const uint c : well_formed ? whole : decoded(text, replacing)) {
        if (!well_formed && c == 0xFFFD) {
            // A broken sequence, or a real U+FFFD before the first one: the caller checks both.
            return "U+FFFD ?";
        }
        if (!allowed(c)) {
            char prefix[16];
            std::snprintf(prefix, sizeof prefix, "U+%04X", static_cast<unsigned>(c));
            return prefix;
        }
    }
    return well_formed ? "" : "U+FFFD ?";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<std::string> refused = PasswordManager::refused_character(text);
    const std::string want = expected(text);
    const auto names = [&refused](const std::string& code) {
        return *refused == code || refused->rfind(code + " ", 0) == 0;
    };
    if (want.empty()) {
        fuzz_check(!refused, "the rule refused a text the second reading passes");
    } else if (want == "U+FFFD ?") {
        fuzz_check(refused && (*refused == "bytes that are not UTF-8 text" || names("U+FFFD")),
                   "the rule did not stop at the broken bytes");
    } else {
        fuzz_check(refused && names(want),
                   "the rule named another character than the second reading refuses first");
    }
    fuzz_check(PasswordManager::is_safe_input(text) == want.empty(),
               "is_safe_input disagrees with the second reading");
    return 0;
}
