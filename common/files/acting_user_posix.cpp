/*
 * Picks the user that file work is done for: a root process takes it from PKEXEC_UID once the user
 * database confirms it, and acting_uid() otherwise falls back to the effective user.
 */
#include "common/files/acting_user.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <limits>
#include <vector>

std::optional<FileOwner> user_named_by_uid_text(std::string_view text) {
    // pkexec writes a plain decimal number; a sign, blanks or an overflow mean the value did not
    // come from it.
    if (text.empty() || text.size() > 10) {
        return std::nullopt;
    }
    // Ten digits reach at most 9999999999, which fits here, so the sum cannot wrap before the
    // range check below.
    unsigned long long value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value >= std::numeric_limits<uid_t>::max()) {  // (uid_t)-1 means "no change" to chown
        return std::nullopt;
    }
    const auto uid = static_cast<uid_t>(value);
    // sysconf gives -1 when it has no limit to report, hence the fallback size.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // An unknown uid can return 0 with `found` left null, so both are tested.
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
        return std::nullopt;
    }
    return FileOwner{found->pw_uid, found->pw_gid};
}

std::optional<FileOwner> elevating_user() {
    // Without root, an inherited PKEXEC_UID is ignored.
    if (::geteuid() != 0) {
        return std::nullopt;
    }
    const char* value = std::getenv("PKEXEC_UID");
    if (value == nullptr) {
        return std::nullopt;
    }
    return user_named_by_uid_text(value);
}

uid_t acting_uid() {
    const std::optional<FileOwner> user = elevating_user();
    return user ? user->uid : ::geteuid();
}
