// The store's construction: the dialogs that pick or create the key file and the password
// file, with real files in a temporary folder.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <filesystem>

#include "common/files/atomic_write.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/site_entries.h"
#include "tests/support/vault_files.h"
#include "vault/format/fernet.h"
#include "vault/format/password_file.h"
#include "vault/store/password_manager.h"

namespace {

using Shown = std::vector<ShownDialog>;

// The boxes and dialogs of the opening, spelled out whole. The tests compare lists of them with
// what was shown, so a changed word, a missing dialog or a different order fails.
const ShownDialog key_question =
    question_box("Select Key File", "Do you want to find an existing key file?");
const ShownDialog key_open = open_dialog("Select Key File", "Key Files", "*.key");
const ShownDialog key_not_found =
    warning_box("File Not Found", "No key file found. A new key file will be created.");
const ShownDialog key_save = save_dialog("Create New Key File", "Key Files", "*.key", ".key");
const ShownDialog file_question =
    question_box("Select Password File", "Do you want to find an existing password file?");
const ShownDialog file_open = open_dialog("Select Password File", "JSON Files", "*.json");
const ShownDialog file_not_found =
    warning_box("File Not Found", "No password file found. A new file will be created.");
const ShownDialog file_save =
    save_dialog("Create New Password File", "JSON Files", "*.json", ".json");
// Ends an opening that has a key but no password file. The map still works, but nothing is saved
// to disk.
const ShownDialog no_file_warning =
    warning_box("No Password File",
                "No password file was chosen, so nothing will be written to disk. Passwords saved "
                "now are kept in memory only and are lost when Brindlock closes.");
// Ends an opening without a key, whatever was chosen for the password file. When both are
// cancelled this is the only warning, and the one about the password file does not come.
const ShownDialog no_key_warning =
    warning_box("No Key File",
                "No key file was chosen, so nothing will be written to disk. Passwords saved "
                "now are kept in memory only and are lost when Brindlock closes.");

// Gives each test an empty folder of its own and the two usual paths in it. Neither file exists
// until a test or make_vault creates it.
class OpeningSequence : public ::testing::Test {
  protected:
    // Must stay above the two paths: members are initialised in order of declaration, and both
    // paths are built from this folder.
    QTemporaryDir dir;
    std::string key_path = path("vault.key");
    std::string file_path = path("vault.json");

    std::string path(const char* name) const { return dir.filePath(name).toStdString(); }

    // Counts the direct entries of any kind, so a stray temporary file or backup raises the
    // number.
    std::size_t files_in_folder() const {
        return static_cast<std::size_t>(
            std::distance(std::filesystem::directory_iterator(dir.path().toStdString()),
                          std::filesystem::directory_iterator{}));
    }

