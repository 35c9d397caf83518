// Saves that cannot be written, at the store: a full disk (a small tmpfs of the test's own) and
// a folder or file that the user may not write (an unprivileged user in a child process when
// the tests run as root). Each time the old file stays byte for byte, the user sees "Save
// Failed", the operation gives false, and the store's map is what the file holds.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>

#include "tests/support/forked_child.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/site_entries.h"
#include "tests/support/vault_files.h"
#include "vault/format/fernet.h"
#include "vault/format/password_file.h"
#include "vault/store/password_manager.h"

namespace {

// The entries each vault here starts with. The checks rely on "mail" and "bank" being present and
// "new site" being absent. The accented letters, backslash and quote make escaping and encoding
// matter when the file is read back, and the order counts because whole lists are compared.
const Entries held{{"mail", "m41l"}, {"bank", "b\u00e4nk"}, {"caf\u00e9", "\\ ~ \""}};

// Names in the folder other than `expected`.
std::vector<std::string> other_files(const std::string& folder,
                                     const std::vector<std::string>& expected) {
    // Only the direct children of the folder are looked at. Listing needs read permission on the
    // folder, which even the unwritable folders below still grant with mode 0555.
    std::vector<std::string> others;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (std::find(expected.begin(), expected.end(), name) == expected.end()) {
            others.push_back(name);
        }
    }
    return others;
}

// Turns a complaint from the scripted dialogs into a recorded finding. The handler keeps a
// reference, so the findings must be declared before the dialogs and outlive them, as the inner
// blocks below arrange. In the child the findings come back to the parent as text.
ScriptedDialogs::FailureHandler into(ChildFindings& findings) {
    return [&findings](const std::string& message) { findings.expect(false, message); };
}

// Runs each changing operation on a store whose writes fail and checks the outcome.
void check_failing_operations(PasswordManager& store, ScriptedDialogs& dialogs,
                              const std::string& key_path, const std::string& file_path,
                              ChildFindings& findings) {
    // A step that can be run by name. The name starts each finding, so that a failure tells which
    // operation it came from.
    struct Operation {
        const char* name;
        std::function<bool()> run;
    };
    // One addition, one replacement and one removal, because each has something different to undo
    // in the map. As each is expected to fail, the next one starts from the same entries, and
    // "bank" is still there to be deleted in the last step.
    const std::vector<Operation> operations = {
        {"new site", [&] { return store.save_password("new site", "new password"); }},
        {"replaced password", [&] { return store.save_password("mail", "changed"); }},
        {"deleted site", [&] { return store.delete_password("bank"); }},
    };
    const std::string folder = std::filesystem::path(file_path).parent_path().string();
    // Bare names, because the folder listing is compared by file name.
    const std::vector<std::string> vault_names = {
        std::filesystem::path(key_path).filename().string(),
        std::filesystem::path(file_path).filename().string()};
    for (const Operation& op : operations) {
        const std::string name = op.name;
        // Taken anew for each operation, so that one operation's failure is not counted again
        // against the next.
        const Entries map_before = entries_of(store.passwords);
        const FileState file_before = state_of(file_path);
        // The warning has to be scripted before the operation runs, since the dialog is shown
        // during the save.
        dialogs.expect_warning("Save Failed");
        findings.expect(!op.run(), name + ": the operation gave true");
        findings.expect(entries_of(store.passwords) == map_before,
                        name + ": the map was not rolled back");
        findings.expect(state_of(file_path) == file_before, name + ": the file changed");
        // Reads the file again with the key and compares it with the map. This is a stronger check
        // than the two before it, which only show that neither side moved: here both must hold the
        // same entries.
        findings.expect(entries_in(file_path, key_path) == entries_of(store.passwords),
                        name + ": the map is not what the file holds");
        // The list of shown dialogs grows over the store's whole life, starting with those of its
        // opening, so the last one belongs to the operation just run.
        const ShownDialog& shown = dialogs.shown().back();
        const std::string prefix = "Cannot write " + file_path + ": ";
        const std::string suffix = "\n\nThe change was not saved.";
        // The size must be strictly greater than prefix and suffix together, so a message with
        // nothing between the colon and the closing sentence fails: there has to be a reason.
        findings.expect(shown.kind == DialogKind::warning && shown.title == "Save Failed" &&
                            shown.text.rfind(prefix, 0) == 0 &&
                            shown.text.size() > prefix.size() + suffix.size() &&
                            shown.text.ends_with(suffix),
                        name + ": the warning does not name the file and a reason: " + shown.text);
        // Directly in the root directory the vault would sit among unrelated entries, so looking
        // for leftovers would mean nothing there.
        if (folder != "/") {
            for (const std::string& other : other_files(folder, vault_names)) {
                // The filler belongs to the full-disk test. Any other name, such as a temporary
                // file from an abandoned write, is a leftover.
                findings.expect(other == "filler", name + ": left behind " + other);
            }
        }
    }
}

