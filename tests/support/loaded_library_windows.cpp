/*
 * Looks up the loaded module by name without loading it.
 */
#include <windows.h>

#include "tests/support/loaded_library.h"

bool library_loaded(const char*, const wchar_t* windows_module) {
    return GetModuleHandleW(windows_module) != nullptr;
}
