// Administrator rights and the elevated relaunch on Windows: shell32's IsUserAnAdmin and
// ShellExecuteW("runas"), looked up at run time.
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

void system_launcher(const std::string& executable, const std::vector<std::string>& arguments) {
    using ShellExecuteWFn = HINSTANCE(WINAPI*)(HWND, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR, INT);
    const auto shell_execute = shell32_function<ShellExecuteWFn>("ShellExecuteW");
    const std::wstring file = wide(executable);
    const std::wstring parameters = wide(windows_parameter_text(arguments));
    const auto result = reinterpret_cast<INT_PTR>(
        shell_execute(nullptr, L"runas", file.c_str(), parameters.c_str(), nullptr, SW_SHOWNORMAL));
    // Values up to 32 are errors, the user's refusal at the prompt among them.
    if (result <= 32) {
        const DWORD code = GetLastError();
        throw std::runtime_error(code ? windows_error_text(code)
                                      : "ShellExecuteW gave " + std::to_string(result));
    }
}