// Writes to `path` until the file system is full.
bool fill_up(const std::string& path) {
    // Opened for appending, so each block lands at the end and the file keeps growing.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fd < 0) {
        return false;
    }
    // On a 256k file system at most 64 such blocks fit, and fewer once the vault's own files have
    // taken their share.
    const std::string block(4096, 'f');
    ssize_t put = 0;
    // A short write still gives a positive count and the loop goes on. It ends only when nothing
    // more can be put.
    while ((put = ::write(fd, block.data(), block.size())) > 0) {
    }
    // The error number is read before close, which may overwrite it. Any other error than a full
    // disk makes the result false, so the test cannot mistake it for the state it needs.
    const bool full = put < 0 && errno == ENOSPC;
    ::close(fd);
    return full;
}

// All the work happens in a child process, whose answer is a string: empty for success, "SKIP: "
// and a reason when the machine cannot run the test, otherwise the findings.
TEST(FailingWrites, AFullDiskLeavesTheFileAsItWas) {
    QTemporaryDir dir;
    const std::string disk = dir.filePath("disk").toStdString();
    // The mount point has to exist before the child mounts on it.
    std::filesystem::create_directory(disk);
    const std::string key_path = disk + "/vault.key";
    const std::string file_path = disk + "/vault.json";

    // The child gets its own mount namespace and marks every mount in it private. Without the
    // second step, on systems where the root mount is shared, the tmpfs would also appear outside
    // the child.
    const std::string result = run_in_child([&]() -> std::string {
        // A mount of its own, gone with the child: nothing is left mounted if a test fails.
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            return std::string("SKIP: no mount namespace of our own (needs root): ") +
                   std::strerror(errno);
        }
        if (::mount("tmpfs", disk.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=256k") != 0) {
            return std::string("SKIP: cannot mount a small tmpfs: ") + std::strerror(errno);
        }
        // Declared outside the block below, since the dialogs' failure handler refers to it and
        // the later openings add to the same text.
        ChildFindings findings;
        {
            ScriptedDialogs dialogs(into(findings));
            script_new_files(dialogs, key_path, file_path);
            PasswordManager store(dialogs);
            // The entries go in while there is still room. The disk is filled afterwards, so only
            // the later changes can fail.
            for (const auto& [site, password] : held) {
                findings.expect(store.save_password(site, password), "cannot save " + site);
            }
            findings.expect(fill_up(disk + "/filler"), "the disk did not fill up");
            check_failing_operations(store, dialogs, key_path, file_path, findings);

            // With room again the store goes on from what the file holds.
            std::filesystem::remove(disk + "/filler");
            // The same change that failed first on the full disk, made through the same store
            // object, so a store left in a bad state by the failures would show here.
            findings.expect(store.save_password("new site", "new password"),
                            "no save once there is room again");
            // Only the new entry is added to the original list. Had the failed replacement of
            // "mail" or deletion of "bank" lingered in memory, this save would have written it
            // out.
            Entries expected = held;
            expected.emplace_back("new site", "new password");
            findings.expect(entries_in(file_path, key_path) == expected,
                            "the file after the next save is wrong");
        }

        // A new key file or password file that does not fit ends the opening; no file is
        // left at its path.
        findings.expect(fill_up(disk + "/filler"), "the disk did not fill up again");
        // Outside the small tmpfs, so this key can be written and the failure falls on the
        // password file.
        const std::string outside_key = dir.filePath("outside.key").toStdString();
        // The failing path is the one the error must name and the one where nothing may remain.
        struct Opening {
            const char* name;
            std::string key_path;
            std::string file_path;
            std::string failing_path;
        };
        const std::vector<Opening> openings = {
            {"new key file", disk + "/new.key", disk + "/new.json", disk + "/new.key"},
            {"new password file", outside_key, disk + "/new.json", disk + "/new.json"},
        };
        for (const Opening& opening : openings) {
            const std::string name = opening.name;
            ScriptedDialogs dialogs(into(findings));
            dialogs.answer_question("Select Key File", false)
                .choose_save_file("Create New Key File", opening.key_path);
            // When the key file itself fails, the opening ends before any password dialog, so
            // those steps are scripted only for the second case.
            if (opening.key_path != opening.failing_path) {
                dialogs.answer_question("Select Password File", false)
                    .choose_save_file("Create New Password File", opening.file_path);
            }
            try {
                PasswordManager store(dialogs);
                // Reached only if the constructor did not throw.
                findings.expect(false, name + ": the vault opened");
            } catch (const VaultOpenError& e) {
                findings.expect(
                    std::string(e.what()).find(opening.failing_path) != std::string::npos,
                    name + ": the error does not name the file: " + e.what());
            }
            // A file that was created but could not be filled would also count as left behind.
            findings.expect(!std::filesystem::exists(opening.failing_path),
                            name + ": a file was left at " + opening.failing_path);
            for (const std::string& other :
                 other_files(disk, {"vault.key", "vault.json", "filler"})) {
                findings.expect(false, name + ": left behind " + other);
            }
        }
        return findings.text;
    });
    // The prefix "SKIP: " is six characters long, so the rest is the reason.
    if (result.rfind("SKIP: ", 0) == 0) {
        GTEST_SKIP() << result.substr(6);
    }
    EXPECT_EQ(result, "");
}

