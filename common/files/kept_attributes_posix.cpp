#include "common/files/kept_attributes.h"

#include <sys/xattr.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view access_list = "system.posix_acl_access";

// Reads through `call` (a list or get on a descriptor) into a buffer sized by asking first;
// a value that grew between the two calls is asked for again.
template <typename Call>
bool read_sized(std::vector<char>& buffer, Call call) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = call(nullptr, 0);
        if (size < 0) {
            return false;
        }
        buffer.resize(static_cast<std::size_t>(size));
        const ssize_t got = call(buffer.data(), buffer.size());
        if (got >= 0) {
            buffer.resize(static_cast<std::size_t>(got));
            return true;
        }
        if (errno != ERANGE) {
            return false;
        }
    }
    return false;
}

bool must_arrive(std::string_view name) {
    return name == access_list || name.rfind("user.", 0) == 0;
}

std::string reason(std::string_view what, std::string_view name) {
    return std::string(what) + " " + std::string(name) + ": " + std::strerror(errno);
}

}  // namespace

std::string carry_over_attributes(int from, int to) {
    std::vector<char> names;
    if (!read_sized(names, [&](char* b, std::size_t n) { return ::flistxattr(from, b, n); })) {
        // No attributes at all on this file system: nothing was set, nothing is lost.
        return errno == ENOTSUP ? "" : reason("cannot list the attributes of", "the old file");
    }
    bool had_access_list = false;
    std::vector<char> value;
    for (std::size_t at = 0; at < names.size();) {
        const std::string name(names.data() + at);
        at += name.size() + 1;
        if (name.empty()) {
            continue;
        }
        had_access_list = had_access_list || name == access_list;
        const bool got = read_sized(
            value, [&](char* b, std::size_t n) { return ::fgetxattr(from, name.c_str(), b, n); });
        if (!got || ::fsetxattr(to, name.c_str(), value.data(), value.size(), 0) != 0) {
            if (must_arrive(name)) {
                return reason(got ? "cannot carry over" : "cannot read", name);
            }
        }
    }
    // A default access list of the folder gave the new file one that the old did not have.
    if (!had_access_list && ::fremovexattr(to, access_list.data()) != 0 && errno != ENODATA &&
        errno != ENOTSUP) {
        return reason("cannot remove the inherited", access_list);
    }
    return {};
}
