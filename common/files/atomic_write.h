#pragma once

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

struct WriteError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The new content is in place, but the flush that makes the replace last failed: the file holds
// the new bytes now, yet a power cut may bring the old ones back.
struct NotFlushed : WriteError {
    using WriteError::WriteError;
};

// Refused because a file appeared at the name, with WriteOptions::only_if_absent.
struct AlreadyExists : WriteError {
    using WriteError::WriteError;
};

// The writer's temporary file beside a target is the target's name, this marker and
// `atomic_write_random_length` random lower-case letters or digits
// ("vault.json.~morvishware-save-k3v9x0qa2b7m"). The marker is one nobody gives a copy of
// their own by chance, so that only files of the writer are ever taken for its leftovers; a
// short "~" with a date ("vault.json.~20240101") is a name people do choose. On Windows the old
// file takes such a name of its own for the moment of the replace (ReplaceFileW's backup), so
// that a replace cut short leaves no copy under a name the writer would not know.
inline constexpr std::string_view atomic_write_temporary_marker = ".~morvishware-save-";
inline constexpr std::size_t atomic_write_random_length = 12;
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
    // Only a new file is made: when something is at the name by the time the new file would
    // take it, nothing is replaced and AlreadyExists is thrown. For writing back a file that
    // went away, without overwriting one that another program put there meanwhile.
    bool only_if_absent = false;
    // For tests only: asked after the flush that follows the rename, as if it had failed when
    // it gives false (a failing disk cannot be had at will).
    std::function<bool()> flushed_after_rename = nullptr;
};

// Replaces the file at `path` (UTF-8) with `bytes` as one step: the bytes go to a temporary
// file beside it, are flushed to disk, the temporary file is renamed over the target, and the
// folder is flushed too, so a replacement that was reported survives a power cut. A crash or a
// full disk leaves the old file whole.
//
// A rewrite keeps the existing file's mode (and on POSIX its owner and group; on Windows its
// access list, owner, attributes, named streams and creation time). A new file is readable by
// its owner only (unless `options` ask for the ordinary mode; on Windows by the user, SYSTEM and
// the administrators, with nothing inherited); on POSIX, when the program runs elevated through
// pkexec, it belongs to the user who started it. Only a regular file is replaced. A link is
// followed to the file it leads to (unless `options` say otherwise), but never one that another
// user planted in a shared folder, and never to make a new file. Throws WriteError naming the
// file and the reason: NotFlushed when only the flush after the rename failed.
void write_file_atomically(const std::string& path, std::string_view bytes,
                           const WriteOptions& options = {});

// The file that write_file_atomically(path) replaces and beside which it puts its temporary
// file: where the links lead, followed by the same rules as the writer follows them (on Windows
// where a link at the name leads; the path itself when it is no link). Throws WriteError for a
// link the writer would not follow.
std::string atomic_write_target(const std::string& path);