    // A key file and a password file with entries, as a first use leaves them.
    void make_vault(const std::vector<std::pair<std::string, std::string>>& entries) {
        // Goes through the store itself, so the files are what a real first use writes. An empty
        // list still leaves a key file and a password file holding "{}". The store is gone on
        // return, and tests open the files afresh.
        ScriptedDialogs dialogs;
        script_new_files(dialogs, key_path, file_path);
        PasswordManager store(dialogs);
        for (const auto& [site, password] : entries) {
            // Inside a helper a failed assertion leaves only the helper. The calling test is
            // marked as failed but runs on.
            ASSERT_TRUE(store.save_password(site, password));
        }
    }
};

// Writing the new password file over the key would destroy the key, so the choice is refused and
// the save dialog comes again until another file is given.
TEST_F(OpeningSequence, TheKeyFileIsNeverTakenAsTheNewPasswordFile) {
    const ShownDialog in_use =
        warning_box("File In Use", "This is the key file. Choose another file for the passwords.");
    make_vault({});
    const std::string key = file_bytes(key_path);
    // A different string for the same file. A plain comparison of the two path texts would miss
    // it.
    const std::string same_key_by_other_name = path("./vault.key");

    ScriptedDialogs dialogs;
    dialogs.answer_question("Select Key File", true)
        .choose_open_file("Select Key File", key_path)
        .answer_question("Select Password File", false)
        .choose_save_file("Create New Password File", key_path)
        .expect_warning("File In Use")
        .choose_save_file("Create New Password File", same_key_by_other_name)
        .expect_warning("File In Use")
        .choose_save_file("Create New Password File", path("other.json"));
    PasswordManager store(dialogs);

    // Two refusals mean three save dialogs, each refusal followed by the same dialog again.
    EXPECT_EQ(dialogs.shown(), (Shown{key_question, key_open, file_question, file_save, in_use,
                                      file_save, in_use, file_save}));
    EXPECT_EQ(file_bytes(key_path), key);
    EXPECT_EQ(store.password_file_path, path("other.json"));
    // The accepted file starts as an empty JSON object.
    EXPECT_EQ(file_bytes(path("other.json")), "{}");
}

// A function rather than a constant, because the text holds the chosen path and says whether a key
// file or a password file was being created.
ShownDialog file_exists(const std::string& path, const std::string& what) {
    return warning_box("File Exists", "The file " + path +
                                          " already exists and is kept as it is. Choose a new "
                                          "name for the " +
                                          what + ".");
}

// Whatever is at a path a create dialog gives, it keeps its bytes: the dialog comes again.
TEST_F(OpeningSequence, ACreateDialogPointedAtAnythingThatExistsIsAskedAgain) {
    make_vault({{"kept", "as it is"}});
    const std::string key = file_bytes(key_path);
    const std::string vault = file_bytes(file_path);
    // Neither this text file nor the folder below has anything to do with a vault. The refusal
    // depends on something being there, not on what it is.
    const std::string notes = path("notes.txt");
    write_file_atomically(notes, "my notes");
    const std::string folder = path("folder");
    std::filesystem::create_directory(folder);
    std::vector<std::string> taken = {key_path, file_path, notes, folder};
    const std::string dangling = path("dangling.key");
    std::error_code no_links;  // wine, and Windows for a user without the right, make none
    // The link's target does not exist. A check that follows links would find nothing at this
    // path, and writing through the link would then create the target.
    std::filesystem::create_symlink(path("nowhere"), dangling, no_links);
    if (!no_links) {
        taken.push_back(dangling);
    }

    // The key's save dialog.
    {
        ScriptedDialogs dialogs;
        dialogs.answer_question("Select Key File", false);
        // Grows in step with the script, so each scripted answer has its expected dialog. With all
        // five taken paths the list ends at 28 dialogs, and at 24 where no link could be made.
        Shown expected{key_question};
        // Each taken path costs one save dialog and one warning, all within a single opening.
        for (const std::string& chosen : taken) {
            dialogs.choose_save_file("Create New Key File", chosen).expect_warning("File Exists");
            expected.insert(expected.end(), {key_save, file_exists(chosen, "key file")});
        }
        // A free name ends the refusals. The password step then takes the longer way: an open
        // dialog that is cancelled, the warning, and only then the save dialog.
        dialogs.choose_save_file("Create New Key File", path("new.key"))
            .answer_question("Select Password File", true)
            .choose_open_file("Select Password File", "")
            .expect_warning("File Not Found");
        expected.insert(expected.end(), {key_save, file_question, file_open, file_not_found});
        // The password's save dialog, with the new key; the key file in use has its own box.
        for (const std::string& chosen : taken) {
            // The old key file is among these too. It is not the key of this opening, so it gets
            // the general box and not the one for the key in use.
            dialogs.choose_save_file("Create New Password File", chosen)
                .expect_warning("File Exists");
            expected.insert(expected.end(), {file_save, file_exists(chosen, "password file")});
        }
        // By now new.key exists as well, since this opening created it. It gets the box for the
        // key in use, so that check takes precedence over the one for existing files.
        dialogs.choose_save_file("Create New Password File", path("new.key"))
            .expect_warning("File In Use");
        expected.insert(expected.end(),
                        {file_save, warning_box("File In Use",
                                                "This is the key file. Choose "
                                                "another file for the passwords.")});
        dialogs.choose_save_file("Create New Password File", path("new.json"));
        expected.push_back(file_save);
        // The whole script is played here, in the constructor.
        PasswordManager store(dialogs);

        EXPECT_EQ(dialogs.shown(), expected);
        // The key is the newly created one, not one read from a refused path.
        EXPECT_EQ(store.key, file_bytes(path("new.key")));
        EXPECT_EQ(file_bytes(path("new.json")), "{}");
    }
    // From here on, what was there before must be unchanged, although each path was offered twice,
    // once as a key file and once as a password file.
    EXPECT_EQ(file_bytes(key_path), key);
    EXPECT_EQ(file_bytes(file_path), vault);
    EXPECT_EQ(file_bytes(notes), "my notes");
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    // Holds on both kinds of system: the link must still be a link where it could be made, and
    // nothing is expected where it could not.
    EXPECT_EQ(std::filesystem::is_symlink(dangling), !no_links);
    // Nothing was written through the link to its missing target.
    EXPECT_FALSE(std::filesystem::exists(path("nowhere")));
}

// Cancelling the dialog that came again is a cancel: no key, or no password file.
TEST_F(OpeningSequence, CancellingAfterARefusalIsACancel) {
    // The refused files hold real data, so falling back to one of them after the cancel would show
    // up as a key, a path or changed bytes.
    make_vault({{"kept", "as it is"}});
    const std::string key = file_bytes(key_path);
    const std::string vault = file_bytes(file_path);
    {
        ScriptedDialogs dialogs;
        dialogs.answer_question("Select Key File", false)
            .choose_save_file("Create New Key File", key_path)
            .expect_warning("File Exists")
            .choose_save_file("Create New Key File", "")
            .answer_question("Select Password File", false)
            .choose_save_file("Create New Password File", "")
            .expect_warning("No Key File");
        PasswordManager store(dialogs);
        // The refused key file is not taken up as an existing key: it was offered in the create
        // dialog, and the cancel leaves the store without one.
        EXPECT_FALSE(store.key.has_value());
    }
    {
        ScriptedDialogs dialogs;
        dialogs.answer_question("Select Key File", true)
            .choose_open_file("Select Key File", key_path)
            .answer_question("Select Password File", false)
            .choose_save_file("Create New Password File", file_path)
            .expect_warning("File Exists")
            .choose_save_file("Create New Password File", "")
            .expect_warning("No Password File");
        PasswordManager store(dialogs);
        EXPECT_EQ(dialogs.shown().back(), no_file_warning);
        // With a key but no file the path is an empty string. Without a key it has no value at
        // all, as a later test checks.
        EXPECT_EQ(store.password_file_path, "");
        // A save in memory counts as a success. The byte comparisons and the file count below show
        // that it did not reach the disk.
        EXPECT_TRUE(store.save_password("memory", "only"));
    }
    EXPECT_EQ(file_bytes(key_path), key);
    EXPECT_EQ(file_bytes(file_path), vault);
    EXPECT_EQ(files_in_folder(), 2u);
}

// The shortest opening that creates both files: two questions answered no, two save dialogs, and
// no warning.
TEST_F(OpeningSequence, FirstUseCreatesAPrivateKeyFileAndAnEmptyPasswordFile) {
    ScriptedDialogs dialogs;
    script_new_files(dialogs, key_path, file_path);
    PasswordManager store(dialogs);

    EXPECT_EQ(dialogs.shown(), (Shown{key_question, key_save, file_question, file_save}));
    const std::string key = file_bytes(key_path);
    // A Fernet key is 32 bytes in base64. Ten groups of three bytes give 40 characters, and the
    // last two bytes give three more and one "=", 44 in all.
    EXPECT_EQ(key.size(), 44u);
    EXPECT_EQ(key.back(), '=');
    // The first "=" is found at the last position, so there is exactly one.
    EXPECT_EQ(key.find('='), 43u);
    EXPECT_NO_THROW(Fernet{key});
    EXPECT_EQ(store.key, key);
    EXPECT_TRUE(store.cipher.has_value());
    // A file of zero bytes would not do, because the store refuses it on the next opening. An
    // empty object is the smallest valid content.
    EXPECT_EQ(file_bytes(file_path), "{}");
    EXPECT_EQ(store.password_file_path, file_path);
    EXPECT_TRUE(store.passwords.empty());
#ifndef _WIN32  // Windows files take their folder's access rules
    // Only the owner may read or write either file.
    EXPECT_EQ(file_mode(key_path), 0600u);
    EXPECT_EQ(file_mode(file_path), 0600u);
#endif
}

TEST_F(OpeningSequence, ExistingFilesGiveTheirEntriesInFileOrder) {
    // Neither alphabetical nor sorted by bytes, so a store that sorted its entries would fail the
    // comparison below.
    make_vault({{"zeta", "1"}, {"alpha", "p\u00e4ss"}, {"Mail", "3"}});
    const std::string key_before = file_bytes(key_path);
    const std::string file_before = file_bytes(file_path);

    ScriptedDialogs dialogs;
    script_existing_files(dialogs, key_path, file_path);
    PasswordManager store(dialogs);

    EXPECT_EQ(dialogs.shown(), (Shown{key_question, key_open, file_question, file_open}));
    EXPECT_EQ(entries_of(store.passwords),
              (Entries{{"zeta", "1"}, {"alpha", "p\u00e4ss"}, {"Mail", "3"}}));
    EXPECT_EQ(store.key, key_before);
    // Opening only reads. Neither file may be rewritten, not even with the same entries encrypted
    // again, which would change the bytes.
    EXPECT_EQ(file_bytes(key_path), key_before);
    EXPECT_EQ(file_bytes(file_path), file_before);
}

TEST_F(OpeningSequence, AnExistingKeyWithANewPasswordFile) {
    // This vault's password file stays in the folder but is never chosen, so its entry must not
    // turn up in the new store.
    make_vault({{"a", "1"}});
    const std::string key = file_bytes(key_path);
    const std::string second = path("second.json");

    ScriptedDialogs dialogs;
    dialogs.answer_question("Select Key File", true)
        .choose_open_file("Select Key File", key_path)
        .answer_question("Select Password File", false)
        .choose_save_file("Create New Password File", second);
    PasswordManager store(dialogs);

    EXPECT_EQ(dialogs.shown(), (Shown{key_question, key_open, file_question, file_save}));
    EXPECT_EQ(store.key, key);
    // Empty although vault.json, written with the same key, lies beside the new file: only the
    // chosen file counts.
    EXPECT_TRUE(store.passwords.empty());
    EXPECT_EQ(file_bytes(second), "{}");
}

TEST_F(OpeningSequence, NoKeyFileFoundLeadsToTheWarningAndTheKeySaveDialog) {
    // Two ways of having no key file: a cancelled open dialog, which gives an empty path, and a
    // path with no file behind it. Both must lead to the same dialogs.
    for (const std::string& chosen : {std::string(), path("absent.key")}) {
        // Each round creates its own files: a new file never replaces an existing one.
        std::filesystem::remove(key_path);
        std::filesystem::remove(file_path);
        ScriptedDialogs dialogs;
        dialogs.answer_question("Select Key File", true)
            .choose_open_file("Select Key File", chosen)
            .expect_warning("File Not Found")
            .choose_save_file("Create New Key File", key_path)
            .answer_question("Select Password File", false)
            .choose_save_file("Create New Password File", file_path);
        PasswordManager store(dialogs);

        EXPECT_EQ(dialogs.shown(), (Shown{key_question, key_open, key_not_found, key_save,
                                          file_question, file_save}))
            << "chosen: " << chosen;
        // A new key was really created at the path from the save dialog, and the store uses that
        // same key.
        EXPECT_EQ(file_bytes(key_path).size(), 44u);
        EXPECT_EQ(store.key, file_bytes(key_path));
    }
}

TEST_F(OpeningSequence, NoPasswordFileFoundLeadsToTheWarningAndTheSaveDialog) {
    // The same two ways as for the key file, a cancel and a missing file, now at the password
    // step.
    for (const std::string& chosen : {std::string(), path("absent.json")}) {
        std::filesystem::remove(key_path);
        std::filesystem::remove(file_path);
        ScriptedDialogs dialogs;
        dialogs.answer_question("Select Key File", false)
            .choose_save_file("Create New Key File", key_path)
            .answer_question("Select Password File", true)
            .choose_open_file("Select Password File", chosen)
            .expect_warning("File Not Found")
            .choose_save_file("Create New Password File", file_path);
        PasswordManager store(dialogs);

        EXPECT_EQ(dialogs.shown(), (Shown{key_question, key_save, file_question, file_open,
                                          file_not_found, file_save}))
            << "chosen: " << chosen;
        EXPECT_EQ(store.password_file_path, file_path);
        EXPECT_EQ(file_bytes(file_path), "{}");
        // The path of the missing file is dropped. The new file is created only where the save
        // dialog said.
        EXPECT_FALSE(std::filesystem::exists(path("absent.json")));
    }
}

TEST_F(OpeningSequence, CancelledPasswordFileLeavesTheVaultInMemory) {
    ScriptedDialogs dialogs;
    // The empty path stands for a cancelled save dialog at the password step, so one more warning
    // has to be scripted after the usual steps.
    script_new_files(dialogs, key_path, "").expect_warning("No Password File");
    PasswordManager store(dialogs);

    EXPECT_EQ(dialogs.shown(),
              (Shown{key_question, key_save, file_question, file_save, no_file_warning}));
    EXPECT_EQ(store.password_file_path, "");
    // Saving, finding and deleting must all work as they do with a file, only without one.
    EXPECT_TRUE(store.save_password("mail", "secret"));
    // Checked with an assertion that ends the test, because the next line reads the value and must
    // not do so when there is none.
    ASSERT_TRUE(store.passwords.find("mail").has_value());
    EXPECT_EQ(*store.passwords.find("mail"), "secret");
    EXPECT_TRUE(store.delete_password("mail"));
    EXPECT_TRUE(store.save_password("bank", "other"));
    EXPECT_EQ(files_in_folder(), 1u);  // the key file only
}

// Without a key nothing can be encrypted: the password-file dialogs come as usual, but no
// password file is read or written, and the user is told so at the end.
TEST_F(OpeningSequence, WithoutAKeyNothingIsReadOrWritten) {
    // This vault has its own key, which the openings below never choose, so its password file
    // cannot be decrypted by them and has to stay as it is.
    make_vault({{"kept", "as it is"}});
    const std::string existing = file_bytes(file_path);
    const std::string other_key = path("other.key");
    const std::string other_file = path("other.json");

    // Each case holds the steps to script for the password file and the dialogs that these steps
    // should bring up. The parts before and after are the same for all cases.
    struct Case {
        const char* name;
        std::function<void(ScriptedDialogs&)> password_steps;
        Shown password_dialogs;
    };
    // A file to create, a file to open, and no file. The outcome has to be the same for all three,
    // because without a key the choice makes no difference.
    const std::vector<Case> cases = {
        {"new password file",
         [&](ScriptedDialogs& d) {
             d.answer_question("Select Password File", false)
                 .choose_save_file("Create New Password File", other_file);
         },
         {file_question, file_save}},
        {"existing password file",
         [&](ScriptedDialogs& d) {
             d.answer_question("Select Password File", true)
                 .choose_open_file("Select Password File", file_path);
         },
         {file_question, file_open}},
        {"password file cancelled",
         [&](ScriptedDialogs& d) {
             d.answer_question("Select Password File", false)
                 .choose_save_file("Create New Password File", "");
         },
         {file_question, file_save}},
    };
    for (const Case& c : cases) {
        ScriptedDialogs dialogs;
        dialogs.answer_question("Select Key File", false)
            .choose_save_file("Create New Key File", "");
        // The script is played in order, so these steps must come after the cancelled key dialog
        // and before the final warning.
        c.password_steps(dialogs);
        dialogs.expect_warning("No Key File");
        PasswordManager store(dialogs);

        // The expected list is put together the same way: the key dialogs, the dialogs of the
        // case, and the one warning at the end.
        Shown expected{key_question, key_save};
        expected.insert(expected.end(), c.password_dialogs.begin(), c.password_dialogs.end());
        expected.push_back(no_key_warning);
        EXPECT_EQ(dialogs.shown(), expected) << c.name;
        EXPECT_FALSE(store.key.has_value()) << c.name;
        EXPECT_FALSE(store.cipher.has_value()) << c.name;
        // No value even where a path was chosen, so later saves have no file to go to.
        EXPECT_FALSE(store.password_file_path.has_value()) << c.name;
        // Also empty in the case that picks the existing file, whose entry is therefore not
        // loaded.
        EXPECT_TRUE(store.passwords.empty()) << c.name;

        // The same site name as in the existing file, so a save that did reach the disk would
        // change the bytes compared below.
        EXPECT_TRUE(store.save_password("kept", "replaced in memory")) << c.name;
        EXPECT_EQ(*store.passwords.find("kept"), "replaced in memory") << c.name;
        EXPECT_TRUE(store.delete_password("kept")) << c.name;
        EXPECT_FALSE(std::filesystem::exists(other_key)) << c.name;
        // Chosen in the first case but never created.
        EXPECT_FALSE(std::filesystem::exists(other_file)) << c.name;
        EXPECT_EQ(file_bytes(file_path), existing) << c.name;
    }
}

// What the user had is never touched by a failed opening.
class UnusableFiles : public OpeningSequence {
  protected:
    // Writes both files, opens them as existing ones and expects the constructor to throw. The
    // message must hold the password file's path as well as the given problem. The files are
    // replaced on each call, so it can be called in a loop.
    void expect_refused(const std::string& key_bytes, const std::string& file_content,
                        const std::string& problem) {
        write_file_atomically(key_path, key_bytes);
        write_file_atomically(file_path, file_content);
        ScriptedDialogs dialogs;
        script_existing_files(dialogs, key_path, file_path);
        try {
            PasswordManager store(dialogs);
            // Marks the test as failed without leaving the function, so the checks of the files
            // below still run.
            ADD_FAILURE() << "expected VaultOpenError: " << problem;
        } catch (const VaultOpenError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find(file_path), std::string::npos) << problem << ": " << message;
            EXPECT_NE(message.find(problem), std::string::npos)
                << "wanted \"" << problem << "\" in: " << message;
        }
        EXPECT_EQ(file_bytes(key_path), key_bytes) << problem;
        EXPECT_EQ(file_bytes(file_path), file_content) << problem;
        // The key file and the password file, and no backup or repaired copy beside them.
        EXPECT_EQ(files_in_folder(), 2u) << problem;
    }
};

