#pragma once

#include <chrono>
#include <stdexcept>
#include <string>

struct LockError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// How a process waits while another holds the lock it asked for. Without one the lock's thread
// sleeps; a window gives one that keeps its event loop running.
class LockWait {
  public:
    virtual ~LockWait() = default;
    // The wait begins (once per lock, only when another holds it); `reason` says why.
    virtual void started(const std::string& reason) = 0;
    // Lets `pause` pass before the next try.
    virtual void pause(std::chrono::milliseconds pause) = 0;
    // A started wait is over, with or without the lock.
    virtual void ended() = 0;
};

// An exclusive advisory lock on an existing file, held while the object lives. The system
// drops it when the process ends, however it ends, so a crash never leaves the file locked.
// It is kept by the file system (flock on POSIX, a byte-range lock far past the content on
// Windows), so it holds across users, logon sessions and, over a share, machines.
//
// Writers that cooperate replace the file by renaming a new one over it (write_file_atomically)
// while they hold the lock. The lock is therefore taken on whatever file the path names once
// it is granted: a file replaced while this process waited is let go and the new one locked.
class FileLock {
  public:
    // How long to wait for another holder before giving up.
    static constexpr std::chrono::milliseconds default_patience{10000};

    // Locks the file at `path` (UTF-8), waiting up to `patience` while another holds it, the
    // way `wait` says (the thread sleeps without one). Throws LockError naming the file and the
    // reason: a link the program does not follow or something that is not a regular file (both
    // refused before anything is opened, as the reader and the writer refuse them), it cannot
    // be opened (gone, no right to read it), the system refuses locks there, or another holder
    // kept it past `patience`.
    explicit FileLock(const std::string& path,
                      std::chrono::milliseconds patience = default_patience,
                      LockWait* wait = nullptr);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

  private:
#ifdef _WIN32
    void* handle_ = nullptr;  // the locked file's handle
#else
    int fd_ = -1;
#endif
};
