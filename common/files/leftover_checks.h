#pragma once

#include <string>

// The platform's half of atomic_write_leftovers (one file per platform).

// Whether the file at `real_path` is one the writer replaces, so that leftovers of it can
// exist: a regular file on POSIX; any name on Windows, where the lister finds only files.
bool leftover_target_is_file(const std::string& real_path);

// Whether `candidate` is a plain file that may be taken for a leftover of the writer's target
// `real_path`: one name only and no link; on POSIX also regular and of the target's owner.
bool leftover_is_plain_file(const std::string& candidate, const std::string& real_path);

// Whether `name` begins with `prefix` as the file system compares names: without case on
// Windows, where "Vault.json" and "vault.json" are one file.
bool names_begin_alike(const std::string& name, const std::string& prefix);
