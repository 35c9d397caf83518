// Saving, replacing and deleting entries, with the password file read back independently.
#include "vault/store/password_manager.h"
#include "tests/support/site_entries.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <QTemporaryDir>
#include <csignal>
#include <filesystem>

#include "common/files/atomic_write.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/vault_files.h"
#include "vault/format/fernet.h"
#include "vault/format/password_file.h"

namespace {

class Store : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    std::string key_path = path("vault.key");
    std::string file_path = path("vault.json");
    ScriptedDialogs dialogs;
    std::unique_ptr<PasswordManager> store;

    std::string path(const char* name) const { return dir.filePath(name).toStdString(); }

    void SetUp() override {
        script_new_files(dialogs, key_path, file_path);
        store = std::make_unique<PasswordManager>(dialogs);
    }
    void TearDown() override { store.reset(); }

    // The password file decrypted with the key file, independently of the store.
    Entries file_entries() const { return entries_in(file_path, key_path); }
    std::vector<std::string> file_tokens() const {
        std::vector<std::string> tokens;
        for (const auto& entry : parse_password_file(file_bytes(file_path))) {
            tokens.push_back(entry.second);
        }
        return tokens;
    }
};

TEST_F(Store, SaveAppendsAndReplacesInPlace) {
    EXPECT_TRUE(store->save_password("mail", "one"));
    EXPECT_TRUE(store->save_password("bank", "two"));
    EXPECT_TRUE(store->save_password("Mail", "three"));
    EXPECT_EQ(file_entries(), (Entries{{"mail", "one"}, {"bank", "two"}, {"Mail", "three"}}));

    EXPECT_TRUE(store->save_password("mail", "changed"));
    const Entries expected{{"mail", "changed"}, {"bank", "two"}, {"Mail", "three"}};
    EXPECT_EQ(file_entries(), expected);
    EXPECT_EQ(entries_of(store->passwords), expected);
    EXPECT_TRUE(dialogs.shown().size() == 4u) << "no box beyond the opening sequence";
}

TEST_F(Store, FileLayoutIsOneMemberPerLine) {
    ASSERT_TRUE(store->save_password("a", "1"));
    ASSERT_TRUE(store->save_password("caf\u00e9", "2"));
    const auto tokens = file_tokens();
    // Each platform's own line end: Windows editors expect CR LF.
#ifdef _WIN32
    const std::string end = "\r\n";
#else
    const std::string end = "\n";
#endif
    EXPECT_EQ(file_bytes(file_path), "{" + end + "    \"a\": \"" + tokens[0] + "\"," + end +
                                         "    \"caf\\u00e9\": \"" + tokens[1] + "\"" + end + "}");
}

TEST_F(Store, DeleteRemovesTheEntryAndTheLastLeavesAnEmptyObject) {
    ASSERT_TRUE(store->save_password("a", "1"));
    ASSERT_TRUE(store->save_password("b", "2"));
    EXPECT_TRUE(store->delete_password("a"));
    EXPECT_EQ(file_entries(), (Entries{{"b", "2"}}));
    EXPECT_FALSE(store->delete_password("a"));
    EXPECT_FALSE(store->delete_password("B"));
    EXPECT_TRUE(store->delete_password("b"));
    EXPECT_EQ(file_bytes(file_path), "{}");
    EXPECT_TRUE(store->passwords.empty());
    EXPECT_EQ(dialogs.shown().size(), 4u) << "deleting shows no box";
}

// A token the file spells with escapes (a hand edit, another program) opens, and the next save
// writes it plain, as every token is made again.
TEST_F(Store, ATokenSpeltWithEscapesOpensAndIsWrittenAfresh) {
    ASSERT_TRUE(store->save_password("b", "2"));
    ASSERT_TRUE(store->save_password("c", "3"));
    store.reset();
    const std::vector<std::string> held = file_tokens();
    std::string text = file_bytes(file_path);
    const std::size_t at = text.find(held[1]);
    ASSERT_NE(at, std::string::npos);
    char escape[8];
    std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(held[1][0]));
    text.replace(at, 1, escape);
    write_file_atomically(file_path, text);
    ScriptedDialogs again;
    script_existing_files(again, key_path, file_path);
    PasswordManager reopened(again);
    ASSERT_TRUE(reopened.save_password("d", "4"));
    EXPECT_EQ(file_bytes(file_path).find('\\'), std::string::npos);
    EXPECT_EQ(file_entries(), (Entries{{"b", "2"}, {"c", "3"}, {"d", "4"}}));
}

