// The Windows system calls behind the elevation seam: the quoting read back by
// CommandLineToArgvW and by a real child's C runtime, the start from the wide command line,
// and the shell32 look-up. (Wine's IsUserAnAdmin always says yes; the not-admin path is
// tested through the seam.)
#include <gtest/gtest.h>
#include <windows.h>

#include <knownfolders.h>
#include <shellapi.h>
#include <shlobj.h>

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "vault/platform/elevation.h"

namespace {

using Args = std::vector<std::string>;
namespace fs = std::filesystem;

std::wstring wide(const std::string& utf8) {
    return fs::path(std::u8string(utf8.begin(), utf8.end())).wstring();
}

// A program of the build, beside this test program.
std::wstring beside_this_program(const wchar_t* name) {
    std::wstring self(32768, L'\0');
    self.resize(GetModuleFileNameW(nullptr, self.data(), DWORD(self.size())));
    return (fs::path(self).parent_path() / name).wstring();
}

std::string narrow(const std::wstring& text) {
    const std::u8string utf8 = fs::path(text).u8string();
    return {utf8.begin(), utf8.end()};
}

// Arguments that need every rule: spaces, tabs, quotes, backslashes before quotes and at the
// end, the empty argument and text outside ASCII.
const Args tricky = {
    R"(C:\Program Files\Vault\brindlock.exe)",
    "",
    "two words",
    "tab\there",
    R"(say "hi")",
    R"(a\"b)",
    R"(C:\Program Files\)",
    R"(\\server\share\a b\\)",
    R"(trailing\\)",
    "caf\u00e9 \u0416 \U0001F600",
};

TEST(WindowsCommandLine, CommandLineToArgvWGivesEveryArgumentBack) {
    const std::wstring line = L"brindlock.exe " + wide(windows_parameter_text(tricky));
    int count = 0;
    wchar_t** parsed = CommandLineToArgvW(line.c_str(), &count);
    ASSERT_NE(parsed, nullptr);
    Args back;
    for (int i = 1; i < count; ++i) {
        back.push_back(narrow(parsed[i]));
    }
    LocalFree(parsed);
    EXPECT_EQ(back, tricky);
}

TEST(WindowsCommandLine, AChildsArgvIsTheArgumentsWeQuoted) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string record = dir.filePath("arguments").toStdString();
    Args arguments = {record};
    arguments.insert(arguments.end(), tricky.begin(), tricky.end());
    std::wstring line =
        wide(windows_parameter_text({narrow(beside_this_program(L"print_arguments.exe"))})) + L" " +
        wide(windows_parameter_text(arguments));

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               &startup, &process))
        << GetLastError();
    ASSERT_EQ(WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0);
    DWORD status = 1;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    ASSERT_EQ(status, 0u);

    std::ifstream in(fs::path(wide(record)), std::ios::binary);
    Args back;
    for (std::string line_read; std::getline(in, line_read);) {
        back.push_back(line_read);
    }
    EXPECT_EQ(back, tricky);
}

TEST(WindowsProgramStart, ComesFromTheWideCommandLineAndTheModulePath) {
    // main's narrow arguments are ignored: they cannot carry every path.
    char ignored[] = "ignored";
    char* argv[] = {ignored, nullptr};
    const ProgramStart start = current_program_start(1, argv);

    std::wstring module(32768, L'\0');
    module.resize(GetModuleFileNameW(nullptr, module.data(), DWORD(module.size())));
    EXPECT_EQ(fs::path(wide(start.executable)), fs::path(module));

    int count = 0;
    wchar_t** parsed = CommandLineToArgvW(GetCommandLineW(), &count);
    ASSERT_NE(parsed, nullptr);
    Args expected;
    for (int i = 1; i < count; ++i) {
        expected.push_back(narrow(parsed[i]));
    }
    LocalFree(parsed);
    EXPECT_EQ(start.arguments, expected);
    EXPECT_TRUE(fs::path(wide(start.start_path)).is_absolute()) << start.start_path;
}

TEST(WindowsAdminQuery, Shell32IsFoundAndAnswers) {
    EXPECT_NO_THROW(system_admin_query());
}

// An elevated instance that Windows started in the system folder, or the Start menu in the
// program's own folder, moves to the user's Documents, where its file dialogs then open; one
// started anywhere else stays there.
TEST(WindowsWorkingFolder, AnElevatedStartInASystemFolderMovesToDocuments) {
    const fs::path before = fs::current_path();
    PWSTR documents = nullptr;
    ASSERT_TRUE(SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Documents, 0, nullptr, &documents)));
    const fs::path expected = fs::path(documents);
    CoTaskMemFree(documents);
    wchar_t system[MAX_PATH];
    ASSERT_GT(GetSystemDirectoryW(system, MAX_PATH), 0u);
    wchar_t program[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(nullptr, program, MAX_PATH), 0u);

    for (const fs::path& start : {fs::path(system), fs::path(program).parent_path()}) {
        SCOPED_TRACE(start.string());
        fs::current_path(start);
        settle_elevated_working_folder();
        EXPECT_TRUE(fs::equivalent(fs::current_path(), expected)) << fs::current_path().string();
    }

    QTemporaryDir elsewhere;
    fs::current_path(elsewhere.path().toStdWString());
    settle_elevated_working_folder();
    EXPECT_TRUE(fs::equivalent(fs::current_path(), elsewhere.path().toStdWString()));
    fs::current_path(before);
}

}  // namespace