// Stays apart from the shared helper because a bad key ends the opening before the password file
// is chosen: the script is shorter, and the error names the key file instead.
TEST_F(UnusableFiles, KeyFilesThatAreNotKeys) {
    const std::string good = Fernet::generate_key();
    struct Case {
        std::string key_bytes;
        std::string problem;
    };
    // Too short, too long, and the right length with characters outside the alphabet. The first 40
    // characters of a good key are still well-formed base64 but give only 30 bytes instead of 32.
    // The last case is over the size limit and has a message of its own.
    const std::vector<Case> cases = {
        {"", key_path + " does not hold a valid key"},
        {"short", key_path + " does not hold a valid key"},
        {good.substr(0, 40), key_path + " does not hold a valid key"},
        {good + good, key_path + " does not hold a valid key"},
        {std::string(44, '*'), key_path + " does not hold a valid key"},
        {std::string(5000, 'A'), "larger than 4096 bytes"},
    };
    for (const Case& c : cases) {
        // The password step never comes: the script stops after the key file.
        write_file_atomically(key_path, c.key_bytes);
        write_file_atomically(file_path, "{}");
        ScriptedDialogs dialogs;
        dialogs.answer_question("Select Key File", true)
            .choose_open_file("Select Key File", key_path);
        try {
            PasswordManager store(dialogs);
            ADD_FAILURE() << "expected VaultOpenError for a key of " << c.key_bytes.size()
                          << " bytes";
        } catch (const VaultOpenError& e) {
            EXPECT_NE(std::string(e.what()).find(c.problem), std::string::npos) << e.what();
            // The size message in the last case does not contain the path in its expected text, so
            // the path is checked separately for every case.
            EXPECT_NE(std::string(e.what()).find(key_path), std::string::npos) << e.what();
        }
        EXPECT_EQ(file_bytes(key_path), c.key_bytes);
        // The password file was never chosen, so it must be untouched.
        EXPECT_EQ(file_bytes(file_path), "{}");
    }
}

