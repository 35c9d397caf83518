// Administrator rights and the elevated relaunch on Linux: the effective user id, and pkexec
// as a child that is waited for.
#include "vault/platform/elevation.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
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
    pid_t child = -1;
    const int error = ::posix_spawnp(&child, argv.front(), nullptr, nullptr, argv.data(), environ);
    if (error != 0) {
        throw std::runtime_error("cannot start " + command.front() + ": " + std::strerror(error));
    }
    // polkit asks on behalf of pkexec's parent, and pkexec refuses to act for a parent that has
    // gone: this instance stays until the elevated one has ended.
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            throw std::runtime_error(std::string("cannot wait for pkexec: ") +
                                     std::strerror(errno));
        }
    }
    // 126: the prompt was dismissed; 127: polkit did not authorise (or could not ask).
    if (WIFEXITED(status) && (WEXITSTATUS(status) == 126 || WEXITSTATUS(status) == 127)) {
        return RelaunchOutcome::declined;
    }
    return RelaunchOutcome::handed_over;
}
