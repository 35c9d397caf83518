#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include "common/files/file_lock.h"

namespace {

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

FileLock::FileLock(const std::string& path, std::chrono::milliseconds patience) {
    auto fail = [&](const std::string& reason) {
        throw LockError("Cannot lock " + path + ": " + reason);
    };
    const auto deadline = std::chrono::steady_clock::now() + patience;
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        // Read-only is enough for flock, and works on a file this process may not write.
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd < 0) {
            fail(std::strerror(errno));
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
            std::this_thread::sleep_for(pause);
            pause = std::min(pause * 2, std::chrono::milliseconds(10));
            continue;
        }
        // The holder we waited for may have renamed a new file over the path: that one is
        // the vault now, and this lock guards only the old one.
        struct stat held {};
        struct stat named {};
        if (::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 &&
            same_file(held, named)) {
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
