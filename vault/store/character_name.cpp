#include "vault/store/character_name.h"

#include "vault/store/icu_character_name.h"

#include <array>
#include <cstdio>

namespace {

// The control characters' names from Unicode's name aliases; ICU gives them none.
constexpr std::array<const char*, 32> c0_control_names = {
    "NULL",
    "START OF HEADING",
    "START OF TEXT",
    "END OF TEXT",
    "END OF TRANSMISSION",
    "ENQUIRY",
    "ACKNOWLEDGE",
    "ALERT",
    "BACKSPACE",
    "CHARACTER TABULATION",
    "LINE FEED",
    "LINE TABULATION",
    "FORM FEED",
    "CARRIAGE RETURN",
    "SHIFT OUT",
    "SHIFT IN",
    "DATA LINK ESCAPE",
    "DEVICE CONTROL ONE",
    "DEVICE CONTROL TWO",
    "DEVICE CONTROL THREE",
    "DEVICE CONTROL FOUR",
    "NEGATIVE ACKNOWLEDGE",
    "SYNCHRONOUS IDLE",
    "END OF TRANSMISSION BLOCK",
    "CANCEL",
    "END OF MEDIUM",
    "SUBSTITUTE",
    "ESCAPE",
    "INFORMATION SEPARATOR FOUR",
    "INFORMATION SEPARATOR THREE",
    "INFORMATION SEPARATOR TWO",
    "INFORMATION SEPARATOR ONE",
};

}  // namespace

std::string character_name(char32_t code_point) {
    std::array<char, 16> code{};
    std::snprintf(code.data(), code.size(), "U+%04X", static_cast<unsigned>(code_point));
    const std::string prefix = std::string(code.data()) + " ";
    if (code_point < c0_control_names.size()) {
        return prefix + c0_control_names[code_point];
    }
    if (code_point == 0x7F) {
        return prefix + "DELETE";
    }
    // The one printable ASCII character the vault refuses, named also where there is no ICU.
    if (code_point == U'`') {
        return prefix + "GRAVE ACCENT";
    }
    // What has no name of its own gets ICU's label of its kind ("<control-0085>").
    for (const IcuNameKind kind :
         {IcuNameKind::unicode, IcuNameKind::alias, IcuNameKind::extended}) {
        if (std::string name = icu_character_name(code_point, kind); !name.empty()) {
            return prefix + name;
        }
    }
    return code.data();
}
