// What a save keeps and makes on Windows, on real files: attributes, links, access lists of
// new files, a replace the system refuses, paths past 260 characters, names in another case.
#include <gtest/gtest.h>
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "common/files/atomic_write.h"
#include "common/files/atomic_write_leftovers.h"
#include "common/files/elevating_user.h"
#include "common/files/file_lock.h"
#include "common/files/read_file.h"

namespace {

namespace fs = std::filesystem;

std::wstring wide(const std::string& utf8) {
    return QString::fromStdString(utf8).toStdWString();
}

// The names in a folder.
std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

std::wstring sid_text(PSID sid) {
    wchar_t* text = nullptr;
    if (!ConvertSidToStringSidW(sid, &text)) {
        return L"?";
    }
    std::wstring result = text;
    LocalFree(text);
    return result;
}

std::wstring current_user_sid() {
    HANDLE token = nullptr;
    OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::string buffer(size, '\0');
    GetTokenInformation(token, TokenUser, buffer.data(), size, &size);
    CloseHandle(token);
    return sid_text(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid);
}

// A file's owner, whether its access list is closed to inheritance, and whom it lets in.
struct Access {
    std::wstring owner;
    bool protected_list = false;
    std::set<std::wstring> allowed;
};

Access access_of(const std::string& path) {
    PSID owner = nullptr;
    PACL list = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    Access access;
    if (GetNamedSecurityInfoW(wide(path).c_str(), SE_FILE_OBJECT,
                              OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                              nullptr, &list, nullptr, &descriptor) != ERROR_SUCCESS) {
        return access;
    }
    access.owner = sid_text(owner);
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(descriptor, &control, &revision);
    access.protected_list = (control & SE_DACL_PROTECTED) != 0;
    for (DWORD i = 0; list != nullptr && i < list->AceCount; ++i) {
        ACCESS_ALLOWED_ACE* ace = nullptr;
        if (GetAce(list, i, reinterpret_cast<void**>(&ace)) &&
            ace->Header.AceType == ACCESS_ALLOWED_ACE_TYPE) {
            access.allowed.insert(sid_text(&ace->SidStart));
        }
    }
    LocalFree(descriptor);
    return access;
}

// Wine keeps no access lists of its own (it maps them to the Unix mode) and shows no links as
// links; what it cannot show is checked on a real Windows by hand (docs/windows-checklist.md).
bool under_wine() {
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

class WindowsFiles : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    fs::path folder = fs::path(dir.path().toStdWString());
    std::string path(const char* name) const { return (folder / name).string(); }
};

TEST_F(WindowsFiles, ARewriteKeepsOwnerAccessAttributesAndCreationTime) {
    const std::string vault = path("vault.json");
    write_file_atomically(vault, "{}");
    ASSERT_TRUE(SetFileAttributesW(wide(vault).c_str(), FILE_ATTRIBUTE_HIDDEN));
    WIN32_FILE_ATTRIBUTE_DATA before{};
    ASSERT_TRUE(GetFileAttributesExW(wide(vault).c_str(), GetFileExInfoStandard, &before));
    const Access access_before = access_of(vault);
    Sleep(50);  // a creation time taken afresh would differ

    write_file_atomically(vault, "{\"a\": \"b\"}");
    EXPECT_EQ(read_whole_file(vault, 100), "{\"a\": \"b\"}");
    WIN32_FILE_ATTRIBUTE_DATA after{};
    ASSERT_TRUE(GetFileAttributesExW(wide(vault).c_str(), GetFileExInfoStandard, &after));
    EXPECT_TRUE(after.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN);
    const Access access_after = access_of(vault);
    EXPECT_EQ(access_after.owner, access_before.owner);
    EXPECT_EQ(access_after.allowed, access_before.allowed);
    if (!under_wine()) {  // a Unix file's birth time cannot be set
        EXPECT_EQ(CompareFileTime(&before.ftCreationTime, &after.ftCreationTime), 0);
    }
    // Neither the new file's temporary name nor the old file's backup is left.
    EXPECT_EQ(names_in(folder), std::set<std::string>{"vault.json"});
}

TEST_F(WindowsFiles, NewFilesAreTheUsersAloneUnlessOrdinary) {
    // The session's user is this process's own (no administrator approved it for another), so
    // the files are made for the process's user.
    EXPECT_EQ(elevating_user_sid(), std::nullopt);
    write_file_atomically(path("key.key"), "secret");
    const Access key = access_of(path("key.key"));
    const std::set<std::wstring> private_set{current_user_sid(), L"S-1-5-18", L"S-1-5-32-544"};
    EXPECT_EQ(key.owner, current_user_sid());
    EXPECT_TRUE(key.allowed.contains(current_user_sid()));
    for (const std::wstring& sid : key.allowed) {
        EXPECT_TRUE(private_set.contains(sid)) << QString::fromStdWString(sid).toStdString();
    }
    if (!under_wine()) {
        EXPECT_TRUE(key.protected_list);
        EXPECT_EQ(key.allowed, private_set);
        WriteOptions ordinary;
        ordinary.ordinary_mode = true;
        write_file_atomically(path("click.wav"), "RIFF", ordinary);
        EXPECT_FALSE(access_of(path("click.wav")).protected_list);
    }
}

// A link to the vault elsewhere is written through: the file it leads to gets the content, its
// temporary and backup names are beside that file, and the link stays a link.
TEST_F(WindowsFiles, ASaveThroughALinkRewritesWhereItLeads) {
    fs::create_directory(folder / "real");
    const std::string real = (folder / "real" / "vault.json").string();
    write_file_atomically(real, "{}");
    const std::string link = path("link.json");
    if (!CreateSymbolicLinkW(wide(link).c_str(), wide(real).c_str(),
                             SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE)) {
        GTEST_SKIP() << "no symbolic links here (error " << GetLastError() << ")";
    }
    const DWORD shown = GetFileAttributesW(wide(link).c_str());
    if (shown == INVALID_FILE_ATTRIBUTES || !(shown & FILE_ATTRIBUTE_REPARSE_POINT)) {
        GTEST_SKIP() << "this system does not show links as links";
    }
    EXPECT_TRUE(fs::equivalent(atomic_write_target(link), real)) << atomic_write_target(link);
    write_file_atomically(link, "{\n}");
    EXPECT_EQ(read_whole_file(real, 100), "{\n}");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(names_in(folder / "real"), std::set<std::string>{"vault.json"});
    EXPECT_EQ(names_in(folder), (std::set<std::string>{"link.json", "real"}));

    // A link that leads nowhere makes no file where it points.
    const std::string dangling = path("dangling.json");
    ASSERT_TRUE(CreateSymbolicLinkW(wide(dangling).c_str(), wide(path("nowhere.json")).c_str(),
                                    SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE));
    try {
        write_file_atomically(dangling, "{}");
        ADD_FAILURE() << "a file was made through a dangling link";
    } catch (const WriteError& e) {
        EXPECT_NE(std::string(e.what()).find("no new file is made through a link"),
                  std::string::npos)
            << e.what();
    }
    EXPECT_FALSE(fs::exists(path("nowhere.json")));
}

// A junction at `link` to the folder `target` (both full paths), as `mklink /J` makes one.
bool make_junction(const fs::path& link, const fs::path& target) {
    if (!CreateDirectoryW(link.c_str(), nullptr)) {
        return false;
    }
    const std::wstring substitute = L"\\??\\" + target.wstring();
    const std::wstring print = target.wstring();
    // REPARSE_DATA_BUFFER's mount point form: tag, lengths, then both names, each ending in NUL.
    std::vector<char> buffer(16 + (substitute.size() + print.size() + 2) * sizeof(wchar_t));
    auto put16 = [&](std::size_t at, std::size_t value) {
        const auto v = static_cast<USHORT>(value);
        memcpy(buffer.data() + at, &v, sizeof v);
    };
    const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
    memcpy(buffer.data(), &tag, sizeof tag);
    put16(4, buffer.size() - 8);
    put16(8, 0);
    put16(10, substitute.size() * sizeof(wchar_t));
    put16(12, (substitute.size() + 1) * sizeof(wchar_t));
    put16(14, print.size() * sizeof(wchar_t));
    memcpy(buffer.data() + 16, substitute.c_str(), substitute.size() * sizeof(wchar_t));
    memcpy(buffer.data() + 16 + (substitute.size() + 1) * sizeof(wchar_t), print.c_str(),
           print.size() * sizeof(wchar_t));
    HANDLE folder = CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    DWORD returned = 0;
    const bool made =
        folder != INVALID_HANDLE_VALUE &&
        DeviceIoControl(folder, FSCTL_SET_REPARSE_POINT, buffer.data(),
                        static_cast<DWORD>(buffer.size()), nullptr, 0, &returned, nullptr);
    CloseHandle(folder);
    if (!made) {
        RemoveDirectoryW(link.c_str());
    }
    return made;
}

// After the vault was opened, the user's programs move its folder's parent away and put in
// its place a junction to another folder, or a folder of the same name: the next save is
// refused with the reason, and writes nothing in either place.
TEST_F(WindowsFiles, ASaveRefusesAFolderThatNowLeadsElsewhere) {
    fs::create_directories(folder / "elsewhere" / "vault");
    for (const bool junction : {true, false}) {
        SCOPED_TRACE(junction ? "a junction" : "a folder of the same name");
        const fs::path user = folder / (junction ? "user-j" : "user-f");
        fs::create_directories(user / "vault");
        const std::string vault = (user / "vault" / "vault.json").string();
        write_file_atomically(vault, "{}");
        EXPECT_EQ(read_whole_file(vault, 100), "{}");
        write_file_atomically(vault, "{ }");  // the folder as it was: saved

        const fs::path moved = user.string() + "-moved";
        fs::rename(user, moved);
        if (junction) {
            if (!make_junction(user, folder / "elsewhere")) {
                fs::rename(moved, user);
                std::cout << "no junctions here (error " << GetLastError() << "): not tried\n";
                continue;
            }
        } else {
            fs::create_directories(user / "vault");
        }
        try {
            write_file_atomically(vault, "{\"a\": \"x\"}");
            ADD_FAILURE() << "saved through a folder that now leads elsewhere";
        } catch (const WriteError& e) {
            EXPECT_NE(std::string(e.what()).find("its folder now leads elsewhere"),
                      std::string::npos)
                << e.what();
        }
        EXPECT_TRUE(names_in(folder / "elsewhere" / "vault").empty());
        EXPECT_TRUE(names_in(user / "vault").empty());
        EXPECT_EQ(read_whole_file((moved / "vault" / "vault.json").string(), 100), "{ }");
    }
}

// Another program holds the vault open without letting it be renamed: the save fails after
// its short retries, and the old file is there whole, with nothing left beside it.
TEST_F(WindowsFiles, ARefusedReplaceLeavesTheOldFileAlone) {
    const std::string vault = path("vault.json");
    write_file_atomically(vault, "old");
    HANDLE reader = CreateFileW(wide(vault).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    EXPECT_THROW(write_file_atomically(vault, "new"), WriteError);
    CloseHandle(reader);
    EXPECT_EQ(read_whole_file(vault, 100), "old");
    EXPECT_EQ(names_in(folder), std::set<std::string>{"vault.json"});
    write_file_atomically(vault, "new");
    EXPECT_EQ(read_whole_file(vault, 100), "new");
}

// Past the old limit of 260 characters, every step works as it does on a short path.
TEST_F(WindowsFiles, LongPathsWorkThroughout) {
    fs::path deep = folder;
    for (int i = 0; i < 6; ++i) {
        deep /= std::string(50, char('a' + i));
    }
    ASSERT_TRUE(QDir().mkpath(QString::fromStdWString(deep.wstring())));
    const std::string vault = (deep / "vault.json").string();
    ASSERT_GT(vault.size(), 300u);
    write_file_atomically(vault, "{}");
    {
        const FileLock held(vault);
        write_file_atomically(vault, "{\n}");
    }
    EXPECT_EQ(read_whole_file(vault, 100), "{\n}");
    const std::string leftover = vault + ".~morvishware-save-k3v9x0qa2b7m";
    write_file_atomically(leftover, "x");
    EXPECT_EQ(atomic_write_leftovers(vault).size(), 1u);
}

// The leftovers of a save made through one spelling of the name are found through another.
TEST_F(WindowsFiles, LeftoversAreFoundWhateverTheCase) {
    write_file_atomically(path("vault.json"), "{}");
    write_file_atomically(path("vault.json.~morvishware-save-k3v9x0qa2b7m"), "x");
    const std::vector<std::string> found = atomic_write_leftovers(path("VAULT.JSON"));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_TRUE(fs::equivalent(found.front(), path("vault.json.~morvishware-save-k3v9x0qa2b7m")));
}

}  // namespace
