#pragma once

#include <sys/types.h>
#include <string>
#include <vector>

// A child process for the tests, with its standard input and output on pipes of ours (its
// standard error is shared). Closing its input is its signal to stop; the destructor also
// sends SIGTERM and reaps it.
class ChildProcess {
  public:
    // Starts `argv[0]` (a path) with `argv`. Throws std::runtime_error when it cannot start.
    explicit ChildProcess(const std::vector<std::string>& argv);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The next line of its standard output without the line feed. Throws std::runtime_error
    // when the output ends first, or after `limit_seconds` as a guard against a hung child.
    std::string read_line(int limit_seconds = 60);

    // Closes its input, then ends it and waits for it.
    void stop();

  private:
    pid_t pid_ = -1;
    int input_ = -1;   // write end of its standard input
    int output_ = -1;  // read end of its standard output
    std::string pending_;
};