// Another user for the child when the tests run as root, so that permissions apply.
constexpr uid_t unprivileged = 65534;

// The parent builds a vault while it may still write, takes the permissions away, and lets a child
// without root's rights open it and try the changes. Reading must still work, only writing must
// fail.
TEST(FailingWrites, AFolderOrFileThatCannotBeWrittenLeavesTheFileAsItWas) {
    QTemporaryDir dir;
    const bool root = ::geteuid() == 0;
    ::chmod(dir.path().toLocal8Bit().constData(), 0755);  // the other user must get in
    struct Case {
        const char* name;
        bool folder_writable;
        bool file_writable;
    };
    // In the second case the folder's permission alone would allow a rename over the read-only
    // file, because a rename does not ask for write permission on the file it replaces. The save
    // must fail there all the same.
    const std::vector<Case> cases = {
        {"folder not writable", false, true},
        {"file read-only", true, false},
        {"folder and file read-only", false, false},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        // Folders named "0", "1" and "2" keep the cases from sharing files.
        const std::string folder = dir.filePath(QString::number(i)).toStdString();
        std::filesystem::create_directory(folder);
        const std::string key_path = folder + "/vault.key";
        const std::string file_path = folder + "/vault.json";
        {
            ScriptedDialogs dialogs;
            script_new_files(dialogs, key_path, file_path);
            PasswordManager store(dialogs);
            for (const auto& [site, password] : held) {
                ASSERT_TRUE(store.save_password(site, password));
            }
        }
        // The child must own the files to read them with mode 0600 or 0400. A writable folder has
        // mode 0700 and so must be the child's too, while an unwritable one stays with root.
        if (root) {
            ASSERT_EQ(::chown(key_path.c_str(), unprivileged, unprivileged), 0);
            ASSERT_EQ(::chown(file_path.c_str(), unprivileged, unprivileged), 0);
            ASSERT_EQ(::chown(folder.c_str(), c.folder_writable ? unprivileged : 0,
                              c.folder_writable ? unprivileged : 0),
                      0);
        }
        // 0555 still lets the child enter and list the folder, which opening the vault and looking
        // for leftovers both need.
        ASSERT_EQ(::chmod(folder.c_str(), c.folder_writable ? 0700 : 0555), 0);
        ASSERT_EQ(::chmod(file_path.c_str(), c.file_writable ? 0600 : 0400), 0);
        // Taken after the changes of owner and mode, so that these are not part of what is
        // compared.
        const FileState before = state_of(file_path);

        const std::string result = run_in_child([&]() -> std::string {
            // The order matters: groups first, user last. After setuid the process no longer has
            // the right to change its groups.
            if (root && (::setgroups(0, nullptr) != 0 || ::setgid(unprivileged) != 0 ||
                         ::setuid(unprivileged) != 0)) {
                return std::string("cannot become the unprivileged user: ") + std::strerror(errno);
            }
            // Confirms that the permissions really bind this process, in both directions. If they
            // do not, the writes would succeed and the case would prove nothing.
            if ((::access(folder.c_str(), W_OK) == 0) != c.folder_writable ||
                (::access(file_path.c_str(), W_OK) == 0) != c.file_writable) {
                return "SKIP: this user may write what its permissions forbid (a capability?)";
            }
            ChildFindings findings;
            {
                ScriptedDialogs dialogs(into(findings));
                script_existing_files(dialogs, key_path, file_path);
                PasswordManager store(dialogs);
                // Shows that the unwritable vault can still be read, so the failures that follow
                // come from writing.
                findings.expect(entries_of(store.passwords) == held, "the vault did not open");
                check_failing_operations(store, dialogs, key_path, file_path, findings);
            }
            return findings.text;
        });
        ::chmod(folder.c_str(), 0700);  // so that the folder can be removed
        // The folder's mode is restored before this point because the skip returns from the test
        // at once, leaving out the remaining cases too.
        if (result.rfind("SKIP: ", 0) == 0) {
            GTEST_SKIP() << result.substr(6);
        }
        EXPECT_EQ(result, "") << c.name;
        // The parent looks at the file again once the child has ended, so a change made after the
        // child's last check would be caught as well.
        EXPECT_EQ(state_of(file_path), before) << c.name;
        EXPECT_EQ(entries_in(file_path, key_path), held) << c.name;
    }
}

}  // namespace
