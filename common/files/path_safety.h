#pragma once

// Following links the way the user would want while the program may run as root. POSIX only.
//
// The file dialogs hand over paths whose links the kernel has not looked at yet, and a root
// process passes the kernel's own protected-link check anyway; so the program resolves every
// link itself and applies that rule for the user it acts for: a link in a sticky,
// world-writable folder (such as /tmp) is followed only when it belongs to that folder's owner
// or to that user.

#include <sys/stat.h>
#include <sys/types.h>

#include <stdexcept>
#include <string>

// A path that may not be used as it stands. The text says why, without the path itself.
struct UnsafePath : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct ResolvedPath {
    // Absolute, with every link on the way followed (the last name too, unless it was kept).
    std::string path;
    // The last link followed to reach the final name, or "" when none was.
    std::string last_link;
};

// Whether a link with the status `link` inside the folder with the status `folder` may be
// followed for the user `acting_uid`.
bool link_may_be_followed(const struct stat& folder, const struct stat& link, uid_t acting_uid);

// Follows the links in `path` (relative paths start at the working directory), checking each
// against the rule above for `acting_uid`. With `follow_last` false a link at the final name
// is kept as it is. Resolution stops quietly at a name that does not exist or cannot be
// looked at; the rest of the path is appended as given, and opening it then tells why.
// Throws UnsafePath for a link that may not be followed or for too many links.
ResolvedPath resolve_path(const std::string& path, uid_t acting_uid, bool follow_last = true);

// "a FIFO", "a folder", ... for a status that is not a regular file.
std::string kind_of_file(const struct stat& status);
