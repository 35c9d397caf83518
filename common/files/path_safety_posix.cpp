/*
 * Turns a path into one whose links have been checked and replaced by their targets, and words
 * file types for error messages. The resolver splits the path into a queue of names and moves them
 * one at a time onto a resolved prefix. A link's target goes back to the front of the queue, so
 * its own names pass the same checks. The result describes the file system only at the time of the
 * walk, so callers still guard the later open.
 */
#include "common/files/path_safety.h"

#include <unistd.h>

#include <cerrno>
#include <deque>
#include <vector>

namespace {

// The limit of the kernel's own resolution, against link loops.
constexpr int max_links = 40;

// Empty pieces are dropped, so "/a//b/" gives a, b. The leading slash is lost too, and callers
// must test for it themselves.
std::deque<std::string> names_of(const std::string& path) {
    std::deque<std::string> names;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        if (end > start) {
            names.push_back(path.substr(start, end - start));
        }
        start = end + 1;
    }
    return names;
}

std::string joined(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// Works on the text alone; "/a/b" gives "/a", and both "/a" and "/" give "/", so ".." cannot climb
// above the root.
std::string parent_of(const std::string& folder) {
    const std::size_t slash = folder.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : folder.substr(0, slash);
}

std::string working_directory() {
    std::vector<char> buffer(4096);
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) {
            throw UnsafePath("the working directory cannot be found");
        }
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

std::string link_text(const std::string& link) {
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t got = ::readlink(link.c_str(), buffer.data(), buffer.size());
        if (got < 0) {
            return {};
        }
        // readlink cuts a long target short without an error, so a completely filled buffer may
        // hold only part of it and is retried at double size.
        if (static_cast<std::size_t>(got) < buffer.size()) {
            return std::string(buffer.data(), static_cast<std::size_t>(got));
        }
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace

bool link_may_be_followed(const struct stat& folder, const struct stat& link, uid_t acting_uid) {
    // Both bits are needed: mode 1777 counts as shared, 0755 does not.
    const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
    return !shared || link.st_uid == folder.st_uid || link.st_uid == acting_uid;
}

ResolvedPath resolve_path(const std::string& path, uid_t acting_uid, bool follow_last) {
    ResolvedPath resolved;
    std::string current = !path.empty() && path.front() == '/' ? "/" : working_directory();
    std::deque<std::string> pending = names_of(path);
    int links = 0;
    while (!pending.empty()) {
        const std::string name = pending.front();
        pending.pop_front();
        if (name == ".") {
            continue;
        }
        if (name == "..") {
            // `current` holds no links, so its parent by name is its real parent.
            current = parent_of(current);
            continue;
        }
        // lstat reports the link itself, where stat would follow it before the rule is applied.
        const std::string next = joined(current, name);
        struct stat status {};
        const bool looked_at = ::lstat(next.c_str(), &status) == 0;
        if (!looked_at || !S_ISLNK(status.st_mode) || (pending.empty() && !follow_last)) {
            current = next;
            if (!pending.empty() && !(looked_at && S_ISDIR(status.st_mode))) {
                // A missing or unreadable name, or one that is not a folder, in the middle: the
                // rest is taken as given.
                for (const std::string& rest : pending) {
                    // Any ".." here stays as text: with "/no" missing, "/no/../x" comes back
                    // unchanged.
                    current = joined(current, rest);
                }
                pending.clear();
            }
            continue;
        }
        struct stat folder {};
        if (::lstat(current.c_str(), &folder) != 0) {
            throw UnsafePath("the folder " + current + " cannot be looked at");
        }
        if (!link_may_be_followed(folder, status, acting_uid)) {
            throw UnsafePath("it leads through the link " + next +
                             ", which belongs to another user in the shared folder " + current +
                             "; such a link is not followed");
        }
        // Counted over the whole path, nested links included: the 40th is followed, the 41st
        // throws.
        if (++links > max_links) {
            throw UnsafePath("it leads through too many links");
        }
        const std::string target = link_text(next);
        if (target.empty()) {
            throw UnsafePath("the link " + next + " cannot be read");
        }
        if (target.front() == '/') {
            current.assign(1, '/');  // (not = "/": a false -Wrestrict in GCC 12)
        }
        std::deque<std::string> inner = names_of(target);
        // A relative target continues from the link's own folder: for "/a/l/f" with l pointing to
        // "../b", the queue becomes .., b, f and the result is "/b/f".
        pending.insert(pending.begin(), inner.begin(), inner.end());
        // Equal sizes mean no names were waiting behind the link, so it stood at the final name;
        // in a chain the later link overwrites the earlier.
        if (pending.size() == inner.size()) {
            resolved.last_link = next;
        }
    }
    resolved.path = current;
    return resolved;
}

std::string kind_of_file(const struct stat& status) {
    switch (status.st_mode & S_IFMT) {
        case S_IFDIR:
            return "a folder";
        case S_IFIFO:
            return "a FIFO (named pipe)";
        case S_IFCHR:
            return "a character device";
        case S_IFBLK:
            return "a block device";
        case S_IFSOCK:
            return "a socket";
        case S_IFLNK:
            return "a link";
        case S_IFREG:
            return "a regular file";
        default:
            return "not a regular file";
    }
}
