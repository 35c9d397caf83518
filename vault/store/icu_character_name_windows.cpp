// The ICU that Windows itself ships (icu.dll in System32 since Windows 10 version 1903), looked
// up at run time, so that the programs carry no 30 MB copy of ICU's data. Where it is missing
// (older Windows, wine) characters are named by their code point alone.
#include "vault/store/icu_character_name.h"

#include <windows.h>

#include <array>
#include <cstdint>

namespace {

// int32_t u_charName(UChar32, UCharNameChoice, char*, int32_t, UErrorCode*)
using CharNameFunction = std::int32_t (*)(std::int32_t, int, char*, std::int32_t, int*);

CharNameFunction look_up_char_name() {
    // Only System32: a DLL of this name beside the program or in the working folder is
    // never loaded.
    HMODULE icu = LoadLibraryExW(L"icu.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (icu == nullptr) {
        return nullptr;
    }
    const FARPROC found = GetProcAddress(icu, "u_charName");
    // Through void(*)(), which every function pointer converts from without a warning.
    return found ? reinterpret_cast<CharNameFunction>(reinterpret_cast<void (*)()>(found))
                 : nullptr;
}

}  // namespace

std::string icu_character_name(char32_t code_point, IcuNameKind kind) {
    static const CharNameFunction char_name = look_up_char_name();
    if (char_name == nullptr) {
        return {};
    }
    std::array<char, 256> name{};
    int status = 0;  // U_ZERO_ERROR; failures are positive
    const std::int32_t length =
        char_name(static_cast<std::int32_t>(code_point), static_cast<int>(kind), name.data(),
                  static_cast<std::int32_t>(name.size()), &status);
    if (status > 0 || length <= 0) {
        return {};
    }
    return std::string(name.data(), static_cast<std::size_t>(length));
}
