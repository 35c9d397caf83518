/*
 * Fills the stamp from one stat call, so the file itself is never opened.
 */
#include <sys/stat.h>

#include "common/files/file_stamp.h"

std::optional<FileStamp> file_stamp(const std::string& path) {
    struct stat seen {};
    if (::stat(path.c_str(), &seen) != 0) {
        return std::nullopt;
    }
    // Seconds are widened to 64 bits before scaling: 2 s and 5 ns give 2000000005.
    return FileStamp{
        static_cast<std::uint64_t>(seen.st_dev), static_cast<std::uint64_t>(seen.st_ino),
        static_cast<std::uint64_t>(seen.st_size),
        static_cast<std::int64_t>(seen.st_mtim.tv_sec) * 1000000000 + seen.st_mtim.tv_nsec};
}
