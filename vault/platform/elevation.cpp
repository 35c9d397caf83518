#include "vault/platform/elevation.h"

#include <cstdlib>
#include <exception>
#include <stdexcept>

// What every platform shares: the reports of the check and the relaunch, and the arguments
// for the relaunch. The system calls are in elevation_posix.cpp and elevation_windows.cpp.

bool started_by_relaunch() {
    return std::getenv("PKEXEC_UID") != nullptr || std::getenv("BRINDLOCK_RELAUNCHED") != nullptr;
}

bool is_admin(const AdminQuery& query, std::ostream& out) {
    try {
        return query();
    } catch (const std::exception& e) {
        out << "Error checking admin status: " << e.what() << std::endl;
        return false;
    }
}

int elevate_privileges(const ProgramStart& start, const Launcher& launch, std::ostream& out,
                       const std::function<void(const std::string& reason)>& failed) {
    try {
        // Declined or handed over, this instance has nothing more to do.
        (void)launch(start.executable, relaunch_arguments(start));
    } catch (const std::exception& e) {
        out << "Failed to elevate privileges: " << e.what() << std::endl;
        if (failed) {
            failed(e.what());
        }
    }
    return 0;
}

std::vector<std::string> relaunch_arguments(const ProgramStart& start) {
    std::vector<std::string> arguments{start.start_path};
    arguments.insert(arguments.end(), start.arguments.begin(), start.arguments.end());
    return arguments;
}

bool polkit_policy_names(const std::string& policy_text, const std::string& executable) {
    const std::string annotation =
        "<annotate key=\"org.freedesktop.policykit.exec.path\">" + executable + "</annotate>";
    return !executable.empty() && policy_text.find(annotation) != std::string::npos;
}

std::vector<std::string> pkexec_command(
    const std::string& executable, const std::vector<std::string>& arguments,
    const std::function<std::optional<std::string>(const std::string&)>& lookup, bool own_action) {
    // --keep-cwd: the elevated instance starts where the user was, so its file dialogs open
    // there and not in root's home.
    std::vector<std::string> command{"pkexec", "--keep-cwd"};
    if (own_action) {
        command.push_back(executable);
        command.insert(command.end(), arguments.begin(), arguments.end());
        return command;
    }
    command.push_back("/usr/bin/env");
    for (const char* name : {"DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"}) {
        if (const auto value = lookup(name)) {
            command.push_back(std::string(name) + "=" + *value);
        }
    }
    command.push_back(executable);
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
}

std::string windows_quote_argument(const std::string& argument) {
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos) {
        return argument;
    }
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes count only before a quotation mark: there they are doubled and the
        // mark escaped.
        quoted.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        quoted.push_back(c);
        backslashes = 0;
    }
    // Before the closing mark they are doubled too.
    quoted.append(2 * backslashes, '\\');
    quoted.push_back('"');
    return quoted;
}

std::string windows_parameter_text(const std::vector<std::string>& arguments) {
    std::string text;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (i > 0) {
            text.push_back(' ');
        }
        text += windows_quote_argument(arguments[i]);
    }
    return text;
}
