#pragma once

// The folder of the running program (the test's own), as Windows names it.
#include <windows.h>

#include <filesystem>
#include <string>

inline std::filesystem::path program_folder() {
    std::wstring path(32768, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return std::filesystem::path(path).parent_path();
}
