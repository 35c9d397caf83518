#pragma once

#include <filesystem>
#include <string>
#include <vector>

// The tests' Python peers run as Linux programs, also for a Windows test under wine: there a
// file has two names, and a Linux child can be started but neither waited for nor read
// through a pipe. On Windows itself, and on POSIX, a path is one path.
#ifdef _WIN32
// The path as the peer names it.
std::string peer_path(const std::filesystem::path& local);
// A path the peer gave, as this process names it.
std::filesystem::path local_path_of_peer(const std::string& peer);
// Starts argv[0] with `argv` and does not wait for it.
void start_detached_peer(const std::vector<std::string>& argv);
#else
inline std::string peer_path(const std::filesystem::path& local) {
    return local.string();
}
inline std::filesystem::path local_path_of_peer(const std::string& peer) {
    return peer;
}
#endif
