#pragma once

#include <cstdint>
#include <optional>
#include <string>

// What tells one version of a file from another without reading it: which file it is on which
// volume (a replace by rename makes a new one), its size and its last write time in the
// system's finest unit (nanoseconds on POSIX, 100 ns on Windows). Equal stamps of one path mean the
// file is, as far as a look can tell, the one seen before; a file reused under the same number,
// written within one tick of the clock to the same size, looks the same, so only a reader that may
// be stale relies on it.
struct FileStamp {
    std::uint64_t volume = 0;
    std::uint64_t file = 0;
    std::uint64_t size = 0;
    std::int64_t modified = 0;
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// The stamp of the file at `path` (UTF-8), links followed; nullopt when it cannot be looked at
// (gone, no access).
std::optional<FileStamp> file_stamp(const std::string& path);
