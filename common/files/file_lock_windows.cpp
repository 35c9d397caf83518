// The Windows half of the file lock: a byte-range lock (LockFileEx) on the file itself, as
// flock is on POSIX. The file system keeps it, so it excludes every logon session and, over a
// share, every machine; only a program that may open the file can hold it. The system drops it
// when the handle closes or the process ends, however it ends.
#include <windows.h>

#include <algorithm>
#include <stdexcept>

#include "common/files/file_lock.h"
#include "common/files/lock_wait_end.h"
#include "common/files/windows_path.h"
#include "common/text/windows_error.h"

namespace {

// The locked byte lies far beyond the end of any file this program reads. Windows' byte-range
// locks are mandatory: a lock on the content would stop other windows from reading the file.
constexpr DWORD lock_offset_high = 0x7FFFFFFF;
constexpr DWORD lock_offset_low = 0;

// ReplaceFileW moves the old file to its backup name before it moves the new one in, so a name
// this lock has opened may name nothing for a moment while another holder saves. That long, a
// missing file is taken for a save under way, not for a file that is gone.
constexpr std::chrono::milliseconds replace_grace{1000};

// Which file a handle names: its volume and its number there.
struct FileIdentity {
    DWORD volume = 0;
    DWORD high = 0;
    DWORD low = 0;
    bool operator==(const FileIdentity&) const = default;
};

bool identity_of(HANDLE file, FileIdentity& identity) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file, &info)) {
        return false;
    }
    identity = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
    return true;
}

// Opens what `path` names, links followed, sharing everything: readers read, and a save may
// rename the file while it is held. Reading is the least that LockFileEx asks of a handle.
HANDLE open_shared(const std::wstring& path, DWORD access) {
    return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

}  // namespace

FileLock::FileLock(const std::string& path, std::chrono::milliseconds patience, LockWait* wait) {
    auto fail = [&](const std::string& reason) {
        throw LockError("Cannot lock " + path + ": " + reason);
    };
    std::wstring name;
    try {
        name = win32_path(path);
    } catch (const std::runtime_error& e) {
        fail(e.what());
    }
    LockWaitEnd waiting(wait);
    const auto deadline = std::chrono::steady_clock::now() + patience;
    auto pause = std::chrono::milliseconds(1);
    bool opened_before = false;
    std::chrono::steady_clock::time_point missing_since{};
    bool missing = false;
    for (;;) {
        HANDLE file = open_shared(name, GENERIC_READ);
        if (file == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            const auto now = std::chrono::steady_clock::now();
            if (!missing) {
                missing_since = now;
            }
            missing = true;
            if (opened_before && (error == ERROR_FILE_NOT_FOUND || error == ERROR_ACCESS_DENIED) &&
                now - missing_since < replace_grace && now < deadline) {
                waiting.pause(path, std::chrono::milliseconds(1));
                continue;
            }
            fail(windows_error_text(error));
        }
        opened_before = true;
        missing = false;
        // A folder or a device opens here too; they are refused as the reader and the writer
        // refuse them.
        BY_HANDLE_FILE_INFORMATION info{};
        if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info) ||
            (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            CloseHandle(file);
            fail((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                     ? "it is a folder, not a regular file"
                     : "it is not a regular file");
        }
        OVERLAPPED at{};
        at.Offset = lock_offset_low;
        at.OffsetHigh = lock_offset_high;
        if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
            const DWORD error = GetLastError();
            CloseHandle(file);
            if (error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING) {
                fail(windows_error_text(error));
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                fail("another program has held it locked for too long");
            }
            // Another save holds it; saves take milliseconds, so short pauses, growing a little.
            waiting.pause(path, pause);
            pause = std::min(pause * 2, std::chrono::milliseconds(10));
            continue;
        }
        // The holder we waited for may have put a new file under the name: that one is the
        // vault now, and this lock guards only the old one.
        HANDLE named = open_shared(name, 0);
        FileIdentity held;
        FileIdentity now;
        // A file system that gives no identity cannot tell; the name was just opened.
        const bool same = named != INVALID_HANDLE_VALUE &&
                          (!identity_of(file, held) || !identity_of(named, now) || held == now);
        if (named != INVALID_HANDLE_VALUE) {
            CloseHandle(named);
        }
        if (same) {
            handle_ = file;
            return;
        }
        CloseHandle(file);  // closing the handle lets its lock go
    }
}

FileLock::~FileLock() {
    if (handle_) {
        CloseHandle(static_cast<HANDLE>(handle_));
    }
}
