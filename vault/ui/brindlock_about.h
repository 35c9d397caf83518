#pragma once

#include "common/cli/command_line.h"

// What `brindlock --help` says.
inline constexpr ProgramAbout brindlock_about{
    "brindlock",
    "Brindlock, a password vault: one window saves, loads, shows, copies and deletes the\n"
    "passwords of a password file, each encrypted under the key of a key file.",
    "Brindlock needs administrator rights: started without them, it starts itself again\n"
    "with them (through pkexec on Linux, the elevation prompt on Windows) and waits for\n"
    "it on Linux. It then asks for the key file and the password file in dialogs.",
};
