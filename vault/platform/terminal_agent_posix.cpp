// pkttyagent for this process: started before pkexec, waited for until polkit has registered
// it (it closes its notify pipe then), ended after.
#include "vault/platform/terminal_agent_posix.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <string>

namespace {

constexpr const char* agent_program = "/usr/bin/pkttyagent";
// The system bus answers or gives up within its own 25 s call timeout.
constexpr auto registration_limit = std::chrono::seconds(30);

void end(pid_t pid) {
    ::kill(pid, SIGTERM);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// Waits until `fd` reaches its end: the agent closes its copy once registered, or exits.
// Gives false when the limit passes first.
bool wait_for_end_of(int fd) {
    const auto deadline = std::chrono::steady_clock::now() + registration_limit;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd ready{fd, POLLIN, 0};
        const int got = ::poll(&ready, 1, static_cast<int>(left.count()));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        char byte;
        const ssize_t read = ::read(fd, &byte, 1);
        if (read == 0) {
            return true;
        }
        if (read < 0 && errno != EINTR) {
            return false;
        }
    }
}

}  // namespace

TerminalAgent TerminalAgent::for_this_process() {
    if (::isatty(STDIN_FILENO) != 1 || ::access(agent_program, X_OK) != 0) {
        return TerminalAgent(-1);
    }
    int notify[2];
    if (::pipe2(notify, O_CLOEXEC) != 0) {
        return TerminalAgent(-1);
    }
    // The agent's copy of the write end, at a number of its own; every other descriptor of
    // this process is closed on exec.
    const int agent_end = std::max(notify[0], notify[1]) + 1;
    const std::string notify_fd = std::to_string(agent_end);
    const std::string process = std::to_string(::getpid());
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, notify[1], agent_end);
    const char* argv[] = {agent_program, "--process",       process.c_str(),
                          "--notify-fd", notify_fd.c_str(), nullptr};
    pid_t pid = -1;
    const int error = ::posix_spawn(&pid, agent_program, &actions, nullptr,
                                    const_cast<char* const*>(argv), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(notify[1]);
    if (error != 0) {
        ::close(notify[0]);
        return TerminalAgent(-1);
    }
    const bool ended = wait_for_end_of(notify[0]);
    ::close(notify[0]);
    // The pipe also ends when the agent exits without registering (no polkit): it is
    // registered only if it still runs.
    const pid_t gone = ::waitpid(pid, nullptr, WNOHANG);
    if (gone == pid) {
        return TerminalAgent(-1);
    }
    if (!ended || gone != 0) {
        end(pid);
        return TerminalAgent(-1);
    }
    return TerminalAgent(pid);
}

TerminalAgent::TerminalAgent(TerminalAgent&& other) noexcept : pid_(other.pid_) {
    other.pid_ = -1;
}

TerminalAgent::~TerminalAgent() {
    if (pid_ > 0) {
        end(pid_);
    }
}
