// The Windows half of the file lock. A byte-range lock would need an open handle on the file,
// and Windows refuses to rename a new file over one that is open, so the lock is a named mutex
// of the session instead, named after the file's full path. The system hands a mutex whose
// holder died to the next waiter, so a crash never leaves the file locked.
#include <windows.h>

#include <QString>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <set>
#include <thread>

#include "common/files/file_lock.h"
#include "common/text/windows_error.h"

namespace {

// The mutex's name: the file's full path (links resolved, case folded, as the file system
// compares names) hashed into the session's namespace. Throws with the system's reason when
// the file cannot be opened, and for anything but a file on disk.
std::wstring mutex_name_for(const std::wstring& path) {
    HANDLE file =
        CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        throw LockError(windows_error_text(GetLastError()));
    }
    // A folder opens here too; it is refused as the reader and the writer refuse it.
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        CloseHandle(file);
        throw LockError("it is not a regular file");
    }
    std::wstring full(32768, L'\0');
    const DWORD length =
        GetFinalPathNameByHandleW(file, full.data(), static_cast<DWORD>(full.size()), 0);
    CloseHandle(file);
    if (length == 0 || length >= full.size()) {
        throw LockError(windows_error_text(GetLastError()));
    }
    full.resize(length);
    CharUpperBuffW(full.data(), static_cast<DWORD>(full.size()));
    std::uint64_t hash = 1469598103934665603ull;  // FNV-1a
    for (const wchar_t c : full) {
        hash = (hash ^ static_cast<std::uint16_t>(c)) * 1099511628211ull;
    }
    wchar_t name[64];
    std::swprintf(name, 64, L"Local\\morvishware-file-lock-%016llx",
                  static_cast<unsigned long long>(hash));
    return name;
}

// A mutex is its owning thread's to take again; the locks this process holds are kept here,
// so that a second lock of the same file waits like any other holder would.
std::mutex held_mutex;
std::set<std::wstring> held_names;

}  // namespace

FileLock::FileLock(const std::string& path, std::chrono::milliseconds patience, LockWait* wait) {
    auto fail = [&](const std::string& reason) {
        throw LockError("Cannot lock " + path + ": " + reason);
    };
    std::wstring name;
    try {
        name = mutex_name_for(QString::fromStdString(path).toStdWString());
    } catch (const LockError& e) {
        fail(e.what());
    }
    HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
    if (mutex == nullptr) {
        fail(windows_error_text(GetLastError()));
    }
    const auto deadline = std::chrono::steady_clock::now() + patience;
    auto pause = std::chrono::milliseconds(1);
    bool waiting = false;
    for (;;) {
        {
            const std::lock_guard guard(held_mutex);
            if (!held_names.contains(name)) {
                const DWORD waited = WaitForSingleObject(mutex, 0);
                if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) {
                    held_names.insert(name);
                    handle_ = mutex;
                    name_ = name;
                    if (waiting) {
                        wait->ended();
                    }
                    return;
                }
                if (waited == WAIT_FAILED) {
                    const std::string reason = windows_error_text(GetLastError());
                    CloseHandle(mutex);
                    if (waiting) {
                        wait->ended();
                    }
                    fail(reason);
                }
            }
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            CloseHandle(mutex);
            if (waiting) {
                wait->ended();
            }
            fail("another program has held it locked for too long");
        }
        if (wait == nullptr) {
            std::this_thread::sleep_for(pause);
        } else {
            if (!waiting) {
                waiting = true;
                wait->started("Waiting for another window to finish saving to " + path + ".");
            }
            wait->pause(pause);
        }
        pause = std::min(pause * 2, std::chrono::milliseconds(10));
    }
}

FileLock::~FileLock() {
    if (handle_) {
        const std::lock_guard guard(held_mutex);
        ReleaseMutex(static_cast<HANDLE>(handle_));
        CloseHandle(static_cast<HANDLE>(handle_));
        held_names.erase(name_);
    }
}
