#include "common/files/user_access.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <vector>

namespace {

// The user's groups as the system would give them at login: primary and supplementary.
std::vector<gid_t> groups_of(const FileOwner& user) {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    std::vector<gid_t> groups{user.gid};
    if (::getpwuid_r(user.uid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found) {
        return groups;
    }
    int count = 32;
    for (int attempt = 0; attempt < 8; ++attempt) {
        groups.resize(static_cast<std::size_t>(count));
        const int wanted = count;
        if (::getgrouplist(found->pw_name, user.gid, groups.data(), &count) >= 0) {
            groups.resize(static_cast<std::size_t>(count));
            return groups;
        }
        if (count <= wanted) {
            count = wanted * 2;
        }
    }
    return {user.gid};
}

}  // namespace

int access_error_as(const FileOwner& user, int folder, const char* name, int how) {
    const std::vector<gid_t> groups = groups_of(user);
    int error = 0;
    // Raw system calls: the C library's setgroups would change every thread of the process.
    // A changed file-system user also drops root's powers over files for this thread alone.
    std::thread([&] {
        if (::syscall(SYS_setgroups, groups.size(), groups.data()) != 0) {
            error = errno;
            return;
        }
        ::syscall(SYS_setfsgid, user.gid);
        ::syscall(SYS_setfsuid, user.uid);
        // Both calls give the previous value; asking with -1 tells whether the change held.
        if (static_cast<uid_t>(::syscall(SYS_setfsuid, -1)) != user.uid ||
            static_cast<gid_t>(::syscall(SYS_setfsgid, -1)) != user.gid) {
            error = EPERM;
            return;
        }
        error = ::faccessat(folder, name, how, AT_EACCESS) == 0 ? 0 : errno;
    }).join();
    return error;
}
