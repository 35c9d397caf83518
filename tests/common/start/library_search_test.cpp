// After the programs' first call, a DLL named without a path is looked for in the program's
// folder and System32 only: one planted in the current folder or on PATH is not loaded.
// Each case is a process of its own, as the restriction cannot be lifted again.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/start/trusted_loading.h"
#include "tests/support/program_folder_windows.h"

namespace {

namespace fs = std::filesystem;

// The planted DLL as the build made it, in a folder of its own beside the test.
fs::path planted_dll() {
    return program_folder() / "planted" / "planted_library.dll";
}

class LibrarySearchTest : public ::testing::Test {
  protected:
    fs::path folder;

    void SetUp() override {
        folder =
            fs::temp_directory_path() / ("library-search-" + std::to_string(GetCurrentProcessId()));
        fs::create_directories(folder);
        ASSERT_TRUE(fs::exists(planted_dll()));
        SetCurrentDirectoryW(folder.c_str());
        // On PATH too.
        const std::wstring path = folder.wstring() + L";" + _wgetenv(L"PATH");
        SetEnvironmentVariableW(L"PATH", path.c_str());
    }
    void TearDown() override {
        SetCurrentDirectoryW(program_folder().c_str());
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    // A copy of the planted DLL under `name` in the current folder.
    void plant(const wchar_t* name) {
        fs::copy_file(planted_dll(), folder / name, fs::copy_options::overwrite_existing);
    }
};

TEST_F(LibrarySearchTest, WithoutTheCallTheCurrentFolderIsSearched) {
    plant(L"planted_before.dll");
    HMODULE module = LoadLibraryW(L"planted_before.dll");
    ASSERT_NE(module, nullptr);
    EXPECT_NE(GetProcAddress(module, "planted_library_marker"), nullptr);
    FreeLibrary(module);
}

TEST_F(LibrarySearchTest, AfterTheCallOnlyTheProgramsFolderAndSystem32AreSearched) {
    restrict_library_search();
    plant(L"planted_after.dll");
    EXPECT_EQ(LoadLibraryW(L"planted_after.dll"), nullptr);
    EXPECT_EQ(GetModuleHandleW(L"planted_after.dll"), nullptr);
    // What the programs load at run time is still found: beside them, and in System32.
    for (const wchar_t* name : {L"libcurl.dll", L"SDL2.dll", L"version.dll"}) {
        SCOPED_TRACE(fs::path(name).string());
        EXPECT_NE(LoadLibraryW(name), nullptr);
    }
}

}  // namespace
