#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

struct WriteError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The writer's temporary file beside a target is the target's name, this marker and
// `atomic_write_random_length` random lower-case letters or digits. The "~" keeps it apart
// from the names people give their own copies ("vault.json.backup").
inline constexpr std::string_view atomic_write_temporary_marker = ".~";
inline constexpr std::size_t atomic_write_random_length = 8;
inline constexpr std::string_view atomic_write_random_alphabet =
    "abcdefghijklmnopqrstuvwxyz0123456789";

struct WriteOptions {
    // A link at the final name is replaced by the new file (its target is left alone), instead
    // of the file it leads to being rewritten. For a file the program owns by name, such as a
    // download into the working directory.
    bool replace_link_itself = false;
    // A new file gets the mode every program's new files get (read and write for all, less
    // the process's umask) instead of being readable by its owner only. For a file that holds
    // nothing private, such as a downloaded sound.
    bool ordinary_mode = false;
};

// Replaces the file at `path` (UTF-8) with `bytes` as one step: the bytes go to a temporary
// file beside it, are flushed to disk, the temporary file is renamed over the target, and the
// folder is flushed too, so a replacement that was reported survives a power cut. A crash or a
// full disk leaves the old file whole.
//
// A rewrite keeps the existing file's mode (and on POSIX its owner and group). A new file is
// readable by its owner only (unless `options` ask for the ordinary mode); on POSIX, when the
// program runs elevated through pkexec, it belongs to the user who started it. Only a regular file
// is replaced. A link is followed to the file it leads to (unless `options` say otherwise), but
// never one that another user planted in a shared folder, and never to make a new file. Throws
// WriteError naming the file and the reason.
void write_file_atomically(const std::string& path, std::string_view bytes,
                           const WriteOptions& options = {});
