#pragma once

#include <optional>
#include <string>

// How a pkexec child ended. pkexec runs the elevated program in its own process, so once the
// prompt was answered this is that program's end.
struct ChildEnd {
    bool signalled = false;  // ended by a signal, whose number is `code`
    int code = 0;            // the exit status, or the signal's number
    std::string errors;      // the end of what was written on its standard error
};

// Whether the rights were refused: pkexec's 126 is a dismissed prompt, and a 127 after its
// (untranslated) "Not authorized" is polkit's refusal, by its rules or after a failed
// password.
bool relaunch_declined(const ChildEnd& end);

// What the user should be told about a pkexec run that ended as `end`: nothing for a
// declined prompt or an elevated program that ended on its own; otherwise what went wrong
// and what can be done, one line, ending with the last thing pkexec or the program said.
// 127 is pkexec's failure to ask (no authentication agent, no polkit) or to run the program;
// a crash signal (SIGABRT, SIGSEGV, ...) is the elevated program's own failure, as when it
// could not open the display; SIGTERM, SIGHUP or SIGKILL ended it from outside.
std::optional<std::string> relaunch_failure(const ChildEnd& end);
