/*
 * Starts a program on two pipes and reads its output line by line against a deadline. The
 * constructor keeps one end of each pipe, read_line collects what arrives in pending_ until a line
 * feed is there, and stop closes, signals and reaps. A descriptor or pid of -1 means there is
 * nothing left to release, so the failed constructor, the caller and the destructor can all use
 * stop.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace {

std::runtime_error system_error(const std::string& what, int error) {
    return std::runtime_error(what + ": " + std::strerror(error));
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv) {
    int in[2] = {-1, -1};
    int out[2] = {-1, -1};
    // Close-on-exec keeps our ends out of the child: holding the write end of its own input, it
    // would never see that input end. The dup2 copies below do not carry the flag.
    if (::pipe2(in, O_CLOEXEC) != 0) {
        throw system_error("pipe", errno);
    }
    if (::pipe2(out, O_CLOEXEC) != 0) {
        const int error = errno;
        ::close(in[0]);
        ::close(in[1]);
        throw system_error("pipe", error);
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);

    std::vector<char*> args;
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    // posix_spawn returns the error number rather than setting errno.
    const int spawned = ::posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    input_ = in[1];
    output_ = out[0];
    if (spawned != 0) {
        // The destructor does not run when the constructor throws, so our pipe ends are closed
        // here.
        pid_ = -1;
        stop();
        throw system_error("cannot start " + argv.at(0), spawned);
    }
}

ChildProcess::~ChildProcess() {
    stop();
}

std::string ChildProcess::read_line(int limit_seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limit_seconds);
    for (;;) {
        // Bytes after the line feed stay for the next call: "a\nb" returns "a" and keeps "b".
        if (const auto end = pending_.find('\n'); end != std::string::npos) {
            std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            throw std::runtime_error("child process printed no line in time");
        }
        pollfd ready{output_, POLLIN, 0};
        const int polled = ::poll(&ready, 1, int(left.count()));
        if (polled < 0 && errno != EINTR) {
            throw system_error("poll", errno);
        }
        // A timeout or an interrupting signal goes back to the deadline check.
        if (polled <= 0) {
            continue;
        }
        char buffer[4096];
        const ssize_t got = ::read(output_, buffer, sizeof buffer);
        if (got < 0 && errno != EINTR) {
            throw system_error("read", errno);
        }
        if (got == 0) {
            throw std::runtime_error("child process ended its output early");
        }
        if (got > 0) {
            pending_.append(buffer, std::size_t(got));
        }
    }
}

void ChildProcess::stop() {
    if (input_ >= 0) {
        ::close(input_);
        input_ = -1;
    }
    // kill with -1 would signal every process this user may signal.
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
    }
    if (output_ >= 0) {
        ::close(output_);
        output_ = -1;
    }
}
