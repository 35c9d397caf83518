#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

struct WriteError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Replaces the file at `path` (UTF-8) with `bytes` as one step: the bytes go to a temporary
// file beside it, are flushed to disk, and the temporary file is renamed over the target.
// A crash or a full disk leaves the old file whole. A new file is readable by its owner only;
// a rewrite keeps the existing file's mode. Throws WriteError naming the file and the reason.
void write_file_atomically(const std::string& path, std::string_view bytes);
