// The store against an independent peer (Python's `cryptography` and json module, through
// tests/support/fernet_peer.py): files the peer writes open in the store through its dialogs,
// and every token the store writes decrypts in the peer.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "tests/support/fernet_peer.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/site_entries.h"
#include "tests/support/vault_files.h"
#include "vault/store/password_manager.h"

namespace {

using nlohmann::json;

// Sites and passwords with non-ASCII text, a character above U+FFFF, JSON's special
// characters, and controls that only another program can put into the file.
const Entries peer_entries = {
    {"caf\u00e9", "p\u00e4ss \u00e9"},
    {"\u0416-mail", "\u043f\u0430\u0440\u043e\u043b\u044c"},
    {"\U0001D11E music", "clef \U0001D11E"},
    {"quote\"site", "pass\"word"},
    {"back\\slash", "C:\\Users\\me"},
    {"control\x01site\ttab", "ctl\x02\n"},
};

class StoreInterop : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    std::string key_path = dir.filePath("peer.key").toStdString();
    std::string file_path = dir.filePath("peer.json").toStdString();

    // The peer writes a new key file and a password file with `entries`.
    void peer_writes(const Entries& entries) {
        fernet_peer_make_files(key_path, file_path, json(entries).dump());
    }

    // The password file as the peer decrypts it.
    Entries peer_reads() {
        return json::parse(fernet_peer_decrypt_all(key_path, file_path)).get<Entries>();
    }

    // The file's tokens, read with an independent JSON reader.
    std::set<std::string> file_tokens() const {
        const json file = json::parse(file_bytes(file_path));
        std::set<std::string> tokens;
        for (auto member = file.begin(); member != file.end(); ++member) {
            tokens.insert(member.value().get<std::string>());
        }
        return tokens;
    }
};

TEST_F(StoreInterop, FilesFromThePeerOpenAndTheStoresWritesDecryptThere) {
    peer_writes(peer_entries);
    ScriptedDialogs dialogs;
    script_existing_files(dialogs, key_path, file_path);
    PasswordManager store(dialogs);
    EXPECT_EQ(entries_of(store.passwords), peer_entries);

    // A save rewrites every entry, those the input rule would refuse included.
    ASSERT_TRUE(store.save_password("new \u00e9\u0416", "\\ \" ~"));
    ASSERT_TRUE(store.save_password("quote\"site", "changed \U0001D7CE"));
    Entries expected = peer_entries;
    expected[3].second = "changed \U0001D7CE";
    expected.emplace_back("new \u00e9\u0416", "\\ \" ~");
    EXPECT_EQ(peer_reads(), expected);

    ASSERT_TRUE(store.delete_password("control\x01site\ttab"));
    expected.erase(expected.begin() + 5);
    EXPECT_EQ(peer_reads(), expected);
}

// Read in pieces of any size, the peer's file gives the same entries; the digest taken while
// reading still tells the store's own last file (nothing taken again) from another window's
// save (its entries taken).
TEST_F(StoreInterop, ThePeersFileReadsTheSameInPiecesOfAnySize) {
    peer_writes(peer_entries);
    ScriptedDialogs dialogs;
    script_existing_files(dialogs, key_path, file_path);
    PasswordManager store(dialogs);
    for (const std::size_t piece : {1, 2, 5, 16, 100}) {
        store.read_piece_bytes = piece;
        store.passwords = SiteMap();
        store.load_passwords();
        EXPECT_EQ(entries_of(store.passwords), peer_entries) << "pieces of " << piece;
    }
    store.read_piece_bytes = 7;
    ASSERT_TRUE(store.save_password("mine", "own"));
    const std::uint64_t reloads = store.reloads();
    store.catch_up_with_file();
    EXPECT_EQ(store.reloads(), reloads);

    ScriptedDialogs other_dialogs;
    script_existing_files(other_dialogs, key_path, file_path);
    PasswordManager other(other_dialogs);
    ASSERT_TRUE(other.save_password("theirs", "other window"));
    store.catch_up_with_file();
    EXPECT_EQ(store.reloads(), reloads + 1);
    Entries expected = peer_entries;
    expected.emplace_back("mine", "own");
    expected.emplace_back("theirs", "other window");
    EXPECT_EQ(entries_of(store.passwords), expected);
    EXPECT_EQ(peer_reads(), expected);
}

TEST_F(StoreInterop, AVaultMadeByTheStoreDecryptsInThePeer) {
    ScriptedDialogs dialogs;
    script_new_files(dialogs, key_path, file_path);
    PasswordManager store(dialogs);
    const Entries entries = {{"caf\u00e9", "\u00e9"},
                             {"\u0416", "\u0416\u0416"},
                             {"\U00010400 site", "\U00010400"},
                             {"q\"uote", "back\\slash"}};
    for (const auto& [site, password] : entries) {
        ASSERT_TRUE(store.save_password(site, password));
    }
    EXPECT_EQ(peer_reads(), entries);
    EXPECT_NE(file_bytes(file_path).find("\"caf\\u00e9\""), std::string::npos);
}

// Every save and every deletion encrypts every entry afresh: no token of the file as it was is
// left, also after saving a password unchanged, and the peer reads every entry.
TEST_F(StoreInterop, EverySaveAndDeletionLeavesNoEarlierToken) {
    peer_writes(peer_entries);
    ScriptedDialogs dialogs;
    script_existing_files(dialogs, key_path, file_path);
    PasswordManager store(dialogs);
    Entries expected = peer_entries;
    struct Step {
        const char* what;
        std::function<bool()> act;
        std::function<void()> expect;
    };
    const std::vector<Step> steps = {
        {"a new site", [&] { return store.save_password("new", "n"); },
         [&] { expected.emplace_back("new", "n"); }},
        {"a changed password", [&] { return store.save_password("café", "other"); },
         [&] { expected[0].second = "other"; }},
        {"the same password again", [&] { return store.save_password("café", "other"); }, [] {}},
        {"a deletion", [&] { return store.delete_password("new"); }, [&] { expected.pop_back(); }},
    };
    for (const Step& step : steps) {
        const std::set<std::string> before = file_tokens();
        ASSERT_TRUE(step.act()) << step.what;
        step.expect();
        const std::set<std::string> after = file_tokens();
        EXPECT_EQ(after.size(), expected.size()) << step.what;
        for (const std::string& token : after) {
            EXPECT_EQ(before.count(token), 0u) << step.what << " kept a token";
        }
        EXPECT_EQ(peer_reads(), expected) << step.what;
    }
}

// Longer than QLineEdit's default limit of 32767 characters: nothing on the way may cut it.
TEST_F(StoreInterop, AVeryLongPasswordFromThePeerLoadsAndSavesWhole) {
    std::string long_password;
    for (int i = 0; long_password.size() < 40000; ++i) {
        long_password += static_cast<char>('a' + i % 26);
    }
    long_password.resize(40000);
    peer_writes({{"long", long_password}});
    ScriptedDialogs dialogs;
    script_existing_files(dialogs, key_path, file_path);
    PasswordManager store(dialogs);
    ASSERT_TRUE(store.passwords.find("long").has_value());
    EXPECT_EQ(store.passwords.find("long")->size(), 40000u);

    ASSERT_TRUE(store.save_password("other", "x"));
    EXPECT_EQ(peer_reads(), (Entries{{"long", long_password}, {"other", "x"}}));
}

}  // namespace
