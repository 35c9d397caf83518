#include "common/files/folder_identity.h"

#include <windows.h>

#include <map>
#include <mutex>

#include "common/files/windows_path.h"
#include "common/text/windows_error.h"

namespace {

struct Identity {
    std::wstring final_path;
    DWORD volume = 0;
    DWORD index_high = 0;
    DWORD index_low = 0;

    // The same folder object, and where it is known on both sides, the same final path.
    bool same_as(const Identity& other) const {
        return volume == other.volume && index_high == other.index_high &&
               index_low == other.index_low &&
               (final_path.empty() || other.final_path.empty() || final_path == other.final_path);
    }
};

// Folders by the path they were named by, as the program met them.
std::mutex noted_mutex;
std::map<std::wstring, Identity> noted;

std::wstring folder_of(const std::wstring& file) {
    const std::size_t slash = file.find_last_of(L"\\/");
    return slash == std::wstring::npos ? file : file.substr(0, slash);
}

// The name as Windows compares names, so that one folder written in two cases is one.
std::wstring folded(const std::wstring& path) {
    std::wstring upper = path;
    CharUpperBuffW(upper.data(), static_cast<DWORD>(upper.size()));
    return upper;
}

// Opened to look at, following every link and junction on the way. Without FILE_SHARE_DELETE
// nobody can rename or remove the folder while it is open, and Windows renames no folder
// above an open one.
HANDLE open_folder(const std::wstring& folder, bool share_delete) {
    return CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | (share_delete ? FILE_SHARE_DELETE : 0),
                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

Identity identity_of(HANDLE folder) {
    Identity identity;
    try {
        identity.final_path = final_path_of(folder);
    } catch (const std::runtime_error&) {
        // Some systems give no final path for a long one (wine); the identity still tells.
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(folder, &info)) {
        throw std::runtime_error(windows_error_text(GetLastError()));
    }
    identity.volume = info.dwVolumeSerialNumber;
    identity.index_high = info.nFileIndexHigh;
    identity.index_low = info.nFileIndexLow;
    return identity;
}

}  // namespace

HeldFolder::HeldFolder(const std::wstring& file) : handle_(INVALID_HANDLE_VALUE) {
    const std::wstring folder = folder_of(file);
    HANDLE handle = open_folder(folder, false);
    if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION) {
        // Someone is renaming or removing it this moment: it is still looked at, not held.
        handle = open_folder(folder, true);
    }
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            return;  // no folder: making the file there fails on its own
        }
        throw std::runtime_error("its folder cannot be opened: " + windows_error_text(error));
    }
    handle_ = handle;
    Identity now;
    try {
        now = identity_of(handle);
    } catch (const std::runtime_error& e) {
        CloseHandle(handle);
        throw std::runtime_error(std::string("its folder cannot be looked at: ") + e.what());
    }
    const std::lock_guard lock(noted_mutex);
    const auto [found, first] = noted.try_emplace(folded(folder), now);
    if (!first && !found->second.same_as(now)) {
        const std::wstring then = found->second.final_path;
        CloseHandle(handle);
        handle_ = INVALID_HANDLE_VALUE;
        const std::string where = now.final_path.empty() || then.empty() || now.final_path == then
                                      ? std::string()
                                      : " (to " + display_path(now.final_path) + " instead of " +
                                            display_path(then) + ")";
        throw FolderMoved("its folder now leads elsewhere than when the file was opened" + where +
                          ": a link or junction was put in its path, or the folder replaced");
    }
}

HeldFolder::~HeldFolder() {
    if (handle_ != INVALID_HANDLE_VALUE) {
        CloseHandle(static_cast<HANDLE>(handle_));
    }
}

void note_folder_of(const std::string& path) {
    try {
        const HeldFolder noted_now(win32_path(path));
    } catch (const std::runtime_error&) {
        // Told, if it matters, by the first save.
    }
}
