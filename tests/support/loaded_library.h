#pragma once

// Whether a library is loaded into this process: one whose path contains `posix_part` (in
// /proc/self/maps) on POSIX, the module named `windows_module` on Windows.
bool library_loaded(const char* posix_part, const wchar_t* windows_module);
