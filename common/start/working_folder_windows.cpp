// The working folder on Windows: System32 and the program's own folder count as the system's.
#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <string>
#include <system_error>

#include "common/start/working_folder.h"

namespace {

std::wstring current_folder() {
    std::wstring folder(32768, L'\0');
    const DWORD length = GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data());
    folder.resize(length < folder.size() ? length : 0);
    return folder;
}

std::wstring system_folder() {
    std::wstring folder(32768, L'\0');
    const UINT length = GetSystemDirectoryW(folder.data(), static_cast<UINT>(folder.size()));
    folder.resize(length < folder.size() ? length : 0);
    return folder;
}

std::wstring program_folder() {
    std::wstring path(32768, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    path.resize(length < path.size() ? length : 0);
    return std::filesystem::path(path).parent_path().native();
}

// The same folder, written with or without a closing backslash, in any case.
bool same_folder(std::wstring a, std::wstring b) {
    for (std::wstring* folder : {&a, &b}) {
        while (folder->size() > 3 && (folder->back() == L'\\' || folder->back() == L'/')) {
            folder->pop_back();
        }
    }
    return !a.empty() && !b.empty() &&
           CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

}  // namespace

bool working_folder_is_a_system_folder() {
    const std::wstring current = current_folder();
    return same_folder(current, system_folder()) || same_folder(current, program_folder());
}

std::filesystem::path user_data_folder() {
    PWSTR local = nullptr;
    std::filesystem::path folder;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &local))) {
        folder = std::filesystem::path(local) / L"Morvishware";
    }
    CoTaskMemFree(local);
    return folder;
}

void leave_system_folder_for_user_data() {
    if (!working_folder_is_a_system_folder()) {
        return;
    }
    const std::filesystem::path folder = user_data_folder();
    std::error_code ignored;
    if (!folder.empty() && (std::filesystem::create_directories(folder, ignored) ||
                            std::filesystem::is_directory(folder, ignored))) {
        SetCurrentDirectoryW(folder.c_str());
    }
}
