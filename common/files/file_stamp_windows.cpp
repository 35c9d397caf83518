#include <windows.h>

#include <stdexcept>

#include "common/files/file_stamp.h"
#include "common/files/windows_path.h"

std::optional<FileStamp> file_stamp(const std::string& path) {
    std::wstring name;
    try {
        name = win32_path(path);
    } catch (const std::runtime_error&) {
        return std::nullopt;
    }
    // Attributes only: opening so takes no share away from a writer or a replace.
    HANDLE file = ::CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool seen = ::GetFileInformationByHandle(file, &info) != 0;
    ::CloseHandle(file);
    if (!seen) {
        return std::nullopt;
    }
    // The file index carries NTFS's reuse count in its top bits: a reused record differs.
    return FileStamp{
        info.dwVolumeSerialNumber, (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow,
        (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow,
        static_cast<std::int64_t>((std::uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) |
                                  info.ftLastWriteTime.dwLowDateTime)};
}
