// What the store tells the user: which character of which field it refused, and why a
// password file does not open with the chosen key, in plain sentences.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "common/files/atomic_write.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/vault_files.h"
#include "vault/format/fernet.h"
#include "vault/store/character_name.h"
#include "vault/store/password_manager.h"

namespace {

// A character's code point and the name ICU gives it; the code point alone where this system
// has no ICU to ask (Windows before version 1903, wine).
std::string named(const std::string& code, const std::string& name) {
    // The euro sign serves as a probe: its bare code point as the answer means that no name could
    // be looked up. Being static, the probe runs once, and all later calls share its result.
    static const bool system_names = character_name(U'\u20AC') != "U+20AC";
    return system_names ? code + " " + name : code;
}

class StoreMessages : public ::testing::Test {
  protected:
    // Declared before the two paths, because their initializers ask it for the folder.
    QTemporaryDir dir;
    std::string key_path = dir.filePath("vault.key").toStdString();
    std::string file_path = dir.filePath("vault.json").toStdString();
};

// Runs refused saves one after another on a single new vault. The box's text is the same for each
// of them, so only the detail tells which character was at fault.
TEST_F(StoreMessages, ARefusalsDetailNamesTheCharacterAndItsField) {
    ScriptedDialogs dialogs;
    script_new_files(dialogs, key_path, file_path);
    PasswordManager store(dialogs);
    const std::string before = file_bytes(file_path);
    struct Case {
        std::string site;
        std::string password;
        std::string detail;
    };
    // The ASCII characters have their names written out, so those are expected on every system;
    // the others go through named(). In the last case the site also holds U+007F, but only the
    // backtick before it is reported, and the password's "~" and backslash are passed over as
    // allowed.
    const std::vector<Case> cases = {
        {"si`te", "pw", "The site contains U+0060 GRAVE ACCENT, which is not allowed."},
        {"site", "a\tb",
         "The password contains U+0009 CHARACTER TABULATION, which is not allowed."},
        {"site", "5\u20ac",
         "The password contains " + named("U+20AC", "EURO SIGN") + ", which is not allowed."},
        {"caf"
         "e\u0301",
         "pw",
         "The site contains " + named("U+0301", "COMBINING ACUTE ACCENT") +
             ", which is not allowed."},
        {"a\u00a0b", "pw",
         "The site contains " + named("U+00A0", "NO-BREAK SPACE") + ", which is not allowed."},
        {"site", "x\U0001F600",
         "The password contains " + named("U+1F600", "GRINNING FACE") + ", which is not allowed."},
        {"site", "\xff",
         "The password contains bytes that are not UTF-8 text, which is not allowed."},
        {"site", "\ue000",
         "The password contains " + named("U+E000", "<private use area-E000>") +
             ", which is not allowed."},
        // The first refused character of each field, the site's first.
        {"`x\x7f", "ok~\\\x01",
         "The site contains U+0060 GRAVE ACCENT, which is not allowed.\n"
         "The password contains U+0001 START OF HEADING, which is not allowed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.detail);
        dialogs.expect_warning("Input Error");
        EXPECT_FALSE(store.save_password(c.site, c.password));
        // Guards the call to back() below, which is undefined on an empty list.
        ASSERT_FALSE(dialogs.shown().empty());
        const ShownDialog& box = dialogs.shown().back();
        EXPECT_EQ(box, warning_box("Input Error", "Site or password contains invalid characters."));
        EXPECT_EQ(box.detail, c.detail);
    }
    // Neither the map nor the file may have taken anything from the refused saves.
    EXPECT_TRUE(store.passwords.empty());
    EXPECT_EQ(file_bytes(file_path), before);
}

TEST_F(StoreMessages, TheDetailNeverShowsThePassword) {
    ScriptedDialogs dialogs;
    script_new_files(dialogs, key_path, file_path);
    PasswordManager store(dialogs);
    dialogs.expect_warning("Input Error");
    // The backtick at the end causes the refusal. A detail that quoted the password, or just the
    // part before the backtick, would contain "hunter2".
    EXPECT_FALSE(store.save_password("mail", "hunter2`"));
    EXPECT_EQ(dialogs.shown().back().detail.find("hunter2"), std::string::npos);
}

TEST_F(StoreMessages, AKeyMismatchReadsAsWholeSentences) {
    // This key is never written to disk. The key file gets a second, freshly generated one, so the
    // token is well formed but signed with a key the store does not have.
    const Fernet other(Fernet::generate_key());
    write_file_atomically(key_path, Fernet::generate_key());
    write_file_atomically(file_path, "{\"mail\": \"" + other.encrypt("pw") + "\"}");
    ScriptedDialogs dialogs;
    script_existing_files(dialogs, key_path, file_path);
    try {
        PasswordManager store(dialogs);
        // Reached only if the constructor returns; without it, a vault that opened by mistake
        // would let the test pass.
        ADD_FAILURE() << "the file opened under a key it does not belong to";
    } catch (const VaultOpenError& e) {
        // The whole message is compared, since it is joined from several parts: the path, the
        // site, the cipher's own reason and the advice. Here the reason already ends in a full
        // stop, which must not be doubled.
        EXPECT_EQ(std::string(e.what()),
                  "The password file " + file_path +
                      " does not open with the chosen key: the password for \"mail\" cannot be "
                      "decrypted. Invalid Fernet token: the signature does not match this key. "
                      "The key file may belong to another password file, or the file is damaged.");
    }
}

TEST_F(StoreMessages, AReasonWithoutItsFullStopGetsOne) {
    const std::string key = Fernet::generate_key();
    const Fernet key_cipher(key);
    write_file_atomically(key_path, key);
    // The bytes FF and FE never occur in UTF-8. The token is made with the right key, so
    // decryption itself succeeds and it is the check for text that fails.
    write_file_atomically(file_path, "{\"mail\": \"" + key_cipher.encrypt("\xff\xfe") + "\"}");
    ScriptedDialogs dialogs;
    script_existing_files(dialogs, key_path, file_path);
    try {
        PasswordManager store(dialogs);
        ADD_FAILURE() << "a password that is not text was read";
    } catch (const VaultOpenError& e) {
        const std::string message = e.what();
        // Only the joint matters here: one full stop and one space between the reason and the
        // advice.
        EXPECT_NE(message.find("cannot be decrypted. The decrypted password is not UTF-8 text. "
                               "The key file"),
                  std::string::npos)
            << message;
    }
}

}  // namespace
