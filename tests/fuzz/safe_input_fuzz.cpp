// The input rule on any bytes, checked against a second reading of the rule: Qt's own strict
// UTF-8 decoder instead of ours, and the allowed ASCII characters written out one by one.
#include <QChar>
#include <QList>
#include <QString>
#include <QStringDecoder>
#include <cstdint>
#include <string_view>

#include "tests/fuzz/fuzz_check.h"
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

bool expected(std::string_view text) {
    // Stateless: a cut-off sequence at the end is an error; the byte order mark is kept as a
    // character (U+FEFF, a format character, so refused).
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless |
                                                       QStringConverter::Flag::ConvertInitialBom);
    const QString decoded =
        decoder(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
    if (decoder.hasError()) {
        return false;
    }
    for (const char32_t c : decoded.toUcs4()) {
        if (!allowed(c)) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    fuzz_check(PasswordManager::is_safe_input(text) == expected(text),
               "the input rule disagrees with the second reading");
    return 0;
}
