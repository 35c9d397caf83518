#include <windows.h>

#include <QString>
#include <algorithm>
#include <thread>

#include "common/files/file_lock.h"

namespace {

std::string last_error_text() {
    const DWORD code = GetLastError();
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text = length ? QString::fromWCharArray(buffer, static_cast<qsizetype>(length))
                                    .trimmed()
                                    .toStdString()
                              : "error " + std::to_string(code);
    LocalFree(buffer);
    return text;
}

HANDLE open_shared(const std::wstring& path) {
    // Every sharing right, so that readers go on reading and a writer can still rename a new
    // file over this one while it is locked.
    return CreateFileW(path.c_str(), GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool same_file(HANDLE a, HANDLE b) {
    BY_HANDLE_FILE_INFORMATION first{};
    BY_HANDLE_FILE_INFORMATION second{};
    return GetFileInformationByHandle(a, &first) && GetFileInformationByHandle(b, &second) &&
           first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
           first.nFileIndexHigh == second.nFileIndexHigh &&
           first.nFileIndexLow == second.nFileIndexLow;
}

// Windows byte-range locks are mandatory: a lock on the content would stop other readers.
// The byte locked lies far beyond any end of file, where it only stops other lockers.
OVERLAPPED lock_range() {
    OVERLAPPED range{};
    range.Offset = 0;
    range.OffsetHigh = 0x7fffffff;
    return range;
}

}  // namespace

FileLock::FileLock(const std::string& path, std::chrono::milliseconds patience) {
    auto fail = [&](const std::string& reason) {
        throw LockError("Cannot lock " + path + ": " + reason);
    };
    const std::wstring wide = QString::fromStdString(path).toStdWString();
    const auto deadline = std::chrono::steady_clock::now() + patience;
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        HANDLE file = open_shared(wide);
        if (file == INVALID_HANDLE_VALUE) {
            fail(last_error_text());
        }
        OVERLAPPED range = lock_range();
        if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                        &range)) {
            const DWORD error = GetLastError();
            CloseHandle(file);
            if (error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING) {
                SetLastError(error);
                fail(last_error_text());
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                fail("another program has held it locked for too long");
            }
            std::this_thread::sleep_for(pause);
            pause = std::min(pause * 2, std::chrono::milliseconds(10));
            continue;
        }
        // A new file renamed over the path while this process waited is the vault now.
        HANDLE named = open_shared(wide);
        const bool current = named != INVALID_HANDLE_VALUE && same_file(file, named);
        if (named != INVALID_HANDLE_VALUE) {
            CloseHandle(named);
        }
        if (current) {
            handle_ = file;
            return;
        }
        CloseHandle(file);
    }
}

FileLock::~FileLock() {
    if (handle_) {
        OVERLAPPED range = lock_range();
        UnlockFileEx(static_cast<HANDLE>(handle_), 0, 1, 0, &range);
        CloseHandle(static_cast<HANDLE>(handle_));
    }
}