// A save that cannot be written puts back what it replaced, and the next save writes the
// entries as they were, each token still opening to its own password.
TEST_F(Store, AFailedSaveKeepsEveryEntryAndItsToken) {
    ScriptedDialogs small_dialogs;
    const std::string small_file = path("small.json");
    script_new_files(small_dialogs, path("small.key"), small_file);
    PasswordManager small(small_dialogs, 400);
    ASSERT_TRUE(small.save_password("a", "1"));
    ASSERT_TRUE(small.save_password("b", "2"));
    const std::string kept = file_bytes(small_file);
    small_dialogs.expect_warning("Save Failed");
    ASSERT_FALSE(small.save_password("b", std::string(200, 'x')));
    small_dialogs.expect_warning("Save Failed");
    ASSERT_FALSE(small.save_password("new", std::string(200, 'y')));
    EXPECT_EQ(file_bytes(small_file), kept);
    EXPECT_EQ(entries_of(small.passwords), (Entries{{"a", "1"}, {"b", "2"}}));
    ASSERT_TRUE(small.save_password("c", "3"));
    const Fernet cipher(file_bytes(path("small.key")));
    Entries written;
    for (const auto& [site, token] : parse_password_file(file_bytes(small_file))) {
        written.emplace_back(site, cipher.decrypt(token));
    }
    EXPECT_EQ(written, (Entries{{"a", "1"}, {"b", "2"}, {"c", "3"}}));
}

TEST_F(Store, ReopeningGivesTheSameSitesInTheSameOrder) {
    const Entries entries{{"zeta", "1"}, {"alpha", "\u0416\u00e9"}, {"Mail", "\\ ~ \""},
                          {"mail", "x"}, {"\U0001D7CE", "\u00bd"},  {"with space", "  spaced  "}};
    for (const auto& [site, password] : entries) {
        ASSERT_TRUE(store->save_password(site, password)) << site;
    }
    store.reset();
    ScriptedDialogs again;
    script_existing_files(again, key_path, file_path);
    PasswordManager reopened(again);
    EXPECT_EQ(entries_of(reopened.passwords), entries);
    ASSERT_TRUE(reopened.save_password("alpha", "\u0416\u00e9"));
    EXPECT_EQ(file_entries(), entries);
}

TEST_F(Store, RefusedInputShowsTheWarningAndChangesNothing) {
    ASSERT_TRUE(store->save_password("kept", "1"));
    const std::string before = file_bytes(file_path);
    struct Case {
        std::string site;
        std::string password;
    };
    const std::vector<Case> cases = {
        {"mail", "a`b"},         {"mail", "a\tb"},    {"mail", "10\u20ac"},   {"ma`il", "fine"},
        {"kept", "new\u00a0pw"}, {"e\u0301", "fine"}, {"mail", "\U0001F600"}, {"mail", "\xff"},
    };
    for (const Case& c : cases) {
        dialogs.expect_warning("Input Error");
        EXPECT_FALSE(store->save_password(c.site, c.password)) << c.site << " / " << c.password;
        EXPECT_EQ(dialogs.shown().back(),
                  warning_box("Input Error", "Site or password contains invalid characters."));
        EXPECT_EQ(entries_of(store->passwords), (Entries{{"kept", "1"}}));
        EXPECT_EQ(file_bytes(file_path), before);
    }
    EXPECT_TRUE(store->save_password("mail", "back\\slash~tilde"));
    EXPECT_TRUE(store->save_password("", ""));  // emptiness is the window's concern
}

