// ICU linked into the program, as every Linux distribution ships it.
#include "vault/store/icu_character_name.h"

#include <unicode/uchar.h>

#include <array>

std::string icu_character_name(char32_t code_point, IcuNameKind kind) {
    std::array<char, 256> name{};
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length =
        u_charName(static_cast<UChar32>(code_point), static_cast<UCharNameChoice>(kind),
                   name.data(), static_cast<int32_t>(name.size()), &status);
    // A name too long for the buffer gives an overflow error together with its full length, so the
    // status must be checked before `length` bytes are read; 0 means no such name.
    if (U_FAILURE(status) || length <= 0) {
        return {};
    }
    return std::string(name.data(), static_cast<std::size_t>(length));
}
