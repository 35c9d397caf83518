#include <windows.h>

#include <cstdio>

#include "common/start/diagnostics_console.h"

void show_diagnostics_on_console() {
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    if (output != nullptr && output != INVALID_HANDLE_VALUE &&
        GetFileType(output) != FILE_TYPE_UNKNOWN) {
        return;  // redirected by whoever started the program
    }
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) {
        return;  // started from the desktop: no console to write to
    }
    FILE* reopened = nullptr;
    // std::cout writes through C's stdout, so both reach the console.
    if (freopen_s(&reopened, "CONOUT$", "w", stdout) == 0) {
        std::setvbuf(stdout, nullptr, _IONBF, 0);
    }
}
