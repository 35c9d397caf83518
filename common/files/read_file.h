#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

struct ReadError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Reads the whole file at `path` (UTF-8) as raw bytes in one open. Throws ReadError naming
// the file and the reason when it cannot be read or is larger than `max_bytes`.
std::string read_whole_file(const std::string& path, std::size_t max_bytes);
