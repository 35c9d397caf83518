// Two stores on one vault, as two windows (or a window and a hand edit) would be: every save
// and deletion is made to the file as it is then, and a file that changed under the store in
// a way it cannot use is reported and never overwritten.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <filesystem>
#include <functional>

#include "common/files/atomic_write.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/site_entries.h"
#include "tests/support/vault_files.h"
#include "vault/format/fernet.h"
#include "vault/format/password_file.h"
#include "vault/store/password_manager.h"

namespace {

class SharedVault : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    std::string key_path = dir.filePath("vault.key").toStdString();
    std::string file_path = dir.filePath("vault.json").toStdString();
    ScriptedDialogs first_dialogs;
    ScriptedDialogs second_dialogs;
    std::unique_ptr<PasswordManager> first;
    std::unique_ptr<PasswordManager> second;

    void SetUp() override {
        script_new_files(first_dialogs, key_path, file_path);
        first = std::make_unique<PasswordManager>(first_dialogs);
        script_existing_files(second_dialogs, key_path, file_path);
        second = std::make_unique<PasswordManager>(second_dialogs);
    }

    Entries file_entries() const { return entries_in(file_path, key_path); }

    // Writes the file as another program would, with `entries` under `key`.
    void write_by_hand(const Entries& entries, const std::string& key) const {
        const Fernet cipher(key);
        TokenEntries tokens;
        for (const auto& [site, password] : entries) {
            tokens.emplace_back(site, cipher.encrypt(password));
        }
        write_file_atomically(file_path, format_password_file(tokens));
    }
};

TEST_F(SharedVault, SavesAndDeletionsInTwoWindowsKeepEachOthersEntries) {
    ASSERT_TRUE(first->save_password("alpha", "1"));
    ASSERT_TRUE(second->save_password("beta", "2"));
    ASSERT_TRUE(first->save_password("gamma", "3"));
    EXPECT_EQ(file_entries(), (Entries{{"alpha", "1"}, {"beta", "2"}, {"gamma", "3"}}));
    EXPECT_EQ(entries_of(first->passwords), file_entries());

    // A change to an entry the other window saved keeps its place.
    ASSERT_TRUE(second->save_password("alpha", "changed"));
    ASSERT_TRUE(first->delete_password("gamma"));
    EXPECT_EQ(file_entries(), (Entries{{"alpha", "changed"}, {"beta", "2"}}));

    // A deletion sees the other window's entries, and what it deleted already.
    ASSERT_TRUE(first->delete_password("beta"));
    EXPECT_FALSE(second->delete_password("beta"));
    EXPECT_EQ(file_entries(), (Entries{{"alpha", "changed"}}));
    EXPECT_EQ(first_dialogs.remaining() + second_dialogs.remaining(), 0u);
}

TEST_F(SharedVault, RefreshSeesWhatTheFileHoldsNow) {
    ASSERT_TRUE(first->save_password("mine", "1"));
    write_by_hand({{"by hand", "h"}, {"mine", "1"}}, file_bytes(key_path));
    EXPECT_TRUE(second->refresh());
    EXPECT_EQ(entries_of(second->passwords), (Entries{{"by hand", "h"}, {"mine", "1"}}));

    // An unchanged file is not read into the map again: what it holds is what the map has.
    ASSERT_TRUE(second->save_password("more", "2"));
    EXPECT_TRUE(second->refresh());
    EXPECT_EQ(entries_of(second->passwords), file_entries());
}

// What the store cannot use is never written over: the file keeps its bytes.
TEST_F(SharedVault, AFileThatChangedBeyondUseIsReportedAndKept) {
    const std::string other_key = Fernet::generate_key();
    struct Case {
        const char* name;
        std::function<void()> change_file;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"re-keyed",
         [&] {
             write_by_hand({{"x", "y"}}, other_key);
         },
         "does not open with the chosen key"},
        {"not a password file", [&] { write_file_atomically(file_path, "[1, 2]"); },
         "is not a valid password file"},
        {"cut short", [&] { write_file_atomically(file_path, "{\n    \"kept\": \"gAAAA"); },
         "is not a valid password file"},
    };
    for (const Case& c : cases) {
        write_by_hand({{"kept", "k"}}, file_bytes(key_path));
        ASSERT_TRUE(first->refresh()) << c.name;
        c.change_file();
        const FileState before = state_of(file_path);

        const std::size_t shown = first_dialogs.shown().size();
        first_dialogs.expect_warning("Save Failed");
        EXPECT_FALSE(first->save_password("new", "n")) << c.name;
        first_dialogs.expect_warning("Save Failed");
        EXPECT_FALSE(first->delete_password("kept")) << c.name;
        first_dialogs.expect_warning("Read Failed");
        EXPECT_FALSE(first->refresh()) << c.name;
        first_dialogs.expect_warning("Save Failed");
        EXPECT_FALSE(first->refresh(PasswordManager::Before::changing)) << c.name;

        ASSERT_EQ(first_dialogs.shown().size(), shown + 4) << c.name;
        for (std::size_t i = shown; i < shown + 4; ++i) {
            const std::string& text = first_dialogs.shown()[i].text;
            EXPECT_NE(text.find(file_path), std::string::npos) << c.name << ": " << text;
            EXPECT_NE(text.find(c.reason), std::string::npos) << c.name << ": " << text;
        }
        EXPECT_EQ(state_of(file_path), before) << c.name;
        EXPECT_EQ(entries_of(first->passwords), (Entries{{"kept", "k"}})) << c.name;
    }
}

// A file moved or deleted while the store is open is written again, whole, by the next change,
// which says so once; the entries held meanwhile stay as they were.
TEST_F(SharedVault, AVanishedFileIsWrittenAgainWithEveryEntryHeld) {
    struct Case {
        const char* name;
        std::function<void()> take_away;
        std::function<bool()> change;
        Entries written;
    };
    const std::vector<Case> cases = {
        {"deleted, then a save",
         [&] { std::filesystem::remove(file_path); },
         [&] { return first->save_password("new", "n"); },
         {{"kept", "k"}, {"other", "o"}, {"new", "n"}}},
        {"moved away, then a deletion",
         [&] { std::filesystem::rename(file_path, file_path + ".moved"); },
         [&] { return first->delete_password("other"); },
         {{"kept", "k"}}},
    };
    for (const Case& c : cases) {
        write_by_hand({{"kept", "k"}, {"other", "o"}}, file_bytes(key_path));
        ASSERT_TRUE(first->refresh()) << c.name;
        c.take_away();

        EXPECT_TRUE(first->refresh()) << c.name;
        EXPECT_EQ(entries_of(first->passwords), (Entries{{"kept", "k"}, {"other", "o"}})) << c.name;
        first_dialogs.expect_warning("Password File Written Again");
        EXPECT_TRUE(c.change()) << c.name;
        EXPECT_EQ(file_entries(), c.written) << c.name;
        EXPECT_NE(first_dialogs.shown().back().text.find(file_path), std::string::npos);
#ifndef _WIN32
        EXPECT_EQ(file_mode(file_path), 0600u) << c.name;
#endif
        // Told once: the next change is an ordinary one, and the other store catches up.
        EXPECT_TRUE(first->save_password("later", "l")) << c.name;
        EXPECT_TRUE(second->refresh()) << c.name;
        EXPECT_EQ(entries_of(second->passwords), file_entries()) << c.name;
        EXPECT_EQ(first_dialogs.remaining(), 0u) << c.name;
    }
    // What was moved away is left as it was.
    EXPECT_TRUE(std::filesystem::exists(file_path + ".moved"));
}

}  // namespace
