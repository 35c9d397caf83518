/*
 * Converts UTF-8 paths to the prefixed wide form and back for display, and asks the system which
 * file an open handle names. The two functions that query Windows start with a MAX_PATH buffer and
 * repeat the call with the size it reports until the answer fits; a length of zero means failure.
 */
#include "common/files/windows_path.h"

#include <windows.h>

#include <QString>
#include <stdexcept>
#include <string_view>

#include "common/text/windows_error.h"

namespace {

bool starts_with(std::wstring_view text, std::wstring_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

std::wstring win32_path(const std::string& utf8) {
    const std::wstring given = QString::fromStdString(utf8).toStdWString();
    if (starts_with(given, L"\\\\?\\") || starts_with(given, L"\\??\\")) {
        return given;
    }
    // Qt's separators are "/": GetFullPathNameW turns them into "\" and resolves "." and "..",
    // which the prefixed form no longer would.
    std::wstring full(MAX_PATH, L'\0');
    // A length below the buffer size is the path without its terminating zero; otherwise it is the
    // size needed, zero included. A 300-character path gives 301 first, then 300 in the buffer of
    // 301.
    for (;;) {
        const DWORD length =
            GetFullPathNameW(given.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (length == 0) {
            throw std::runtime_error(windows_error_text(GetLastError()));
        }
        if (length < full.size()) {
            full.resize(length);
            break;
        }
        full.resize(length);
    }
    // Tested before the share case, because these names begin with two backslashes as well.
    if (starts_with(full, L"\\\\.\\") || starts_with(full, L"\\\\?\\")) {
        return full;  // a device name, which the prefix would not change
    }
    if (starts_with(full, L"\\\\")) {
        return L"\\\\?\\UNC\\" + full.substr(2);
    }
    return L"\\\\?\\" + full;
}

std::string display_path(const std::wstring& path) {
    std::wstring shown = path;
    if (starts_with(shown, L"\\\\?\\UNC\\")) {
        shown = L"\\\\" + shown.substr(8);
    } else if (starts_with(shown, L"\\\\?\\") && shown.size() >= 6 && shown[5] == L':') {
        // The drive letter is at index 4 and its colon at 5: "\\?\C:\x" becomes "C:\x".
        shown = shown.substr(4);
    }
    return QString::fromStdWString(shown).toStdString();
}

std::wstring final_path_of(void* handle) {
    std::wstring path(MAX_PATH, L'\0');
    for (const DWORD volume : {DWORD{VOLUME_NAME_DOS}, DWORD{VOLUME_NAME_NT}}) {
        for (;;) {
            const DWORD length = GetFinalPathNameByHandleW(handle, path.data(),
                                                           static_cast<DWORD>(path.size()), volume);
            if (length == 0) {
                // Leaves the inner loop only: a failure with drive letters moves on to the NT
                // form, and the throw below reports the last attempt's error.
                break;
            }
            if (length < path.size()) {
                path.resize(length);
                return volume == VOLUME_NAME_DOS ? path : L"\\\\?\\GLOBALROOT" + path;
            }
            path.resize(length);  // the size needed, with the terminating zero
        }
    }
    throw std::runtime_error(windows_error_text(GetLastError()));
}
