// Fernet and the password file against an independent peer: Python's `cryptography` and
// its json module, run through tests/support/fernet_peer.py.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <nlohmann/json.hpp>
#include <string>

#include "common/files/atomic_write.h"
#include "common/files/read_file.h"
#include "tests/support/fernet_peer.h"
#include "vault/format/fernet.h"
#include "vault/format/password_file.h"

namespace {

using nlohmann::json;
using Entries = std::vector<std::pair<std::string, std::string>>;

// Sites and passwords in several scripts, with JSON's special characters and controls.
const Entries sample_entries = {
    {"caf\xC3\xA9.example", "p\xC3\xA4ss w\xC3\xB6rd \xC3\xA9"},
    {"\xD0\x96-mail", "\xD0\xBF\xD0\xB0\xD1\x80\xD0\xBE\xD0\xBB\xD1\x8C \xD0\x96"},
    {"\xF0\x9D\x84\x9E music", "clef \xF0\x9D\x84\x9E!"},
    {"quote\"site", "pass\"word"},
    {"back\\slash", "C:\\Users\\me"},
    {"tab\tline\ncontrol\x01 del\x7f", "ctl"},
    {"printable !#$%&'()*+,-./:;<=>?@[]^_`{|}~", "~`!"},
    {"empty password", ""},
    {"long", std::string(1000, 'x') + "\xE2\x82\xAC"},
};

class FernetInterop : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    std::string path(const char* name) const { return dir.filePath(name).toStdString(); }
};

// Python writes the key file and the password file; we read every entry back, and laying the
// entries out again gives Python's json.dump file byte for byte.
TEST_F(FernetInterop, FilesWrittenByThePeerDecryptHere) {
    fernet_peer_make_files(path("k.key"), path("p.json"), json(sample_entries).dump());
    const std::string key = read_whole_file(path("k.key"), 1024);
    ASSERT_EQ(key.size(), 44u);
    const std::string file = read_whole_file(path("p.json"), 1 << 20);

    const Fernet fernet(key);
    const TokenEntries tokens = parse_password_file(file);
    ASSERT_EQ(tokens.size(), sample_entries.size());
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        EXPECT_EQ(tokens[i].first, sample_entries[i].first) << i;
        EXPECT_EQ(fernet.decrypt(tokens[i].second), sample_entries[i].second) << i;
    }
    EXPECT_EQ(format_password_file(tokens, "\n"), file);

    // An editor's line end after the key changes nothing.
    EXPECT_EQ(Fernet(key + "\r\n").decrypt(tokens[0].second), sample_entries[0].second);
}

// We make the key and write the files; Python decrypts every token.
TEST_F(FernetInterop, FilesWrittenHereDecryptInThePeer) {
    const std::string key = Fernet::generate_key();
    write_file_atomically(path("k.key"), key);
    const Fernet fernet(key);
    TokenEntries tokens;
    for (const auto& [site, password] : sample_entries) {
        tokens.emplace_back(site, fernet.encrypt(password));
    }
    write_file_atomically(path("p.json"), format_password_file(tokens, "\n"));

    const json decrypted = json::parse(fernet_peer_decrypt_all(path("k.key"), path("p.json")));
    EXPECT_EQ(decrypted.get<Entries>(), sample_entries);
}

}  // namespace
