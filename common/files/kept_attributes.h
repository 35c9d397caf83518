#pragma once

// What a user set on a file beyond owner, group and mode: its POSIX access list and its
// extended attributes, carried over to the file that replaces it. POSIX only.

#include <string>

// Gives `to` the extended attributes of `from` (both open descriptors), the access list
// (system.posix_acl_access) among them, and removes an access list `to` inherited from its
// folder when `from` had none. user.* attributes and the access list must arrive; others
// (security.*, trusted.*) are carried where the system permits. Gives "" on success, else
// the reason.
std::string carry_over_attributes(int from, int to);
