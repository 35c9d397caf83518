#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <random>

#include "common/files/acting_user.h"
#include "common/files/atomic_write.h"
#include "common/files/kept_attributes.h"
#include "common/files/path_safety.h"
#include "common/files/user_access.h"

namespace {

// The process's umask, read without changing it (umask() would, for a moment, for every
// thread): from /proc where there is one, else the common 022.
mode_t process_umask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0) {
            try {
                return mode_t(std::stoul(line.substr(6), nullptr, 8)) & 0777;
            } catch (const std::exception&) {
                break;
            }
        }
    }
    return 022;
}

std::string system_reason(int error) {
    return std::strerror(error);
}

// A file descriptor closed when it goes out of scope.
class Descriptor {
  public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { reset(); }
    int get() const { return fd_; }
    // Closes now and gives close()'s result: on some file systems a failed write shows only here.
    int close() {
        const int result = ::close(fd_);
        fd_ = -1;
        return result;
    }
    void reset() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

  private:
    int fd_;
};

// Makes a new, empty file with a random name in the folder, readable by its owner only.
int make_temporary(int folder, const std::string& base, std::string& name) {
    std::random_device random;
    const std::string_view letters = atomic_write_random_alphabet;
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = base + std::string(atomic_write_temporary_marker);
        for (std::size_t i = 0; i < atomic_write_random_length; ++i) {
            name += letters[random() % letters.size()];
        }
        // O_EXCL never follows a link planted under the name.
        const int fd = ::openat(folder, name.c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    errno = EEXIST;
    return -1;
}

// The user whose links are followed: the one who started an elevated run, else this process's.
uid_t link_user(const std::optional<FileOwner>& elevating) {
    return elevating ? elevating->uid : ::geteuid();
}

// Renames `from` to `to` in `folder` only when nothing is at `to`: EEXIST otherwise.
int rename_if_absent(int folder, const char* from, const char* to) {
    if (::renameat2(folder, from, folder, to, RENAME_NOREPLACE) == 0) {
        return 0;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return -1;
    }
    // A file system without the flag: a second name that cannot replace, then the first goes.
    if (::linkat(folder, from, folder, to, 0) != 0) {
        return -1;
    }
    ::unlinkat(folder, from, 0);
    return 0;
}

// Whether the user the program acts for may do `how` to `name` in `folder` ("." for the
// folder itself): an elevated program asks as the user who started it, whose rights root's
// would otherwise hide. Gives 0 or the errno of the refusal.
int access_error_for(const std::optional<FileOwner>& elevating, int folder, const char* name,
                     int how) {
    if (elevating) {
        return access_error_as(*elevating, folder, name, how);
    }
    return ::faccessat(folder, name, how, AT_EACCESS) == 0 ? 0 : errno;
}

// Gives the temporary `to` what the user set on the file it replaces (`base` in `folder`, as
// `old` found it): its access list and extended attributes. "" on success, else the reason.
std::string keep_what_the_user_set(int folder, const std::string& base, const struct stat& old,
                                   int to) {
    Descriptor from(::openat(folder, base.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat opened {};
    if (from.get() < 0 || ::fstat(from.get(), &opened) != 0) {
        return "cannot read the attributes of the file it replaces: " + system_reason(errno);
    }
    if (opened.st_dev != old.st_dev || opened.st_ino != old.st_ino) {
        return "the file was replaced by another while it was being saved";
    }
    return carry_over_attributes(from.get(), to);
}

}  // namespace

std::string atomic_write_target(const std::string& path) {
    try {
        return resolve_path(path, link_user(elevating_user())).path;
    } catch (const UnsafePath& e) {
        throw WriteError("Cannot write " + path + ": " + e.what());
    }
}

void write_file_atomically(const std::string& path, std::string_view bytes,
                           const WriteOptions& options) {
    auto fail = [&](const std::string& reason) {
        throw WriteError("Cannot write " + path + ": " + reason);
    };
    if (path.empty()) {
        fail("no file name was given");
    }
    const std::optional<FileOwner> elevating = elevating_user();
    ResolvedPath target;
    try {
        target = resolve_path(path, link_user(elevating), !options.replace_link_itself);
    } catch (const UnsafePath& e) {
        fail(e.what());
    }
    const std::size_t slash = target.path.rfind('/');
    const std::string folder_path = slash == 0 ? "/" : target.path.substr(0, slash);
    const std::string base = target.path.substr(slash + 1);
    if (base.empty() || base == "." || base == "..") {
        fail("it is a folder, not a regular file");
    }

    Descriptor folder(::open(folder_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0) {
        fail("its folder cannot be opened: " + system_reason(errno));
    }
    // Elevated, the program writes only where the user it acts for could: a new name in the
    // folder (the temporary, the rename) needs their right to change the folder.
    const std::string by_whom =
        elevating ? " for the user it is saved for (" + std::to_string(elevating->uid) + ")" : "";
    if (elevating) {
        if (const int refused = access_error_for(elevating, folder.get(), ".", W_OK | X_OK)) {
            fail("its folder is not writable" + by_whom + ": " + system_reason(refused));
        }
    }
    struct stat old {};
    bool replacing = false;
    if (::fstatat(folder.get(), base.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0) {
        if (options.only_if_absent) {
            throw AlreadyExists("Cannot write " + path + ": a file is there already");
        }
        replacing = !(options.replace_link_itself && S_ISLNK(old.st_mode));
        if (replacing && !S_ISREG(old.st_mode)) {
            fail("it is " + kind_of_file(old) + ", not a regular file");
        }
        // A read-only file says "do not change me", even though its folder would allow it.
        if (const int refused =
                replacing ? access_error_for(elevating, folder.get(), base.c_str(), W_OK) : 0) {
            fail("the file is not writable" + by_whom + ": " + system_reason(refused));
        }
    } else if (errno != ENOENT) {
        fail(system_reason(errno));
    } else if (!target.last_link.empty()) {
        // Creating what a dangling link names would put a file wherever the link's owner chose.
        fail("it is a link to " + target.path +
             ", which does not exist; no new file is made through a link");
    }

    std::string temporary_name;
    Descriptor file(make_temporary(folder.get(), base, temporary_name));
    if (file.get() < 0) {
        fail(system_reason(errno));
    }
    bool renamed = false;
    struct Cleanup {
        int folder;
        const std::string& name;
        const bool& renamed;
        ~Cleanup() {
            if (!renamed) {
                ::unlinkat(folder, name.c_str(), 0);
            }
        }
    } cleanup{folder.get(), temporary_name, renamed};

    // Owner first: changing the owner clears set-id bits that the mode below may set again.
    std::optional<FileOwner> owner;
    if (replacing) {
        owner = FileOwner{old.st_uid, old.st_gid};
    } else if (elevating) {
        owner = elevating;
    }
    struct stat made {};
    if (::fstat(file.get(), &made) != 0) {
        fail(system_reason(errno));
    }
    if (owner && (made.st_uid != owner->uid || made.st_gid != owner->gid) &&
        ::fchown(file.get(), owner->uid, owner->gid) != 0) {
        fail("cannot give it the owner and group " + std::to_string(owner->uid) + ":" +
             std::to_string(owner->gid) + " (" + system_reason(errno) + ")");
    }
    const mode_t mode = replacing               ? (old.st_mode & 07777)
                        : options.ordinary_mode ? (0666 & ~process_umask())
                                                : (S_IRUSR | S_IWUSR);
    if (::fchmod(file.get(), mode) != 0) {
        fail("cannot set its permissions: " + system_reason(errno));
    }
    if (replacing) {
        if (const std::string lost = keep_what_the_user_set(folder.get(), base, old, file.get());
            !lost.empty()) {
            fail(lost);
        }
    }

    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t put = ::write(file.get(), bytes.data() + written, bytes.size() - written);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            fail(put < 0 ? system_reason(errno) : "the file could not be written in full");
        }
        written += static_cast<std::size_t>(put);
    }
    if (::fsync(file.get()) != 0) {
        fail(system_reason(errno));
    }
    if (file.close() != 0) {
        fail(system_reason(errno));
    }
    const int moved =
        options.only_if_absent
            ? rename_if_absent(folder.get(), temporary_name.c_str(), base.c_str())
            : ::renameat(folder.get(), temporary_name.c_str(), folder.get(), base.c_str());
    if (moved != 0) {
        if (errno == EEXIST && options.only_if_absent) {
            throw AlreadyExists("Cannot write " + path + ": a file is there already");
        }
        fail(system_reason(errno));
    }
    renamed = true;
    // The rename lives in the folder: without this a power cut may bring the old file back.
    // EINVAL: a file system that cannot sync a folder, where nothing more can be done.
    const bool flushed = ::fsync(folder.get()) == 0 || errno == EINVAL;
    const int flush_error = flushed ? 0 : errno;
    if (!flushed || (options.flushed_after_rename && !options.flushed_after_rename())) {
        throw NotFlushed("Cannot write " + path +
                         " for sure: the new content is in place, but its folder could not be "
                         "flushed to disk, so it may not survive a power cut: " +
                         system_reason(flushed ? EIO : flush_error));
    }
}
