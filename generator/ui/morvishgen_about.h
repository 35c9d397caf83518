#pragma once

#include "common/cli/command_line.h"

// What `morvishgen --help` says.
inline constexpr ProgramAbout morvishgen_about{
    "morvishgen",
    "morvishgen, a password generator: draws random passwords from the character classes\n"
    "you choose and rates them \"Weak\", \"Moderate\" or \"Strong\".",
    "At start it fetches its click sound into button_click.mp3 in the working directory.",
};
