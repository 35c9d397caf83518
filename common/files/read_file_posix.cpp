#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/files/acting_user.h"
#include "common/files/path_safety.h"
#include "common/files/read_file.h"

namespace {

class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int get() const { return fd_; }

  private:
    int fd_;
};

}  // namespace

std::string read_whole_file(const std::string& path, std::size_t max_bytes) {
    auto fail = [&](const std::string& reason) {
        throw ReadError("Cannot read " + path + ": " + reason);
    };
    std::string real_path;
    try {
        real_path = resolve_path(path, acting_uid()).path;
    } catch (const UnsafePath& e) {
        fail(e.what());
    }
    // Looked at before it is opened: opening a FIFO or a device could wait forever.
    struct stat before {};
    if (::stat(real_path.c_str(), &before) != 0) {
        fail(std::strerror(errno));
    }
    if (!S_ISREG(before.st_mode)) {
        fail("it is " + kind_of_file(before) + ", not a regular file");
    }
    // No waiting and no link even if the name was swapped since; the second look makes sure the
    // file opened is the one looked at.
    const Descriptor file(
        ::open(real_path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (file.get() < 0) {
        fail(std::strerror(errno));
    }
    struct stat opened {};
    if (::fstat(file.get(), &opened) != 0) {
        fail(std::strerror(errno));
    }
    if (!S_ISREG(opened.st_mode) || opened.st_dev != before.st_dev ||
        opened.st_ino != before.st_ino) {
        fail("the file was replaced while it was being opened");
    }
    std::string bytes;
    // One allocation of the expected size: growing a large string step by step costs a fresh
    // mapping and a copy per step, which was most of the time of reading a big file.
    bytes.reserve(std::min(static_cast<std::size_t>(opened.st_size), max_bytes));
    char chunk[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(file.get(), chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            fail(std::strerror(errno));
        }
        if (got == 0) {
            break;
        }
        if (bytes.size() + static_cast<std::size_t>(got) > max_bytes) {
            fail("the file is larger than " + std::to_string(max_bytes) + " bytes");
        }
        bytes.append(chunk, static_cast<std::size_t>(got));
    }
    return bytes;
}
