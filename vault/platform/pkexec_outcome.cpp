#include "vault/platform/pkexec_outcome.h"

#include <string.h>

#include <csignal>

#include <string_view>

namespace {

bool says(const std::string& text, std::string_view words) {
    return text.find(words) != std::string::npos;
}

// The first line of `text` that holds `words` (or, without them, its last line with
// something on it), at most 300 bytes of its end.
std::string telling_line(const std::string& text, std::string_view words) {
    std::size_t at = words.empty() ? std::string::npos : text.find(words);
    if (at == std::string::npos) {
        at = text.find_last_not_of(" \t\r\n");
        if (at == std::string::npos) {
            return {};
        }
    }
    const std::size_t begin =
        text.rfind('\n', at) == std::string::npos ? 0 : text.rfind('\n', at) + 1;
    const std::size_t end = text.find('\n', at);
    std::string line =
        text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
    if (line.size() > 300) {
        line.erase(0, line.size() - 300);
    }
    return line;
}

// The signals by which a program fails on its own (those that dump core by default), as
// opposed to being ended from outside (a logout's SIGHUP or SIGTERM, SIGKILL).
bool is_crash(int signal) {
    switch (signal) {
        case SIGABRT:
        case SIGBUS:
        case SIGFPE:
        case SIGILL:
        case SIGQUIT:
        case SIGSEGV:
        case SIGSYS:
        case SIGTRAP:
        case SIGXCPU:
        case SIGXFSZ:
            return true;
        default:
            return false;
    }
}

}  // namespace

bool relaunch_declined(const ChildEnd& end) {
    return !end.signalled &&
           (end.code == 126 || (end.code == 127 && says(end.errors, "Not authorized")));
}

std::optional<std::string> relaunch_failure(const ChildEnd& end) {
    if (relaunch_declined(end) || (end.signalled ? !is_crash(end.code) : end.code != 127)) {
        return std::nullopt;
    }
    std::string reason;
    std::string_view key;  // the words of the line worth quoting
    if (end.signalled) {
        reason = "the elevated Brindlock ended with signal " + std::to_string(end.code) + " (" +
                 ::strsignal(end.code) + ").";
        if (says(end.errors, "display")) {
            key = "display";
            reason +=
                " It could not open your display: the X server admits only your user, or the "
                "session is Wayland without a reachable Xwayland. Start Brindlock in a session "
                "whose display root may use.";
        }
    } else if (says(end.errors, "authentication agent")) {
        key = "authentication agent";
        reason =
            "no authentication agent is running to ask for your password. Start your desktop's "
            "polkit authentication agent (such as polkit-gnome, lxpolkit or polkit-kde-agent) "
            "and try again.";
    } else if (says(end.errors, "uthoriz") || says(end.errors, "uthority")) {
        key = says(end.errors, "uthoriz") ? "uthoriz" : "uthority";
        reason =
            "the system's authorization service could not be asked. Check that polkit is "
            "installed and that polkitd and the system message bus are running.";
    } else {
        reason = "pkexec could not run Brindlock (status 127).";
    }
    if (const std::string said = telling_line(end.errors, key); !said.empty()) {
        reason += " It said: " + said;
    }
    return reason;
}
