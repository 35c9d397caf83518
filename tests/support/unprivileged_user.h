#pragma once

// Another user for a forked child when the tests run as root, so that permissions and
// ownership rules apply to it: "nobody" on Debian.

#include <grp.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

inline constexpr uid_t unprivileged_uid = 65534;
inline constexpr gid_t unprivileged_gid = 65534;

// Drops the child to the unprivileged user for good. Gives "" on success, else the reason.
inline std::string become_unprivileged() {
    if (::setgroups(0, nullptr) != 0 || ::setgid(unprivileged_gid) != 0 ||
        ::setuid(unprivileged_uid) != 0) {
        return std::string("cannot become the unprivileged user: ") + std::strerror(errno);
    }
    return {};
}
