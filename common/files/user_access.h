#pragma once

// Whether another user could reach a file, asked of the kernel as that user: for an elevated
// program acting for the user who started it, so that it writes only where that user may.
// POSIX only.

#include "common/files/acting_user.h"

// faccessat(folder, name, how, AT_EACCESS) with the file-system identity of `user`: their
// user id, primary group and supplementary groups, without root's powers over files. Mode
// bits, access lists and read-only mounts all count, as they would for that user. Gives 0
// when allowed, else the errno of the refusal (EACCES, EROFS, ...). The process's own identity
// is never changed: the check runs on a thread of its own, which ends with it.
int access_error_as(const FileOwner& user, int folder, const char* name, int how);
