// Administrator rights and the elevated relaunch on Windows: shell32's IsUserAnAdmin and
// ShellExecuteExW("runas"), looked up at run time.
#include "vault/platform/elevation.h"

// <windows.h> comes first: <shellapi.h> uses its types. The blank line keeps clang-format from
// sorting the two.
#include <windows.h>

#include <knownfolders.h>
#include <shellapi.h>
#include <shlobj.h>
#include <winnetwk.h>

#include <QString>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "common/start/working_folder.h"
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

// The current folder as the elevated instance can reach it: a drive the user mapped is not
// mapped for an elevated program, so a folder on one is handed on in its UNC form.
std::wstring folder_for_relaunch() {
    std::wstring folder(32768, L'\0');
    const DWORD length = GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data());
    if (length == 0 || length >= folder.size()) {
        return {};
    }
    folder.resize(length);
    DWORD size = 0;
    wchar_t probe = 0;
    if (WNetGetUniversalNameW(folder.c_str(), UNIVERSAL_NAME_INFO_LEVEL, &probe, &size) !=
        ERROR_MORE_DATA) {
        return folder;  // a local folder, or no network provider answered
    }
    std::vector<char> buffer(size);
    if (WNetGetUniversalNameW(folder.c_str(), UNIVERSAL_NAME_INFO_LEVEL, buffer.data(), &size) !=
        NO_ERROR) {
        return folder;
    }
    return reinterpret_cast<UNIVERSAL_NAME_INFOW*>(buffer.data())->lpUniversalName;
}

}  // namespace

void settle_elevated_working_folder() {
    // System32, where Windows starts an elevated program, or the install folder, where the
    // Start menu starts it (and its relaunch hands on): neither is the user's.
    if (!working_folder_is_a_system_folder()) {
        return;  // the folder the relaunch handed on, or where the user started it
    }
    PWSTR documents = nullptr;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Documents, 0, nullptr, &documents))) {
        SetCurrentDirectoryW(documents);
    }
    CoTaskMemFree(documents);
}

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
    // The elevated instance starts where the user was (else in the system folder), so that its
    // file dialogs open there.
    const std::wstring folder = folder_for_relaunch();
    info.lpDirectory = folder.empty() ? nullptr : folder.c_str();
    info.nShow = SW_SHOWNORMAL;
    // Inherited where Windows starts the new instance without elevation (UAC switched off), so
    // that it does not ask again.
    SetEnvironmentVariableW(L"BRINDLOCK_RELAUNCHED", L"1");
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
