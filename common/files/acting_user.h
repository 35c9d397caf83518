#pragma once

// The user a file belongs to when the program makes it, and the user whose links it follows.
// POSIX only: on Windows a file's owner and the rules for links are the system's.

#include <sys/types.h>

#include <optional>
#include <string_view>

struct FileOwner {
    uid_t uid = 0;
    gid_t gid = 0;

    bool operator==(const FileOwner&) const = default;
};

// The user a `PKEXEC_UID` value names, with that user's primary group: the value must be
// decimal digits only and name a user the system knows. Anything else gives nothing.
std::optional<FileOwner> user_named_by_uid_text(std::string_view text);

// The user who started this process through pkexec, when it runs as root and `PKEXEC_UID`
// names a known user; otherwise nothing. A program that was not elevated, or was started by
// root itself, acts for its own user, and files it makes belong to that user as the system
// makes them.
std::optional<FileOwner> elevating_user();

// The user id the program acts for: the elevating user if there is one, else the effective
// user of the process.
uid_t acting_uid();
