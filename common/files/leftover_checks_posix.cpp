#include <sys/stat.h>

#include "common/files/leftover_checks.h"

bool leftover_target_is_file(const std::string& real_path) {
    struct stat target {};
    return ::lstat(real_path.c_str(), &target) == 0 && S_ISREG(target.st_mode);
}

// Regular, one name, and owned as the target is: a link, a hard link to some other file, or a
// file of another user is never taken for a leftover of ours.
bool leftover_is_plain_file(const std::string& candidate, const std::string& real_path) {
    struct stat target {};
    struct stat st {};
    return ::lstat(real_path.c_str(), &target) == 0 && ::lstat(candidate.c_str(), &st) == 0 &&
           S_ISREG(st.st_mode) && st.st_nlink == 1 && st.st_uid == target.st_uid;
}

bool names_begin_alike(const std::string& name, const std::string& prefix) {
    return name.size() >= prefix.size() && name.compare(0, prefix.size(), prefix) == 0;
}
