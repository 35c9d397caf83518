#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/files/acting_user.h"
#include "common/files/file_lock.h"
#include "common/files/lock_wait_end.h"
#include "common/files/path_safety.h"

namespace {

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

FileLock::FileLock(const std::string& path, std::chrono::milliseconds patience, LockWait* wait) {
    auto fail = [&](const std::string& reason) {
        throw LockError("Cannot lock " + path + ": " + reason);
    };
    // The same rules as the reader's and the writer's, before anything is opened: opening a
    // FIFO or a device behind a planted link could wait forever or act on the device.
    std::string real_path;
    try {
        real_path = resolve_path(path, acting_uid()).path;
    } catch (const UnsafePath& e) {
        fail(e.what());
    }
    LockWaitEnd waiting(wait);
    const auto deadline = std::chrono::steady_clock::now() + patience;
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        struct stat looked {};
        if (::stat(real_path.c_str(), &looked) != 0) {
            fail(std::strerror(errno));
        }
        if (!S_ISREG(looked.st_mode)) {
            fail("it is " + kind_of_file(looked) + ", not a regular file");
        }
        // Read-only is enough for flock, and works on a file this process may not write. No
        // link even if the name was swapped since the look; the file opened must be the one
        // looked at.
        const int fd =
            ::open(real_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
        if (fd < 0) {
            fail(std::strerror(errno));
        }
        struct stat held {};
        if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
            const int error = errno;
            ::close(fd);
            fail(S_ISREG(held.st_mode) ? std::strerror(error) : "it is not a regular file");
        }
        if (!same_file(held, looked)) {
            ::close(fd);  // another save renamed its file in between: look again
            continue;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(fd);
            if (error != EWOULDBLOCK && error != EINTR) {
                fail(std::strerror(error));
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                fail("another program has held it locked for too long");
            }
            // Another save holds it; saves take milliseconds, so short pauses, growing a little.
            waiting.pause(path, pause);
            pause = std::min(pause * 2, std::chrono::milliseconds(10));
            continue;
        }
        // The holder we waited for may have renamed a new file over the path: that one is
        // the vault now, and this lock guards only the old one.
        struct stat named {};
        if (::stat(real_path.c_str(), &named) == 0 && same_file(held, named)) {
            fd_ = fd;
            return;
        }
        ::close(fd);
    }
}

FileLock::~FileLock() {
    if (fd_ >= 0) {
        // Closing the only descriptor of this open file releases the lock.
        ::close(fd_);
    }
}
