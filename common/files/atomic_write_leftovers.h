#pragma once

#include <string>
#include <vector>

// The files that write_file_atomically may have left beside the file that a write to `path`
// (UTF-8) replaces (for a link, where the link leads: atomic_write_target) when its process
// died after the temporary file got its name and before the rename: regular files, not links,
// with one name only and the target's owner, named exactly as the writer names its temporary
// files (see atomic_write.h: "vault.json.~morvishware-save-k3v9x0qa2b7m"). Nothing else is
// ever listed: not the writer's older, shorter names, and nothing beside the link itself.
// Call it only while holding the target's lock, so that no live save's file is among them.
// Full paths, UTF-8, in no particular order; an unreadable folder gives none.
std::vector<std::string> atomic_write_leftovers(const std::string& path);

// Whether `name` is the writer's temporary name for a target named `target_name`.
bool is_atomic_write_temporary_name(const std::string& name, const std::string& target_name);
