#pragma once

// Runs part of a test in a forked child, for what must not touch the test process itself:
// another user id, a private mount, its own standard output and error.

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <exception>
#include <functional>
#include <string>

// Failures collected in the child, one per line.
struct ChildFindings {
    std::string text;

    void expect(bool holds, const std::string& what) {
        if (!holds) {
            text += what + "\n";
        }
    }
};

// Runs `body` in a forked child and gives what it returned: "" when all went well, else the
// failures, or "SKIP: " and the reason. An exception or an abnormal end of the child is a
// failure. The child ends with _exit, so none of this process's exit handlers (GoogleTest's,
// LeakSanitizer's) run there.
inline std::string run_in_child(const std::function<std::string()>& body) {
    int channel[2] = {-1, -1};
    if (::pipe(channel) != 0) {
        return "cannot make a pipe to the child";
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(channel[0]);
        ::close(channel[1]);
        return "cannot fork";
    }
    if (pid == 0) {
        ::close(channel[0]);
        std::string result;
        try {
            result = body();
        } catch (const std::exception& e) {
            result = std::string("the child threw: ") + e.what();
        } catch (...) {
            result = "the child threw";
        }
        for (std::size_t at = 0; at < result.size();) {
            const ssize_t put = ::write(channel[1], result.data() + at, result.size() - at);
            if (put <= 0) {
                ::_exit(3);
            }
            at += static_cast<std::size_t>(put);
        }
        ::_exit(0);
    }
    ::close(channel[1]);
    std::string result;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(channel[0], buffer, sizeof buffer);
        if (got > 0) {
            result.append(buffer, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(channel[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        result += "the child ended abnormally (wait status " + std::to_string(status) + ")";
    }
    return result;
}
