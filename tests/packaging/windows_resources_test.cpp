// Each Windows program carries its icon, its version information and its manifest.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/peer_paths.h"

namespace {

// Opens each built program as data and checks the resources embedded in it. The icon and manifest
// are looked up through a module handle, the version strings through the file's path, once the
// build's path has been turned into a local one. The lookup helpers return an empty string when a
// resource or value is absent, so a gap shows up as a failed expectation.
struct Program {
    const char* built_path;  // as the build names it (a Linux path under wine)
    const wchar_t* product;
};

std::wstring wide_path(const char* built) {
    return local_path_of_peer(built).wstring();
}

std::string manifest_of(HMODULE module) {
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    if (!found) {
        return {};
    }
    const char* text = static_cast<const char*>(LockResource(LoadResource(module, found)));
    // The length comes from the resource's size because its text need not end in a NUL. Copying it
    // lets the result outlive the module.
    return std::string(text, SizeofResource(module, found));
}

std::wstring version_value(const std::wstring& path, const wchar_t* name) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    std::vector<char> data(size);
    if (size == 0 || !GetFileVersionInfoW(path.c_str(), 0, size, data.data())) {
        return {};
    }
    wchar_t* value = nullptr;
    UINT length = 0;
    const std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    if (!VerQueryValueW(data.data(), key.c_str(), reinterpret_cast<void**>(&value), &length)) {
        return {};
    }
    // The reported length includes the terminating null: "Brindlock" gives 10, so 9 characters are
    // kept. The test for zero stops the unsigned subtraction from wrapping.
    return std::wstring(value, length > 0 ? length - 1 : 0);
}

TEST(WindowsResources, EachProgramHasItsIconVersionAndManifest) {
    const Program programs[] = {{BRINDLOCK_EXE, L"Brindlock"}, {MORVISHGEN_EXE, L"morvishgen"}};
    for (const Program& program : programs) {
        const std::wstring path = wide_path(program.built_path);
        HMODULE module = LoadLibraryExW(path.c_str(), nullptr,
                                        LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        // A failed load ends the whole test, so later programs are not checked.
        ASSERT_NE(module, nullptr) << program.built_path;
        EXPECT_NE(FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(14)), nullptr)
            << program.built_path << ": no icon";
        const std::string manifest = manifest_of(module);
        for (const char* wanted : {"PerMonitorV2", ">UTF-8<", "level=\"asInvoker\"",
                                   "Microsoft.Windows.Common-Controls"}) {
            EXPECT_NE(manifest.find(wanted), std::string::npos)
                << program.built_path << ": the manifest lacks " << wanted;
        }
        FreeLibrary(module);
        EXPECT_EQ(version_value(path, L"ProductName"), program.product);
        // The empty wide literal joins the adjacent version literal and makes the result wide.
        EXPECT_EQ(version_value(path, L"ProductVersion"), L"" PROJECT_VERSION_TEXT);
        EXPECT_EQ(version_value(path, L"CompanyName"), L"Morvishware");
    }
}

}  // namespace
