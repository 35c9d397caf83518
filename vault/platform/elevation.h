#pragma once

#include <functional>
#include <iostream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// How this process was started.
struct ProgramStart {
    std::string executable;              // the running executable's path
    std::string start_path;              // the path it was started by, made absolute
    std::vector<std::string> arguments;  // its command-line arguments, without the name
};

// The start of this process from main's arguments (on Windows from the wide command line,
// so that any path survives).
ProgramStart current_program_start(int argc, char** argv);

// Answers whether this process has administrator rights; throws std::exception when the
// check cannot be made.
using AdminQuery = std::function<bool()>;
// What came of a relaunch that could be asked for. The user's refusal at the elevation prompt
// is an answer, not a failure: it ends the program as silently as a relaunch that ran.
enum class RelaunchOutcome {
    handed_over,  // the elevated instance was started (Windows) or has run and ended (Linux)
    declined,     // the user or the system's policy refused the rights
};

// Asks the operating system to start `executable` with `arguments` and administrator rights;
// throws std::exception when that request cannot be made at all.
using Launcher = std::function<RelaunchOutcome(const std::string& executable,
                                               const std::vector<std::string>& arguments)>;

// Windows: IsUserAnAdmin from shell32. Elsewhere: the effective user id is 0.
bool system_admin_query();
// Windows: ShellExecuteExW "runas", which does not wait for the elevated instance; a cancelled
// prompt is `declined`. Elsewhere: pkexec as a direct child, waited for (pkexec asks polkit on
// behalf of its parent, so the parent must live until it has answered), with the argument
// vector of `pkexec_command`; a dismissed or refused prompt (126) is `declined`, and pkexec's
// failure to ask or to run the program (127) or the elevated instance's crash throws, with
// what pkexec or the instance wrote on its standard error, which is passed on.
RelaunchOutcome system_launcher(const std::string& executable,
                                const std::vector<std::string>& arguments);

// Whether this process was started by an elevated relaunch: pkexec names the user who asked
// (PKEXEC_UID); on Windows the relaunching instance leaves BRINDLOCK_RELAUNCHED in the
// environment it hands on.
bool started_by_relaunch();

// For an elevated instance: a working folder the user can recognise, as the file dialogs open
// there. Windows starts an elevated program in the system folder, and the Start menu starts it
// in its own folder; such an instance moves to the user's Documents. Elsewhere pkexec keeps the
// caller's folder and nothing is done.
void settle_elevated_working_folder();

// Whether the process runs with administrator rights. A check that fails writes
// "Error checking admin status: {e}" to `out` and counts as false.
bool is_admin(const AdminQuery& query = system_admin_query, std::ostream& out = std::cout);

// Hands the program over to an elevated instance of itself: the running executable, given the
// absolute start path followed by the original arguments. A request that fails writes
// "Failed to elevate privileges: {e}" to `out` and hands {e} to `failed`, if given, so that
// the user can be shown why; a declined one says nothing. Gives the exit status of this
// instance, which is 0 in every case: it must end now.
int elevate_privileges(const ProgramStart& start, const Launcher& launch = system_launcher,
                       std::ostream& out = std::cout,
                       const std::function<void(const std::string& reason)>& failed = {});

// The arguments of the elevated instance: the absolute start path, then the original ones.
std::vector<std::string> relaunch_arguments(const ProgramStart& start);

// The polkit action of an installed vault, and the file that declares it: the prompt names
// Brindlock, and the action lets the display variables through.
inline constexpr const char* polkit_action_id = "org.morvishware.brindlock.run";
inline constexpr const char* polkit_action_file =
    "/usr/share/polkit-1/actions/org.morvishware.brindlock.run.policy";

// Whether a polkit action file's text declares the action for `executable` (its exec.path).
bool polkit_policy_names(const std::string& policy_text, const std::string& executable);

// The pkexec argument vector for an elevated `executable` with `arguments`, started in the
// caller's folder. With `own_action` (the executable is where its polkit action says), pkexec
// runs it directly and the action keeps the display variables. Otherwise pkexec clears the
// environment, so the display variables that are set (looked up through `lookup`) are handed
// on as `env NAME=value` arguments.
std::vector<std::string> pkexec_command(
    const std::string& executable, const std::vector<std::string>& arguments,
    const std::function<std::optional<std::string>(const std::string&)>& lookup,
    bool own_action = false);

// One argument quoted so that the Windows command-line rules (CommandLineToArgvW, the C
// runtime) give it back unchanged.
std::string windows_quote_argument(const std::string& argument);
// The parameter text of ShellExecuteW: every argument quoted, joined with single spaces.
std::string windows_parameter_text(const std::vector<std::string>& arguments);
