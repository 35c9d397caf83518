#pragma once

#include <optional>
#include <string>

// Closes this process to other programs before it holds a secret: no crash dump of its memory
// is written, and other processes of the same user can neither read nor write its memory nor
// attach to it as a debugger. An administrator can still do all of that.
//
// Linux: the process is made non-dumpable (which also makes its /proc files root's and refuses
// ptrace and /proc/PID/mem to the user's other processes) and its core-file limit is zero.
// Windows: the process's access list grants the user's other processes only to query, wait
// for and end it, and a crash ends it without an error report or dump.
//
// Gives nullopt when every measure took effect, else what failed; the measures that did work
// stay in place.
std::optional<std::string> make_memory_private();

// make_memory_private, with a failure written as one diagnostic line; the program goes on.
void keep_secrets_in_process();