// Entries put into the file by other means are taken as they are, not held to the input rule.
TEST_F(Store, EntriesFromTheFileAreNotHeldToTheInputRule) {
    const Fernet cipher(file_bytes(key_path));
    const std::string odd_site = "tab\there `quoted\u20ac";
    const std::string odd_password = std::string("nul\0and\x01", 8) + "\u00a0";
    write_file_atomically(file_path, format_password_file({{"first", cipher.encrypt("1")},
                                                           {odd_site, cipher.encrypt(odd_password)},
                                                           {"last", cipher.encrypt("3")}}));
    store.reset();
    ScriptedDialogs again;
    script_existing_files(again, key_path, file_path);
    PasswordManager reopened(again);

    ASSERT_TRUE(reopened.passwords.find(odd_site).has_value());
    EXPECT_EQ(*reopened.passwords.find(odd_site), odd_password);
    ASSERT_TRUE(reopened.save_password("new", "4"));
    EXPECT_EQ(file_entries(),
              (Entries{{"first", "1"}, {odd_site, odd_password}, {"last", "3"}, {"new", "4"}}));
    EXPECT_TRUE(reopened.delete_password(odd_site));
    EXPECT_EQ(file_entries(), (Entries{{"first", "1"}, {"last", "3"}, {"new", "4"}}));
}

#ifndef _WIN32
// Limits the size of files this process may write, as a full disk would; writes beyond it
// fail with EFBIG instead of a signal.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &old_);
        rlimit limited = old_;
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, old_handler_);
    }

  private:
    rlimit old_{};
    void (*old_handler_)(int) = nullptr;
};

// A write that fails: the warning names the file and the reason, the map is as before the
// operation (and as the file holds it), the file is whole, and the operation gives false.
TEST_F(Store, AFailedWriteIsReportedAndRolledBack) {
    ASSERT_TRUE(store->save_password("a", "1"));
    ASSERT_TRUE(store->save_password("b", "2"));
    const Entries held{{"a", "1"}, {"b", "2"}};
    const std::string before = file_bytes(file_path);
    const std::string big(8000, 'x');

    struct Operation {
        const char* name;
        std::function<bool()> run;
    };
    const std::vector<Operation> operations = {
        {"new site", [&] { return store->save_password("c", big); }},
        {"replaced password", [&] { return store->save_password("a", big); }},
        {"deleted site", [&] { return store->delete_password("a"); }},
    };
    for (const Operation& op : operations) {
        // Below even the smaller file that the deletion would write.
        const rlim_t limit = std::string(op.name) == "deleted site" ? 100 : 4096;
        dialogs.expect_warning("Save Failed");
        bool result = true;
        {
            FileSizeLimit full(limit);
            result = op.run();
        }
        EXPECT_FALSE(result) << op.name;
        EXPECT_EQ(entries_of(store->passwords), held) << op.name;
        EXPECT_EQ(file_bytes(file_path), before) << op.name;
        const ShownDialog& shown = dialogs.shown().back();
        EXPECT_EQ(shown.kind, DialogKind::warning);
        EXPECT_NE(shown.text.find(file_path), std::string::npos) << shown.text;
        EXPECT_NE(shown.text.find("The change was not saved."), std::string::npos) << shown.text;
        EXPECT_GT(shown.text.size(), file_path.size() + 40) << "a reason follows: " << shown.text;
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path().toStdString()),
                            std::filesystem::directory_iterator{}),
              2)
        << "no temporary file is left behind";
    // Once writing works again the store goes on from the rolled-back state.
    EXPECT_TRUE(store->save_password("c", "3"));
    EXPECT_EQ(file_entries(), (Entries{{"a", "1"}, {"b", "2"}, {"c", "3"}}));
}
#endif  // a file size limit is POSIX's

TEST_F(Store, AFolderThatWentAwayIsAFailedWrite) {
    const std::string folder = path("sub");
    std::filesystem::create_directory(folder);
    ScriptedDialogs sub_dialogs;
    script_new_files(sub_dialogs, key_path + ".2", folder + "/v.json");
    PasswordManager sub_store(sub_dialogs);
    ASSERT_TRUE(sub_store.save_password("a", "1"));
    std::filesystem::remove_all(folder);

    sub_dialogs.expect_warning("Save Failed");
    EXPECT_FALSE(sub_store.save_password("b", "2"));
    EXPECT_EQ(entries_of(sub_store.passwords), (Entries{{"a", "1"}}));
    EXPECT_NE(sub_dialogs.shown().back().text.find(folder + "/v.json"), std::string::npos);
}

