#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/files/acting_user.h"
#include "common/files/path_safety.h"
#include "common/files/read_file.h"

struct FileReader::Opened {
    explicit Opened(int descriptor) : fd(descriptor) {}
    Opened(const Opened&) = delete;
    Opened& operator=(const Opened&) = delete;
    ~Opened() { ::close(fd); }
    int fd;
};

FileReader::FileReader(const std::string& path, std::size_t max_bytes)
    : path_(path), max_bytes_(max_bytes) {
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
    const int fd = ::open(real_path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        fail(std::strerror(errno));
    }
    file_ = std::make_unique<Opened>(fd);
    struct stat opened {};
    if (::fstat(fd, &opened) != 0) {
        fail(std::strerror(errno));
    }
    if (!S_ISREG(opened.st_mode) || opened.st_dev != before.st_dev ||
        opened.st_ino != before.st_ino) {
        fail("the file was replaced while it was being opened");
    }
    size_ = static_cast<std::size_t>(opened.st_size);
    check_size(size_);
}

FileReader::~FileReader() = default;

std::size_t FileReader::read_some(char* into, std::size_t room) {
    for (;;) {
        const ssize_t got = ::read(file_->fd, into, room);
        if (got >= 0) {
            return static_cast<std::size_t>(got);
        }
        if (errno != EINTR) {
            fail(std::strerror(errno));
        }
    }
}
