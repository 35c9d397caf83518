// The vault's two files stay the user's while the vault runs as root: new ones belong to the
// user who elevated it, saves keep owner, group and mode, links that another user planted in a
// shared folder are not followed, and no file is made through a dangling link. Through the
// real opening sequence and saves, as root (as CI runs); the elevating user is set in a child.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <cstdlib>
#include <filesystem>

#include "tests/support/forked_child.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/site_entries.h"
#include "tests/support/unprivileged_user.h"
#include "tests/support/vault_files.h"
#include "vault/format/fernet.h"
#include "vault/store/password_manager.h"

namespace {

namespace fs = std::filesystem;

struct Ownership {
    uid_t uid = 0;
    gid_t gid = 0;
    mode_t mode = 0;

    bool operator==(const Ownership&) const = default;
};

Ownership ownership_of(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        return {};
    }
    return {st.st_uid, st.st_gid, static_cast<mode_t>(st.st_mode & 07777)};
}

std::string text_of(const Ownership& o) {
    return std::to_string(o.uid) + ":" + std::to_string(o.gid) + " " + std::to_string(o.mode);
}

ScriptedDialogs::FailureHandler into(ChildFindings& findings) {
    return [&findings](const std::string& message) { findings.expect(false, message); };
}

class OwnedFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        if (::geteuid() != 0) {
            GTEST_SKIP() << "needs root, as the elevated vault runs";
        }
        ::chmod(dir.path().toLocal8Bit().constData(), 0755);
        fs::create_directory(home);
        ASSERT_EQ(::chown(home.c_str(), unprivileged_uid, unprivileged_gid), 0);
    }

    QTemporaryDir dir;
    const std::string home = dir.filePath("home").toStdString();
    const std::string key_path = home + "/vault.key";
    const std::string file_path = home + "/vault.json";
};

TEST_F(OwnedFiles, TheElevatedVaultMakesAndSavesFilesOfTheUserWhoStartedIt) {
    const std::string result = run_in_child([&] {
        ::setenv("PKEXEC_UID", std::to_string(unprivileged_uid).c_str(), 1);
        ChildFindings findings;
        ScriptedDialogs dialogs(into(findings));
        script_new_files(dialogs, key_path, file_path);
        PasswordManager store(dialogs);
        const Ownership users{unprivileged_uid, unprivileged_gid, 0600};
        findings.expect(ownership_of(key_path) == users,
                        "new key file: " + text_of(ownership_of(key_path)));
        findings.expect(ownership_of(file_path) == users,
                        "new password file: " + text_of(ownership_of(file_path)));
        findings.expect(store.save_password("mail", "m41l"), "the save failed");
        findings.expect(ownership_of(file_path) == users,
                        "after a save: " + text_of(ownership_of(file_path)));
        return findings.text;
    });
    EXPECT_EQ(result, "");
}

// A password file its user made read-only, in the vault elevated for that user: root could
// write it, the user could not, so the save is refused with "Save Failed" and the file stays.
TEST_F(OwnedFiles, TheElevatedVaultDoesNotRewriteAFileItsUserMadeReadOnly) {
    {
        ScriptedDialogs dialogs;
        script_new_files(dialogs, key_path, file_path);
        PasswordManager store(dialogs);
        ASSERT_TRUE(store.save_password("bank", "b4nk"));
    }
    for (const std::string& path : {key_path, file_path}) {
        ASSERT_EQ(::chown(path.c_str(), unprivileged_uid, unprivileged_gid), 0);
    }
    ASSERT_EQ(::chmod(file_path.c_str(), 0444), 0);
    const FileState before = state_of(file_path);
    const std::string result = run_in_child([&] {
        ::setenv("PKEXEC_UID", std::to_string(unprivileged_uid).c_str(), 1);
        ChildFindings findings;
        ScriptedDialogs dialogs(into(findings));
        script_existing_files(dialogs, key_path, file_path);
        PasswordManager store(dialogs);
        dialogs.expect_warning("Save Failed");
        findings.expect(!store.save_password("mail", "m41l"), "the save went through");
        return findings.text;
    });
    EXPECT_EQ(result, "");
    EXPECT_TRUE(state_of(file_path) == before);
    EXPECT_EQ(ownership_of(file_path), (Ownership{unprivileged_uid, unprivileged_gid, 0444}));
}

// The vault of uid 65534, opened and changed by root (a pkexec that did not say who started
// it): every save keeps the file's owner, group and mode.
TEST_F(OwnedFiles, SavesKeepTheOwnerGroupAndModeOfTheVault) {
    {
        ScriptedDialogs dialogs;
        script_new_files(dialogs, key_path, file_path);
        PasswordManager store(dialogs);
        ASSERT_TRUE(store.save_password("bank", "b4nk"));
    }
    const Ownership before{unprivileged_uid, unprivileged_gid, 0640};
    for (const std::string& path : {key_path, file_path}) {
        ASSERT_EQ(::chown(path.c_str(), before.uid, before.gid), 0);
        ASSERT_EQ(::chmod(path.c_str(), before.mode), 0);
    }
    ScriptedDialogs dialogs;
    script_existing_files(dialogs, key_path, file_path);
    PasswordManager store(dialogs);
    ASSERT_TRUE(store.save_password("mail", "m41l"));
    ASSERT_TRUE(store.delete_password("bank"));
    EXPECT_EQ(ownership_of(file_path), before);
    EXPECT_EQ(ownership_of(key_path), before);
    EXPECT_EQ(entries_of(store.passwords), (Entries{{"mail", "m41l"}}));
}