// One limit both ways: a save that would make a file larger than the store opens is refused
// before the file is touched, so no save can lock the user out of the vault. The limit is
// made small; a password of one length always makes a token of one length, so the size of
// the file a save makes is known beforehand.
TEST_F(Store, NoSaveMakesAFileLargerThanTheLimit) {
    ASSERT_TRUE(store->save_password("site", "password"));
    const std::size_t size = file_bytes(file_path).size();
    write_file_atomically(file_path, "{}");

    struct Case {
        const char* name;
        std::size_t limit;
        bool saved;
    };
    for (const Case& c :
         {Case{"one byte under the limit", size + 1, true}, Case{"at the limit", size, true},
          Case{"one byte over the limit", size - 1, false}}) {
        write_file_atomically(file_path, "{}");
        ScriptedDialogs limited_dialogs;
        script_existing_files(limited_dialogs, key_path, file_path);
        PasswordManager limited(limited_dialogs, c.limit);
        const FileState before = state_of(file_path);
        if (!c.saved) {
            limited_dialogs.expect_warning("Save Failed");
        }
        EXPECT_EQ(limited.save_password("site", "password"), c.saved) << c.name;
        if (c.saved) {
            EXPECT_EQ(file_bytes(file_path).size(), size) << c.name;
            // And it opens again under the same limit.
            ScriptedDialogs again;
            script_existing_files(again, key_path, file_path);
            EXPECT_TRUE(PasswordManager(again, c.limit).passwords.contains("site")) << c.name;
            continue;
        }
        EXPECT_EQ(state_of(file_path), before) << c.name;
        EXPECT_FALSE(limited.passwords.contains("site")) << c.name;
        const std::string& text = limited_dialogs.shown().back().text;
        EXPECT_NE(text.find(file_path), std::string::npos) << text;
        EXPECT_NE(text.find(std::to_string(size) + " bytes"), std::string::npos) << text;
        EXPECT_NE(text.find(std::to_string(c.limit) + " bytes"), std::string::npos) << text;
    }
}

TEST_F(Store, EncryptAndDecryptRoundTripUtf8) {
    for (const std::string text : {"", "plain", "\u00e9\u0416\U0001D11E\"\\", "\x01\x7f"}) {
        const std::string token = store->encrypt(text);
        EXPECT_EQ(store->decrypt(token), text);
        EXPECT_EQ(Fernet(*store->key).decrypt(token), text);
    }
}

// Every member is decrypted in file order and put into the map: a site named again keeps its
// first place and takes the later value, and every member's token must open under the key.
TEST_F(Store, ReadingAFileDecryptsEveryMemberInFileOrder) {
    const Fernet cipher(file_bytes(key_path));
    const Fernet other(Fernet::generate_key());
    const std::string a = cipher.encrypt("first");
    const std::string b = cipher.encrypt("second");
    const std::string c = cipher.encrypt("third");
    const std::string text = R"({"a": ")" + a + R"(", "b": ")" + b + R"(", "a": ")" + c + R"("})";
    EXPECT_EQ(entries_of(store->read_password_file(text, "v.json")),
              (Entries{{"a", "third"}, {"b", "second"}}));

    const std::string damaged_then_replaced =
        R"({"a": ")" + other.encrypt("x") + R"(", "b": ")" + b + R"(", "a": ")" + c + R"("})";
    try {
        store->read_password_file(damaged_then_replaced, "v.json");
        ADD_FAILURE() << "a token that does not open under the key was accepted";
    } catch (const VaultOpenError& e) {
        EXPECT_NE(std::string(e.what()).find("v.json does not open with the chosen key: the "
                                             "password for \"a\" cannot be decrypted"),
                  std::string::npos)
            << e.what();
    }
    EXPECT_THROW(store->read_password_file(R"({"a": 1})", "v.json"), VaultOpenError);
}

TEST_F(Store, SetKeyRefusesABadKeyAndKeepsTheOldOne) {
    const std::string key = *store->key;
    EXPECT_THROW(store->set_key("bad"), InvalidKey);
    EXPECT_EQ(store->key, key);
    ASSERT_TRUE(store->cipher.has_value());
    EXPECT_NO_THROW(Fernet(key).decrypt(store->encrypt("x")));
}

}  // namespace
