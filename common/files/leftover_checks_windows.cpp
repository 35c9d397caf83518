#include <windows.h>

#include <QString>
#include <stdexcept>

#include "common/files/leftover_checks.h"
#include "common/files/windows_path.h"

bool leftover_target_is_file(const std::string&) {
    return true;
}

// A file with one name that is no link (reparse point): a hard link to some other file is
// never taken for a leftover of ours. Who may delete it is the folder's access rules' to say.
bool leftover_is_plain_file(const std::string& candidate, const std::string&) {
    std::wstring wide;
    try {
        wide = win32_path(candidate);
    } catch (const std::runtime_error&) {
        return false;
    }
    HANDLE file =
        CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool plain =
        GetFileInformationByHandle(file, &info) &&
        !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) &&
        info.nNumberOfLinks == 1;
    CloseHandle(file);
    return plain;
}

bool names_begin_alike(const std::string& name, const std::string& prefix) {
    if (name.size() < prefix.size()) {
        return false;
    }
    const std::wstring head = QString::fromStdString(name.substr(0, prefix.size())).toStdWString();
    const std::wstring wanted = QString::fromStdString(prefix).toStdWString();
    return CompareStringOrdinal(head.c_str(), int(head.size()), wanted.c_str(), int(wanted.size()),
                                TRUE) == CSTR_EQUAL;
}