// Some editors add a line end when a file is saved. Such a key still opens the vault.
TEST_F(UnusableFiles, AKeyWithAnEditorsLineEndIsAccepted) {
    const std::string key = Fernet::generate_key();
    write_file_atomically(key_path, key + "\r\n");
    ScriptedDialogs dialogs;
    dialogs.answer_question("Select Key File", true)
        .choose_open_file("Select Key File", key_path)
        .answer_question("Select Password File", false)
        .choose_save_file("Create New Password File", "")
        .expect_warning("No Password File");
    PasswordManager store(dialogs);
    // The store keeps the key as the file's exact bytes, 44 characters and the two of the line
    // end, and the file is not tidied up either.
    EXPECT_EQ(store.key, key + "\r\n");
    EXPECT_EQ(file_bytes(key_path), key + "\r\n");
}

TEST_F(UnusableFiles, PasswordFilesThatCannotBeOpened) {
    const std::string key = Fernet::generate_key();
    const Fernet cipher(key);
    // A second key, so that a token can be well-formed and still not belong to this vault.
    const Fernet other(Fernet::generate_key());
    const std::string good = cipher.encrypt("pw");
    struct Case {
        std::string content;
        std::string problem;
    };
    // The cases go deeper step by step: text that is not JSON, JSON that is not an object, values
    // that are not strings, and then strings that do not decrypt. In the case with two entries the
    // first is good, so the message must name the one that failed and not simply the first. The
    // last token decrypts, but its bytes are not text.
    const std::vector<Case> cases = {
        {"", "is not a valid password file"},
        {"{", "is not a valid password file"},
        {"not json", "is not a valid password file"},
        {"[]", "is not a valid password file"},
        {"\"text\"", "is not a valid password file"},
        {R"({"a": 1})", "is not a valid password file"},
        {R"({"a": ["x"]})", "is not a valid password file"},
        {R"({"a": null})", "is not a valid password file"},
        {"{\"a\": \"" + good + "\", \"b\": \"" + other.encrypt("pw") + "\"}",
         "the password for \"b\" cannot be decrypted"},
        {R"({"a": "not a token"})", "the password for \"a\" cannot be decrypted"},
        {"{\"a\": \"" + good.substr(0, good.size() - 4) + "\"}",
         "the password for \"a\" cannot be decrypted"},
        {"{\"a\": \"" + cipher.encrypt("\xff\xfe") + "\"}", "not UTF-8 text"},
    };
    for (const Case& c : cases) {
        // The key is good in each case, so the refusal can only come from the password file.
        expect_refused(key, c.content, c.problem);
    }
}

TEST_F(UnusableFiles, AKeyFileThatCannotBeWrittenEndsTheOpening) {
    ScriptedDialogs dialogs;
    const std::string unwritable = path("vault.json") + "/x.key";  // its parent is not a folder
    write_file_atomically(file_path, "{}");
    // The script ends here, because a key that cannot be written ends the opening before the
    // password question.
    dialogs.answer_question("Select Key File", false)
        .choose_save_file("Create New Key File", unwritable);
    try {
        PasswordManager store(dialogs);
        ADD_FAILURE() << "expected VaultOpenError";
    } catch (const VaultOpenError& e) {
        // The error must name the path the user chose.
        EXPECT_NE(std::string(e.what()).find(unwritable), std::string::npos) << e.what();
    }
    // The file used as the impossible parent folder keeps its content.
    EXPECT_EQ(file_bytes(file_path), "{}");
}

}  // namespace
