#pragma once

#include <optional>
#include <string>

// Windows only: the account that new private files are made for, when it is not the process's
// own.
//
// Over-the-shoulder elevation: a standard user starts Brindlock, an administrator types their
// password at the prompt, and the elevated instance runs as the administrator in the standard
// user's session. Its files must still be the standard user's. That user is the one signed in
// to this process's session (WTSQuerySessionInformationW), which Windows records at sign-in and
// no caller can name: neither the command line nor the environment nor the parent process is
// asked, so whoever starts the elevated program cannot hand a vault to an account of their
// choosing.
//
// The SID (in its "S-1-5-..." form) of the session's user, when this process is elevated and
// runs as another account; otherwise, and when the session names no known user, nothing.
std::optional<std::wstring> elevating_user_sid();
