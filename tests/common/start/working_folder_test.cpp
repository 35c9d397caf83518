// A start in System32 or in the program's own folder (the Start menu's) moves to the per-user
// folder %LOCALAPPDATA%\Morvishware, made when missing; any other start stays where it is.
#include "common/start/working_folder.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/program_folder_windows.h"

namespace {

namespace fs = std::filesystem;

TEST(WorkingFolder, AStartInASystemFolderMovesToThePerUserFolder) {
    const fs::path before = fs::current_path();
    // The folder as the system names it, independently of the code under test.
    const wchar_t* local = _wgetenv(L"LOCALAPPDATA");
    ASSERT_NE(local, nullptr);
    const fs::path expected = fs::path(local) / L"Morvishware";
    std::error_code ignored;
    fs::remove_all(expected, ignored);
    wchar_t system[MAX_PATH];
    ASSERT_GT(GetSystemDirectoryW(system, MAX_PATH), 0u);
    const fs::path elsewhere = fs::temp_directory_path() / L"working-folder-elsewhere";
    fs::create_directories(elsewhere);

    struct Start {
        fs::path folder;
        fs::path then;
    };
    for (const Start& start : {Start{program_folder(), expected}, Start{system, expected},
                               Start{elsewhere, elsewhere}}) {
        SCOPED_TRACE(start.folder.string());
        fs::current_path(start.folder);
        leave_system_folder_for_user_data();
        EXPECT_TRUE(fs::equivalent(fs::current_path(), start.then)) << fs::current_path().string();
    }
    // What the generator then writes to its working folder, the user can write.
    fs::current_path(expected);
    HANDLE file = CreateFileW(L"button_click.mp3", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    fs::current_path(before);
    fs::remove_all(expected, ignored);
    fs::remove_all(elsewhere, ignored);
}

}  // namespace
