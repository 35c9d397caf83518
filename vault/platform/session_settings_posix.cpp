// The first instance's environment, read through /proc by the elevated instance (root may read
// any process's), and the private runtime folder.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string_view>

#include <pwd.h>
#include <QLibraryInfo>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "common/files/acting_user.h"
#include "vault/platform/session_settings.h"

namespace {

// The real user id of process `pid`, from its status.
std::optional<uid_t> real_uid_of(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("Uid:", 0) == 0) {
            try {
                return static_cast<uid_t>(std::stoul(line.substr(4)));
            } catch (const std::exception&) {
                return std::nullopt;
            }
        }
    }
    return std::nullopt;
}

// The environment of the parent, when it is a process of `user`: pkexec runs the elevated
// instance in the first instance's child, so the parent is the first instance.
std::vector<std::string> parents_environment(uid_t user) {
    const pid_t parent = ::getppid();
    if (parent <= 1 || real_uid_of(parent) != user) {
        return {};
    }
    std::ifstream file("/proc/" + std::to_string(parent) + "/environ", std::ios::binary);
    std::vector<std::string> entries;
    std::string entry;
    std::size_t total = 0;
    for (char c; file.get(c) && total < (1u << 20); ++total) {
        if (c == '\0') {
            entries.push_back(std::move(entry));
            entry.clear();
        } else {
            entry.push_back(c);
        }
    }
    // A second look: a parent that ended meanwhile may have left its id to another process.
    return real_uid_of(parent) == user && ::getppid() == parent ? entries
                                                                : std::vector<std::string>{};
}

std::vector<std::string> theme_plugin_files() {
    std::vector<std::string> names;
    std::error_code error;
    const std::filesystem::path folder =
        QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString() + "/platformthemes";
    for (const auto& item : std::filesystem::directory_iterator(folder, error)) {
        names.push_back(item.path().filename().string());
    }
    return names;
}

constexpr std::string_view runtime_prefix = "brindlock-runtime-";

// Runtime folders of earlier elevated instances that ended without removing theirs (a kill, a
// crash): root's, mode 0700, named after a process that is gone.
void remove_leftover_runtime_folders() {
    std::error_code error;
    for (const auto& item : std::filesystem::directory_iterator("/tmp", error)) {
        const std::string name = item.path().filename().string();
        if (name.rfind(runtime_prefix, 0) != 0) {
            continue;
        }
        struct stat st {};
        pid_t owner = 0;
        try {
            owner = static_cast<pid_t>(std::stol(name.substr(runtime_prefix.size())));
        } catch (const std::exception&) {
            continue;
        }
        if (::lstat(item.path().c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == 0 &&
            (st.st_mode & 07777) == 0700 && owner > 0 && ::kill(owner, 0) != 0 && errno == ESRCH) {
            std::error_code ignored;
            std::filesystem::remove_all(item.path(), ignored);
        }
    }
}

// The session's Wayland display as an absolute path, when it is a socket of `user`:
// WAYLAND_DISPLAY names a socket in the user's XDG_RUNTIME_DIR (or is a path of its own). The
// elevated instance has a runtime folder of its own, where a bare name would not be found.
std::string users_wayland_socket(const std::vector<std::string>& environment, uid_t user) {
    const std::string display = environment_value(environment, "WAYLAND_DISPLAY");
    if (display.empty()) {
        return {};
    }
    std::string path = display;
    if (display.front() != '/') {
        const std::string runtime = environment_value(environment, "XDG_RUNTIME_DIR");
        if (runtime.empty() || runtime.front() != '/' || display.find('/') != std::string::npos) {
            return {};
        }
        path = runtime + "/" + display;
    }
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != user) {
        return {};
    }
    return path;
}

// The session's X authority, when it is a file of `user`'s own: root may read any file, and
// a caller's path must not lead it to another user's cookie, and so to another display.
std::string users_x_authority(const std::vector<std::string>& environment, uid_t user) {
    const std::string path = environment_value(environment, "XAUTHORITY");
    struct stat st {};
    if (path.empty() || path.front() != '/' || ::lstat(path.c_str(), &st) != 0 ||
        !S_ISREG(st.st_mode) || st.st_uid != user) {
        return {};
    }
    return path;
}

}  // namespace

void take_session_settings() {
    const std::optional<FileOwner> user = elevating_user();
    if (!user) {
        return;
    }
    const std::vector<std::string> session = parents_environment(user->uid);
    for (const auto& [name, value] : checked_session_settings(session, theme_plugin_files())) {
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    // A Wayland session: the window goes there natively, out of reach of the session's other
    // programs, and through X11 only if Qt has no Wayland plugin.
    if (const std::string wayland = users_wayland_socket(session, user->uid); !wayland.empty()) {
        ::setenv("WAYLAND_DISPLAY", wayland.c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "wayland;xcb", 1);
    } else {
        ::unsetenv("WAYLAND_DISPLAY");
    }
    if (const std::string authority = users_x_authority(session, user->uid); !authority.empty()) {
        ::setenv("XAUTHORITY", authority.c_str(), 1);
    } else {
        ::unsetenv("XAUTHORITY");
    }
}

std::vector<std::string> first_instance_environment() {
    const std::optional<FileOwner> user = elevating_user();
    return user ? parents_environment(user->uid) : std::vector<std::string>{};
}

std::string make_private_runtime_folder() {
    if (!elevating_user()) {
        return {};
    }
    remove_leftover_runtime_folders();
    std::string folder =
        "/tmp/" + std::string(runtime_prefix) + std::to_string(::getpid()) + "-XXXXXX";
    if (::mkdtemp(folder.data()) == nullptr) {
        return {};
    }
    ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    return folder;
}

void remove_private_runtime_folder(const std::string& folder) {
    if (!folder.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
}

std::string acting_users_home() {
    const std::optional<FileOwner> user = elevating_user();
    if (!user) {
        return {};
    }
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(user->uid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
        !found->pw_dir) {
        return {};
    }
    return found->pw_dir;
}

std::string environment_value(const std::vector<std::string>& environment,
                              const std::string& name) {
    const std::string prefix = name + "=";
    for (const std::string& entry : environment) {
        if (entry.rfind(prefix, 0) == 0) {
            return entry.substr(prefix.size());
        }
    }
    return {};
}
