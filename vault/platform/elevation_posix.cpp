// Administrator rights and the elevated relaunch on Linux: the effective user id, and pkexec
// as a child that is waited for.
#include "vault/platform/elevation.h"
#include "vault/platform/pkexec_outcome.h"
#include "vault/platform/terminal_agent_posix.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace {

std::string absolute_utf8(const std::filesystem::path& path) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return (error ? path : absolute).native();
}

// Reads once from `fd` into this process's standard error and the end of `kept` (its last
// 8 KiB); gives what read() gave.
ssize_t pass_on(int fd, std::string& kept) {
    char buffer[4096];
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got > 0) {
        constexpr std::size_t limit = 8192;
        kept.append(buffer, static_cast<std::size_t>(got));
        if (kept.size() > limit) {
            kept.erase(0, kept.size() - limit);
        }
        // Best effort: a closed standard error of this instance must not stop the wait.
        (void)!::write(STDERR_FILENO, buffer, static_cast<std::size_t>(got));
    }
    return got;
}

// Waits for `child` while its standard error (the pipe's read end `fd`) is passed on; the
// pipe is closed at the end. A program the elevated instance left running may hold the pipe
// open: the child's end, not the pipe's, ends the wait.
ChildEnd wait_passing_errors_on(pid_t child, int fd) {
    ChildEnd end;
    bool open = true;
    int status = 0;
    for (;;) {
        if (open) {
            pollfd ready{fd, POLLIN, 0};
            if (::poll(&ready, 1, 200) > 0) {
                const ssize_t got = pass_on(fd, end.errors);
                open = got > 0 || (got < 0 && errno == EINTR);
            }
        }
        const pid_t done = ::waitpid(child, &status, open ? WNOHANG : 0);
        if (done == child) {
            break;
        }
        if (done < 0 && errno != EINTR) {
            ::close(fd);
            throw std::runtime_error(std::string("cannot wait for pkexec: ") +
                                     std::strerror(errno));
        }
    }
    if (open && ::fcntl(fd, F_SETFL, O_NONBLOCK) == 0) {
        while (pass_on(fd, end.errors) > 0) {
        }
    }
    ::close(fd);
    end.signalled = WIFSIGNALED(status);
    end.code = end.signalled ? WTERMSIG(status) : WEXITSTATUS(status);
    return end;
}

}  // namespace

ProgramStart current_program_start(int argc, char** argv) {
    ProgramStart start;
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (argc > 0 && argv[0] && argv[0][0] != '\0') {
        start.start_path = absolute_utf8(argv[0]);
    }
    start.executable = error ? start.start_path : self.native();
    for (int i = 1; i < argc; ++i) {
        start.arguments.emplace_back(argv[i]);
    }
    if (start.start_path.empty()) {
        start.start_path = start.executable;
    }
    return start;
}

void settle_elevated_working_folder() {}

bool system_admin_query() {
    return ::geteuid() == 0;
}

RelaunchOutcome system_launcher(const std::string& executable,
                                const std::vector<std::string>& arguments) {
    std::string policy;
    if (std::ifstream file{polkit_action_file, std::ios::binary}) {
        policy.assign(std::istreambuf_iterator<char>(file), {});
    }
    const std::vector<std::string> command = pkexec_command(
        executable, arguments,
        [](const std::string& name) {
            const char* value = std::getenv(name.c_str());
            return value ? std::optional<std::string>(value) : std::nullopt;
        },
        polkit_policy_names(policy, executable));

    std::vector<char*> argv;
    for (const std::string& argument : command) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    // From a terminal, the password is asked there, for as long as pkexec runs.
    const TerminalAgent agent = TerminalAgent::for_this_process();
    // pkexec tells why it could not ask or run only on its standard error, which a program
    // started from a menu leads nowhere: it comes through a pipe, is passed on to this
    // instance's own, and its end is kept for the box.
    int pipe_ends[2];
    if (::pipe2(pipe_ends, O_CLOEXEC) != 0) {
        throw std::runtime_error(std::string("cannot make a pipe for pkexec: ") +
                                 std::strerror(errno));
    }
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDERR_FILENO);
    pid_t child = -1;
    const int error = ::posix_spawnp(&child, argv.front(), &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_ends[1]);
    if (error != 0) {
        ::close(pipe_ends[0]);
        throw std::runtime_error("cannot start " + command.front() + ": " + std::strerror(error));
    }
    // polkit asks on behalf of pkexec's parent, and pkexec refuses to act for a parent that has
    // gone: this instance stays until the elevated one has ended.
    const ChildEnd end = wait_passing_errors_on(child, pipe_ends[0]);
    if (relaunch_declined(end)) {
        return RelaunchOutcome::declined;
    }
    if (const auto reason = relaunch_failure(end)) {
        throw std::runtime_error(*reason);
    }
    return RelaunchOutcome::handed_over;
}
