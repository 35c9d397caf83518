// The Windows half of the atomic write. Owners, permissions (the folder's inherited access
// rules) and links are the system's here; the program adds the write-through replace.
#include <windows.h>

#include <QFileInfo>
#include <QString>
#include <random>

#include "common/files/atomic_write.h"
#include "common/text/windows_error.h"

namespace {

std::wstring wide(const std::string& utf8) {
    return QString::fromStdString(utf8).toStdWString();
}

}  // namespace

std::string atomic_write_target(const std::string& path) {
    return path;
}

void write_file_atomically(const std::string& path, std::string_view bytes,
                           const WriteOptions& options) {
    // A link is the system's to follow here.
    auto fail = [&](const std::string& reason) {
        throw WriteError("Cannot write " + path + ": " + reason);
    };
    if (path.empty()) {
        fail("no file name was given");
    }
    const QFileInfo info(QString::fromStdString(path));
    if (info.exists() && !info.isFile()) {
        fail(info.isDir() ? "it is a folder, not a regular file" : "it is not a regular file");
    }
    if (options.only_if_absent && (info.exists() || info.isSymLink())) {
        throw AlreadyExists("Cannot write " + path + ": a file is there already");
    }
    if (info.exists() && !info.isWritable()) {
        fail("the file is not writable");
    }
    const std::wstring target = wide(path);
    std::random_device random;
    std::wstring temporary;
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
        temporary = target + wide(std::string(atomic_write_temporary_marker));
        for (std::size_t i = 0; i < atomic_write_random_length; ++i) {
            temporary += static_cast<wchar_t>(
                atomic_write_random_alphabet[random() % atomic_write_random_alphabet.size()]);
        }
        file = ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS) {
            break;
        }
    }
    if (file == INVALID_HANDLE_VALUE) {
        fail(windows_error_text(::GetLastError()));
    }
    auto abandon = [&](DWORD error) {
        ::CloseHandle(file);
        ::DeleteFileW(temporary.c_str());
        fail(windows_error_text(error));
    };
    std::size_t written = 0;
    while (written < bytes.size()) {
        const DWORD chunk =
            static_cast<DWORD>(std::min<std::size_t>(bytes.size() - written, 1u << 30));
        DWORD put = 0;
        if (!::WriteFile(file, bytes.data() + written, chunk, &put, nullptr) || put == 0) {
            abandon(::GetLastError());
        }
        written += put;
    }
    if (!::FlushFileBuffers(file)) {
        abandon(::GetLastError());
    }
    ::CloseHandle(file);
    // Write-through: the call returns once the replace is on disk, so a reported save survives
    // a power cut. Windows refuses to replace a file that another program has open at that
    // moment (a reader, a virus scanner): such a refusal is tried again for up to a second.
    const DWORD replace = options.only_if_absent ? 0 : MOVEFILE_REPLACE_EXISTING;
    for (int attempt = 0;; ++attempt) {
        if (::MoveFileExW(temporary.c_str(), target.c_str(), replace | MOVEFILE_WRITE_THROUGH)) {
            break;
        }
        const DWORD error = ::GetLastError();
        if (options.only_if_absent &&
            (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)) {
            ::DeleteFileW(temporary.c_str());
            throw AlreadyExists("Cannot write " + path + ": a file is there already");
        }
        if ((error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION) && attempt < 50) {
            ::Sleep(20);
            continue;
        }
        ::DeleteFileW(temporary.c_str());
        fail(windows_error_text(error));
    }
}
