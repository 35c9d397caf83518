// Administrator rights and the elevated relaunch on Windows: shell32's IsUserAnAdmin and
// ShellExecuteExW("runas"), looked up at run time.
#include "vault/platform/elevation.h"

// <windows.h> comes first: <shellapi.h> uses its types. The blank line keeps clang-format from
// sorting the two.
#include <windows.h>

#include <shellapi.h>

#include <QString>
#include <filesystem>
#include <stdexcept>

#include "common/text/windows_error.h"

namespace {

std::string absolute_utf8(const std::filesystem::path& path) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return QString::fromStdWString((error ? path : absolute).native()).toStdString();
}

std::wstring wide(const std::string& utf8) {
    return QString::fromStdString(utf8).toStdWString();
}

HMODULE shell32() {
    HMODULE module = LoadLibraryW(L"shell32.dll");
    if (!module) {
        throw std::runtime_error("shell32.dll cannot be loaded: " +
                                 windows_error_text(GetLastError()));
    }
    return module;
}

// shell32's function `name` as a `Function`. GetProcAddress gives a FARPROC; the cast goes
// through void(*)(), the one function pointer type compilers accept any cast from without
// warning that the types do not match.
template <typename Function>
Function shell32_function(const char* name) {
    const FARPROC found = GetProcAddress(shell32(), name);
    if (!found) {
        throw std::runtime_error(std::string(name) +
                                 " cannot be found: " + windows_error_text(GetLastError()));
    }
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(found));
}

}  // namespace

ProgramStart current_program_start(int, char**) {
    ProgramStart start;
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
    if (start.start_path.empty()) {
        start.start_path = start.executable;
    }
    return start;
}

bool system_admin_query() {
    using IsUserAnAdminFn = BOOL(WINAPI*)();
    return shell32_function<IsUserAnAdminFn>("IsUserAnAdmin")() != FALSE;
}

RelaunchOutcome system_launcher(const std::string& executable,
                                const std::vector<std::string>& arguments) {
    using ShellExecuteExWFn = BOOL(WINAPI*)(SHELLEXECUTEINFOW*);
    const auto shell_execute = shell32_function<ShellExecuteExWFn>("ShellExecuteExW");
    const std::wstring file = wide(executable);
    const std::wstring parameters = wide(windows_parameter_text(arguments));
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof(info);
    // NOASYNC: the request is complete when the call returns, as this process ends next.
    // FLAG_NO_UI: a failure is shown by the program's own box, not a second one from the shell.
    info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"runas";
    info.lpFile = file.c_str();
    info.lpParameters = parameters.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (shell_execute(&info)) {
        return RelaunchOutcome::handed_over;
    }
    const DWORD code = GetLastError();
    // The user answered no at the elevation prompt.
    if (code == ERROR_CANCELLED) {
        return RelaunchOutcome::declined;
    }
    throw std::runtime_error(code ? windows_error_text(code) : "ShellExecuteExW failed");
}
