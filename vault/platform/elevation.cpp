#include "vault/platform/elevation.h"

#include <QString>
#include <QStringList>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <stdexcept>

#ifdef _WIN32
#include <shellapi.h>
#include <windows.h>
#else
#include <unistd.h>

#include <QProcess>
#endif

namespace {

std::string utf8_of(const std::filesystem::path& path) {
#ifdef _WIN32
    return QString::fromStdWString(path.native()).toStdString();
#else
    return path.native();
#endif
}

std::string absolute_utf8(const std::filesystem::path& path) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return utf8_of(error ? path : absolute);
}

#ifdef _WIN32
std::wstring wide(const std::string& utf8) {
    return QString::fromStdString(utf8).toStdWString();
}

std::string last_error_text(DWORD code) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text = length ? QString::fromWCharArray(buffer, static_cast<qsizetype>(length))
                                    .trimmed()
                                    .toStdString()
                              : "error " + std::to_string(code);
    LocalFree(buffer);
    return text;
}

HMODULE shell32() {
    HMODULE module = LoadLibraryW(L"shell32.dll");
    if (!module) {
        throw std::runtime_error("shell32.dll cannot be loaded: " +
                                 last_error_text(GetLastError()));
    }
    return module;
}
#endif

}  // namespace

ProgramStart current_program_start(int argc, char** argv) {
    ProgramStart start;
#ifdef _WIN32
    (void)argc;
    (void)argv;
    int count = 0;
    wchar_t** wide_argv = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> all;
    if (wide_argv) {
        for (int i = 0; i < count; ++i) {
            all.push_back(QString::fromWCharArray(wide_argv[i]).toStdString());
        }
        LocalFree(wide_argv);
    }
    std::wstring module(32768, L'\0');
    const DWORD length =
        GetModuleFileNameW(nullptr, module.data(), static_cast<DWORD>(module.size()));
    module.resize(length);
    start.executable = QString::fromStdWString(module).toStdString();
    if (!all.empty()) {
        start.start_path = absolute_utf8(std::filesystem::path(wide(all.front())));
        start.arguments.assign(all.begin() + 1, all.end());
    }
#else
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (argc > 0 && argv[0] && argv[0][0] != '\0') {
        start.start_path = absolute_utf8(argv[0]);
    }
    start.executable = error ? start.start_path : utf8_of(self);
    for (int i = 1; i < argc; ++i) {
        start.arguments.emplace_back(argv[i]);
    }
#endif
    if (start.start_path.empty()) {
        start.start_path = start.executable;
    }
    return start;
}

bool system_admin_query() {
#ifdef _WIN32
    using IsUserAnAdminFn = BOOL(WINAPI*)();
    const auto query =
        reinterpret_cast<IsUserAnAdminFn>(GetProcAddress(shell32(), "IsUserAnAdmin"));
    if (!query) {
        throw std::runtime_error("IsUserAnAdmin cannot be found: " +
                                 last_error_text(GetLastError()));
    }
    return query() != FALSE;
#else
    return ::geteuid() == 0;
#endif
}

void system_launcher(const std::string& executable, const std::vector<std::string>& arguments) {
#ifdef _WIN32
    using ShellExecuteWFn = HINSTANCE(WINAPI*)(HWND, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR, INT);
    const auto shell_execute =
        reinterpret_cast<ShellExecuteWFn>(GetProcAddress(shell32(), "ShellExecuteW"));
    if (!shell_execute) {
        throw std::runtime_error("ShellExecuteW cannot be found: " +
                                 last_error_text(GetLastError()));
    }
    const std::wstring file = wide(executable);
    const std::wstring parameters = wide(windows_parameter_text(arguments));
    const auto result = reinterpret_cast<INT_PTR>(
        shell_execute(nullptr, L"runas", file.c_str(), parameters.c_str(), nullptr, SW_SHOWNORMAL));
    // Values up to 32 are errors, the user's refusal at the prompt among them.
    if (result <= 32) {
        const DWORD code = GetLastError();
        throw std::runtime_error(code ? last_error_text(code)
                                      : "ShellExecuteW gave " + std::to_string(result));
    }
#else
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
#endif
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
        launch(start.executable, relaunch_arguments(start));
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

std::vector<std::string> pkexec_command(
    const std::string& executable, const std::vector<std::string>& arguments,
    const std::function<std::optional<std::string>(const std::string&)>& lookup) {
    std::vector<std::string> command{"pkexec", "/usr/bin/env"};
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
