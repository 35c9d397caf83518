// Administrator rights and the elevated relaunch on Linux: the effective user id, and pkexec.
#include "vault/platform/elevation.h"

#include <unistd.h>

#include <QProcess>
#include <QString>
#include <QStringList>
#include <cstdlib>
#include <filesystem>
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

bool system_admin_query() {
    return ::geteuid() == 0;
}

void system_launcher(const std::string& executable, const std::vector<std::string>& arguments) {
    const std::vector<std::string> command =
        pkexec_command(executable, arguments, [](const std::string& name) {
            const char* value = std::getenv(name.c_str());
            return value ? std::optional<std::string>(value) : std::nullopt;
        });
    QStringList rest;
    for (auto it = command.begin() + 1; it != command.end(); ++it) {
        rest.append(QString::fromStdString(*it));
    }
    QProcess process;
    process.setProgram(QString::fromStdString(command.front()));
    process.setArguments(rest);
    if (!process.startDetached()) {
        throw std::runtime_error("cannot start " + command.front() + ": " +
                                 process.errorString().toStdString());
    }
}
