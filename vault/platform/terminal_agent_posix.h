#pragma once

#include <sys/types.h>

// polkit's text agent (pkttyagent) for this process alone, while a pkexec child asks for the
// rights: it asks for the password at this process's terminal. pkexec's own text agent cannot
// be used instead: it registers as root, and polkit then rejects the password check it
// started ("No session for cookie").
//
// Registered without pkttyagent's --fallback: polkit drops a fallback agent for a process
// that is in no login session (ssh without logind, a container), and a user who typed the
// command at a terminal is answered there, as sudo would.
class TerminalAgent {
  public:
    // Starts the agent when standard input is a terminal and waits until polkit has it;
    // without a terminal, or when the agent cannot start or register, there is none, and
    // pkexec asks as it would alone.
    static TerminalAgent for_this_process();

    TerminalAgent(const TerminalAgent&) = delete;
    TerminalAgent& operator=(const TerminalAgent&) = delete;
    TerminalAgent(TerminalAgent&& other) noexcept;
    TerminalAgent& operator=(TerminalAgent&&) = delete;
    // Ends the agent and waits for it.
    ~TerminalAgent();

    bool running() const { return pid_ > 0; }

  private:
    explicit TerminalAgent(pid_t pid) : pid_(pid) {}
    pid_t pid_ = -1;
};