// Another user's link in a shared folder such as /tmp, chosen in either dialog: the vault ends
// with an error naming the file, and neither the file the link leads to nor anything else is
// read, made or changed.
TEST_F(OwnedFiles, AnotherUsersLinkInASharedFolderIsNotFollowed) {
    {
        ScriptedDialogs dialogs;
        script_new_files(dialogs, key_path, file_path);
        PasswordManager store(dialogs);
        ASSERT_TRUE(store.save_password("mail", "m41l"));
    }
    const std::string shared = dir.filePath("tmp").toStdString();
    fs::create_directory(shared);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const std::string forbidden = dir.filePath("root-only").toStdString();
    fs::create_directory(forbidden);
    auto planted = [&](const std::string& name, const std::string& to) {
        const std::string link = shared + "/" + name;
        fs::create_symlink(to, link);
        EXPECT_EQ(::lchown(link.c_str(), unprivileged_uid, unprivileged_gid), 0);
        return link;
    };
    const std::string key_link = planted("vault.key", key_path);
    const std::string file_link = planted("vault.json", file_path);
    const std::string dangling = planted("new.json", forbidden + "/name");
    const FileState key_before = state_of(key_path);
    const FileState file_before = state_of(file_path);

    struct Case {
        const char* name;
        std::function<void(ScriptedDialogs&)> script;
        std::string named;
    };
    const std::vector<Case> cases = {
        {"key file",
         [&](ScriptedDialogs& d) {
             d.answer_question("Select Key File", true)
                 .choose_open_file("Select Key File", key_link);
         },
         key_link},
        {"password file",
         [&](ScriptedDialogs& d) { script_existing_files(d, key_path, file_link); }, file_link},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedDialogs dialogs;
        c.script(dialogs);
        try {
            PasswordManager store(dialogs);
            ADD_FAILURE() << "the vault opened";
        } catch (const VaultOpenError& e) {
            const std::string text = e.what();
            EXPECT_EQ(
                text.rfind("Cannot read " + c.named + ": it leads through the link " + c.named +
                               ", which belongs to another user in the shared folder " + shared +
                               "; such a link is not followed",
                           0),
                0u)
                << text;
        }
    }
    // The planted dangling link, chosen for a new password file, is a name that is taken: the
    // dialog comes again, and nothing is made where the link points.
    {
        ScriptedDialogs dialogs;
        dialogs.answer_question("Select Key File", true)
            .choose_open_file("Select Key File", key_path)
            .answer_question("Select Password File", false)
            .choose_save_file("Create New Password File", dangling)
            .expect_warning("File Exists")
            .choose_save_file("Create New Password File", "")
            .expect_warning("No Password File");
        PasswordManager store(dialogs);
        EXPECT_FALSE(store.password_file_path && !store.password_file_path->empty());
    }
    EXPECT_TRUE(state_of(key_path) == key_before);
    EXPECT_TRUE(state_of(file_path) == file_before);
    EXPECT_TRUE(fs::is_empty(forbidden));
}

// A dangling link of the user's own, chosen for a new key file or password file, is a name
// that is taken: the dialog comes again, and no file is made where the link points.
TEST_F(OwnedFiles, NoNewFileIsMadeThroughADanglingLink) {
    const std::string elsewhere = dir.filePath("elsewhere").toStdString();
    fs::create_directory(elsewhere);
    const std::string key_link = home + "/new.key";
    const std::string file_link = home + "/new.json";
    fs::create_symlink(elsewhere + "/made.key", key_link);
    fs::create_symlink(elsewhere + "/made.json", file_link);
    {
        SCOPED_TRACE("key file");
        ScriptedDialogs dialogs;
        dialogs.answer_question("Select Key File", false)
            .choose_save_file("Create New Key File", key_link)
            .expect_warning("File Exists")
            .choose_save_file("Create New Key File", "")
            .answer_question("Select Password File", false)
            .choose_save_file("Create New Password File", "")
            .expect_warning("No Key File");
        PasswordManager store(dialogs);
        EXPECT_FALSE(store.key.has_value());
    }
    {
        SCOPED_TRACE("password file");
        ScriptedDialogs dialogs;
        dialogs.answer_question("Select Key File", false)
            .choose_save_file("Create New Key File", home + "/fresh.key")
            .answer_question("Select Password File", false)
            .choose_save_file("Create New Password File", file_link)
            .expect_warning("File Exists")
            .choose_save_file("Create New Password File", "")
            .expect_warning("No Password File");
        PasswordManager store(dialogs);
        EXPECT_TRUE(store.key.has_value());
    }
    EXPECT_TRUE(fs::is_empty(elsewhere));
}

}  // namespace
