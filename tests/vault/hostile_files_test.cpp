// Hostile key files and password files at start, through the real opening sequence and through
// the vault window's run: a file that breaks the rules ends the opening with an error that
// names it (and, in the window's run, a critical box and status 1); one that keeps them loads
// as the rules say. Either way neither file is changed: same bytes, same modification time.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <QWidget>
#include <chrono>
#include <filesystem>
#include <random>

#include "common/files/atomic_write.h"
#include "tests/support/close_when_running.h"
#ifndef _WIN32
#include "tests/support/forked_child.h"
#endif
#include "tests/support/scripted_dialogs.h"
#include "tests/support/site_entries.h"
#include "tests/support/vault_files.h"
#include "vault/format/base64url.h"
#include "vault/format/fernet.h"
#include "vault/format/password_file.h"
#include "vault/store/password_manager.h"
#include "vault/ui/vault_program.h"

namespace {

// Writes the file and dates it back a year, so that any rewrite shows in its time.
void plant(const std::string& path, const std::string& bytes) {
    write_file_atomically(path, bytes);
    const auto written = std::filesystem::last_write_time(path);
    // This must follow the write, which sets the time to the present. The file ends up 8760 hours
    // older, so even a rewrite with identical bytes would move its time and fail the later
    // comparison.
    std::filesystem::last_write_time(
        path, written - std::chrono::hours(24 * 365) + std::chrono::microseconds(123456));
}

std::string base64url(const std::vector<std::uint8_t>& bytes) {
    return base64url_encode(bytes);
}

// Fixed, varied bytes of any length: 11, 48, 85 and so on, wrapping at 256, so the eighth is 270 -
// 256 = 14. Used for keys that are wrong in length alone.
std::vector<std::uint8_t> counting_bytes(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 37 + 11);
    }
    return bytes;
}

// The token with one bit flipped at byte `offset` (from the end when negative).
std::string flip_bit(const std::string& token, long offset) {
    // Decoding never yields more bytes than there are characters, so a buffer of the token's
    // length is enough; the next line trims it to the count really decoded.
    std::vector<std::uint8_t> bytes(token.size());
    // The result is dereferenced unchecked, so the token must be valid Base64url, as the output of
    // encrypt is.
    bytes.resize(*base64url_decode_strict(token, bytes));
    // A Fernet token holds the version in byte 0, the time stamp in 1 to 8, the IV in 9 to 24,
    // then the ciphertext, and the HMAC in its last 32 bytes. Offsets 0, 5, 12 and 30 thus hit the
    // first four parts in turn, and -1 the HMAC: in a token of 73 bytes it becomes 72.
    const auto at = static_cast<std::size_t>(offset < 0 ? long(bytes.size()) + offset : offset);
    bytes[at] ^= 0x04;
    // Encoding again keeps the text well-formed Base64url, so the damage can be noticed only in
    // the decoded bytes.
    return base64url_encode(bytes);
}

// Joins the members as they stand, with no escaping, so a caller can plant raw bytes, ready-made
// escapes and repeated sites. Anything that must stay valid JSON has to be escaped by the caller.
std::string object_of(const std::vector<std::pair<std::string, std::string>>& members) {
    std::string text = "{";
    for (const auto& [site, token] : members) {
        // Only the opening brace is there before the first member, so a length above 1 means a
        // comma is due: two members give {"a": "t1", "b": "t2"}.
        text += (text.size() > 1 ? ", \"" : "\"") + site + "\": \"" + token + "\"";
    }
    return text + "}";
}

// One pair of planted files and its outcome. An empty problem means the vault must open and hold
// the entries; otherwise both openings must fail and the entries are not looked at.
struct Hostile {
    std::string name;
    std::string key;      // the key file's content
    std::string file;     // the password file's content
    std::string problem;  // a fragment of the error; empty when the files load
    Entries entries;      // what a vault that loads holds
};

// Gives each test its own temporary folder, key and cipher. Members are initialised in the order
// declared, so the folder must stay ahead of the two paths and the key ahead of the cipher built
// from it.
class HostileFiles : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    std::string key_path = dir.filePath("vault.key").toStdString();
    std::string file_path = dir.filePath("vault.json").toStdString();
    const std::string key = Fernet::generate_key();
    const Fernet cipher{key};

    // Counts everything in the folder, so that a temporary or backup file left by an opening shows
    // even when the planted files are untouched.
    std::size_t files_in_folder() const {
        return static_cast<std::size_t>(
            std::distance(std::filesystem::directory_iterator(dir.path().toStdString()),
                          std::filesystem::directory_iterator{}));
    }

    // Scripts the opening of the planted files: the password-file steps only when the key
    // is usable.
    void script(ScriptedDialogs& dialogs, bool key_usable) const {
        dialogs.answer_question("Select Key File", true)
            .choose_open_file("Select Key File", key_path);
        if (key_usable) {
            dialogs.answer_question("Select Password File", true)
                .choose_open_file("Select Password File", file_path);
        }
    }

    // Plants both files, opens them once through PasswordManager and once through
    // run_vault_window, and then compares the files with their state before. Because both openings
    // use the same planted files, a change made by the first would also show at the end.
    void check(const Hostile& c) {
        SCOPED_TRACE(c.name);
        plant(key_path, c.key);
        plant(file_path, c.file);
        // Taken after planting, so the recorded time is the one dated back a year.
        const FileState key_before = state_of(key_path);
        const FileState file_before = state_of(file_path);
        // Whether the key can be used is worked out from its content, not stated in the row. It
        // decides how many dialogs are scripted and which file the error must name.
        bool key_usable = true;
        try {
            const Fernet usable(c.key);
        } catch (const InvalidKey&) {
            key_usable = false;
        }
        // The size rule is applied apart from the content: a key file over the limit is refused
        // before the password file is asked for.
        if (c.key.size() > PasswordManager::key_file_limit) {
            key_usable = false;
        }
        // With a usable key any problem lies in the password file, so the error must give that
        // path; otherwise it must give the key file's.
        const std::string& named = key_usable ? file_path : key_path;

        {
            // The block ends the first opening: its store and dialogs are gone before the second
            // one starts with a fresh script.
            ScriptedDialogs dialogs;
            script(dialogs, key_usable);
            try {
                // The constructor itself runs the opening, so a file that breaks the rules shows
                // as an exception here and no store exists afterwards.
                PasswordManager store(dialogs);
                EXPECT_TRUE(c.problem.empty()) << "the vault opened";
                EXPECT_EQ(entries_of(store.passwords), c.entries);
            } catch (const VaultOpenError& e) {
                const std::string message = e.what();
                // Also catches the opposite mistake, a file that keeps the rules but is refused;
                // the message then tells why.
                EXPECT_FALSE(c.problem.empty()) << message;
                EXPECT_NE(message.find(named), std::string::npos) << message;
                EXPECT_NE(message.find(c.problem), std::string::npos)
                    << "wanted \"" << c.problem << "\" in: " << message;
            }
        }
        {
            QWidget master;
            ScriptedDialogs dialogs;
            script(dialogs, key_usable);
            // The box has to be announced before the run, since it comes up while run_vault_window
            // is at work.
            if (!c.problem.empty()) {
                dialogs.expect_critical("Cannot Open Vault");
            }
            // Arranged beforehand because a vault that loads keeps the run going until its window
            // closes; only then does the status come back.
            close_when_running(master);
            EXPECT_EQ(run_vault_window(master, dialogs), c.problem.empty() ? 0 : 1);
            // The check for an empty list matters because back() on it would be undefined. If no
            // box was shown, this block adds no second failure of its own.
            if (!c.problem.empty() && !dialogs.shown().empty()) {
                const ShownDialog& box = dialogs.shown().back();
                EXPECT_EQ(box.kind, DialogKind::critical);
                EXPECT_NE(box.text.find(named), std::string::npos) << box.text;
            }
        }
        EXPECT_TRUE(state_of(key_path) == key_before) << "the key file changed";
        EXPECT_TRUE(state_of(file_path) == file_before) << "the password file changed";
        // The key file and the password file, and nothing else.
        EXPECT_EQ(files_in_folder(), 2u);
    }
};

TEST_F(HostileFiles, KeyFiles) {
    // Every row gets the same good password file, so the outcome depends on the key file alone.
    const std::string file = object_of({{"mail", cipher.encrypt("m41l")}});
    const Entries mail{{"mail", "m41l"}};
    const std::string not_a_key = "does not hold a valid key";
    std::string standard_base64 = key;
    std::replace(standard_base64.begin(), standard_base64.end(), '-', '+');
    std::replace(standard_base64.begin(), standard_base64.end(), '_', '/');
    // A generated key may happen to hold neither character, and the replacements then change
    // nothing. Overwriting its first two characters makes sure the row really has some from the
    // standard alphabet.
    if (standard_base64 == key) {
        standard_base64 = "+/" + key.substr(2);  // no '-' or '_' in this key: make some
    }
    std::string with_nuls = key;
    // One NUL goes inside the key and one after it, so a reader that stopped at the first would be
    // left with ten characters.
    with_nuls.insert(10, 1, '\0');
    with_nuls += '\0';
    // A Fernet key is 32 bytes, so 31 and 33 miss it by one on either side. The junk row must fail
    // although a line end after the key is allowed: the letters of the word belong to the Base64
    // alphabet and so are not skipped. The large file has 52,428,800 bytes against a limit of
    // 4096.
    const std::vector<Hostile> cases = {
        {"empty key file", "", file, not_a_key, {}},
        {"truncated key", key.substr(0, 30), file, not_a_key, {}},
        {"key of 31 bytes", base64url(counting_bytes(31)), file, not_a_key, {}},
        {"key of 33 bytes", base64url(counting_bytes(33)), file, not_a_key, {}},
        {"key with junk after it", key + " junk", file, not_a_key, {}},
        {"key in standard Base64", standard_base64, file, not_a_key, {}},
        {"two keys", key + "\n" + key, file, not_a_key, {}},
        {"password file chosen as key file", file, file, not_a_key, {}},
        {"50 MB key file", std::string(50 << 20, 'A'), file, "larger than 4096 bytes", {}},
        // Keep the rules: bytes outside the Base64 alphabet are skipped.
        {"key with a byte order mark and CR LF", "\xEF\xBB\xBF" + key + "\r\n", file, "", mail},
        {"key with NUL bytes", with_nuls, file, "", mail},
    };
    for (const Hostile& c : cases) {
        check(c);
    }
}

TEST_F(HostileFiles, PasswordFiles) {
    const std::string a = cipher.encrypt("first \u00e9");
    const std::string b = cipher.encrypt("second");
    const std::string c3 = cipher.encrypt("third");
    // The sound file that the truncated, trailing-text and byte-order-mark rows are made from.
    const std::string good = object_of({{"a", a}, {"b", b}});
    const std::string bad_b = "the password for \"b\" cannot be decrypted";
    const std::string not_valid = "is not a valid password file";

    std::string png = "\x89PNG\r\n\x1a\n";
    // At 52,428,800 bytes it stays under the password file limit of 67,108,864, so it must be
    // refused for its content and not for its size.
    png.resize(50 << 20);
    std::mt19937 random(7);
    // Starts at 8 to keep the PNG signature in front. The generator's seed is fixed, so the image
    // has the same bytes in each run.
    for (std::size_t i = 8; i < png.size(); ++i) {
        png[i] = static_cast<char>(random());
    }
    std::string token_with_plus;  // a token that has a '-' or '_' to turn into '+' or '/'
    // Each encryption draws a new IV, so the tokens differ and one with such a character soon
    // turns up. The limit keeps the loop finite if none does.
    for (int i = 0; token_with_plus.empty() && i < 1000; ++i) {
        const std::string t = cipher.encrypt("x");
        if (t.find_first_of("-_") != std::string::npos) {
            token_with_plus = t;
            std::replace(token_with_plus.begin(), token_with_plus.end(), '-', '+');
            std::replace(token_with_plus.begin(), token_with_plus.end(), '_', '/');
        }
    }
    std::string escaped_token = a;  // its first two characters as \u escapes
    // The version byte 0x80 followed by a zero byte encodes as gA, and these escapes spell the
    // same two characters, so the decoded token is unchanged.
    escaped_token.replace(0, 2, "\\u0067\\u0041");
    const std::array<std::uint8_t, 16> iv{1, 2, 3};

    // Flipping the version byte has an error of its own, while damage to the other parts reads as
    // a password that cannot be decrypted. The oversized object has 2 + 67,108,864 bytes, two
    // beyond the limit, and would otherwise be valid JSON. In the row of duplicates, a keeps its
    // first place but takes the third token. The last row has time stamps of 0 and 2 to the power
    // of 62, so a token's age must not matter.
    const std::vector<Hostile> cases = {
        {"empty file", key, "", "is empty", {}},
        {"blank file", key, " \r\n\t", "is empty", {}},
        {"truncated file", key, good.substr(0, good.size() - 30), "not valid JSON", {}},
        {"flipped bit in the version",
         key,
         object_of({{"a", a}, {"b", flip_bit(b, 0)}}),
         "unknown version",
         {}},
        {"flipped bit in the time stamp",
         key,
         object_of({{"a", a}, {"b", flip_bit(b, 5)}}),
         bad_b,
         {}},
        {"flipped bit in the IV", key, object_of({{"a", a}, {"b", flip_bit(b, 12)}}), bad_b, {}},
        {"flipped bit in the ciphertext",
         key,
         object_of({{"a", a}, {"b", flip_bit(b, 30)}}),
         bad_b,
         {}},
        {"flipped bit in the HMAC", key, object_of({{"a", a}, {"b", flip_bit(b, -1)}}), bad_b, {}},
        {"wrong key",
         key,
         object_of({{"a", Fernet(Fernet::generate_key()).encrypt("x")}}),
         "the password for \"a\" cannot be decrypted",
         {}},
        {"token in standard Base64",
         key,
         object_of({{"a", token_with_plus}}),
         "not URL-safe Base64",
         {}},
        {"token with an escaped line break",
         key,
         object_of({{"a", a.substr(0, 20) + "\\n" + a.substr(20)}}),
         "not URL-safe Base64",
         {}},
        {"password that is not UTF-8",
         key,
         object_of({{"a", cipher.encrypt("\xff\xfe")}}),
         "not UTF-8 text",
         {}},
        {"array at the top level", key, "[\"" + a + "\"]", "top level is not a JSON object", {}},
        {"number at the top level", key, "42", "top level is not a JSON object", {}},
        {"number as a value", key, "{\"a\": 42}", "\"a\" is not a string", {}},
        {"null as a value", key, "{\"a\": null}", "\"a\" is not a string", {}},
        {"object as a value", key, "{\"a\": {\"t\": \"" + a + "\"}}", "\"a\" is not a string", {}},
        {"array as a value", key, "{\"a\": [\"" + a + "\"]}", "\"a\" is not a string", {}},
        {"100,000 brackets at the top level",
         key,
         std::string(100000, '['),
         "top level is not a JSON object",
         {}},
        {"100,000 brackets as a value",
         key,
         "{\"a\": " + std::string(100000, '[') + "}",
         "\"a\" is not a string",
         {}},
        {"invalid UTF-8 in a site", key, object_of({{"caf\xe9", a}}), "not valid UTF-8", {}},
        {"lone surrogate escape in a site",
         key,
         object_of({{"\\ud83d", a}}),
         "lone UTF-16 surrogate",
         {}},
        {"NUL byte after the object", key, good + std::string("\0", 1), "not valid JSON", {}},
        {"NUL byte in a site",
         key,
         object_of({{std::string("a\0b", 3), a}}),
         "control character",
         {}},
        {"text after the object", key, good + " {}", "unexpected text after the object", {}},
        {"comment", key, "{ // mine\n\"a\": \"" + a + "\"}", "not valid JSON", {}},
        {"single quotes", key, "{'a': '" + a + "'}", "not valid JSON", {}},
        {"key file chosen as password file", key, key, "is not a valid password file", {}},
        {"50 MB image chosen as password file", key, png, "not valid JSON", {}},
        {"an object beyond the size limit",
         key,
         "{}" + std::string(64 << 20, ' '),
         "larger than 67108864 bytes",
         {}},
        // Keep the rules.
        {"duplicate members", key, object_of({{"a", a}, {"b", b}, {"a", c3}}), "",
         Entries{{"a", "third"}, {"b", "second"}}},
        {"byte order mark", key, "\xEF\xBB\xBF" + good, "",
         Entries{{"a", "first \u00e9"}, {"b", "second"}}},
        {"escaped NUL in a site", key, object_of({{"a\\u0000b", b}}), "",
         Entries{{std::string("a\0b", 3), "second"}}},
        {"escapes in a token", key, object_of({{"\\/a", escaped_token}}), "",
         Entries{{"/a", "first \u00e9"}}},
        {"CR LF and tabs", key, "\t{\r\n\t\"a\"\t:\t\"" + a + "\"\r\n}\r\n", "",
         Entries{{"a", "first \u00e9"}}},
        {"tokens of any age", key,
         object_of({{"old", cipher.encrypt_at("1970", 0, iv)},
                    {"future", cipher.encrypt_at("far", std::uint64_t{1} << 62, iv)}}),
         "", Entries{{"old", "1970"}, {"future", "far"}}},
    };
    // An empty token would turn the row for standard Base64 into a different case, so the test
    // stops here if the search found none.
    ASSERT_FALSE(token_with_plus.empty());
    // The rows share one folder; each check plants both files anew, so no row depends on the one
    // before.
    for (const Hostile& c : cases) {
        check(c);
    }
}

// A folder must be refused with the reading error and its path, in either role, and must still be
// there afterwards.
TEST_F(HostileFiles, AFolderChosenAsAFile) {
    const std::string folder = dir.filePath("folder.key").toStdString();
    std::filesystem::create_directory(folder);
    plant(key_path, key);
    for (const bool as_key : {true, false}) {
        SCOPED_TRACE(as_key ? "as key file" : "as password file");
        ScriptedDialogs dialogs;
        dialogs.answer_question("Select Key File", true)
            .choose_open_file("Select Key File", as_key ? folder : key_path);
        // When the folder stands in for the key file the opening ends there, so the password file
        // steps are scripted only for the other role.
        if (!as_key) {
            dialogs.answer_question("Select Password File", true)
                .choose_open_file("Select Password File", folder);
        }
        try {
            PasswordManager store(dialogs);
            ADD_FAILURE() << "the vault opened";
        } catch (const VaultOpenError& e) {
            EXPECT_NE(std::string(e.what()).find("Cannot read " + folder), std::string::npos)
                << e.what();
        }
        EXPECT_TRUE(std::filesystem::is_directory(folder));
        // In both rounds the sound key file must keep its content, whether or not it was the file
        // chosen.
        EXPECT_EQ(file_bytes(key_path), key);
    }
}

// A FIFO, a socket or a device chosen as the key file or the password file is refused by its
// kind at once; opening it could otherwise wait forever before any window. Each opening runs
// in a child that an alarm ends, so a wait fails the test instead of hanging it.
#ifndef _WIN32
// Pipes and devices (POSIX's special files).
TEST_F(HostileFiles, SpecialFilesChosenAsFiles) {
    plant(key_path, key);
    const std::string fifo = dir.filePath("fifo.json").toStdString();
    // An assertion, since without the FIFO the rows below would meet a missing file and fail for
    // another reason.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO for reading can wait for a writer that never comes, and /dev/zero can be
    // opened but never reaches an end. The kind is the wording expected in the error.
    const struct {
        std::string path;
        std::string kind;
    } specials[] = {{fifo, "a FIFO (named pipe)"}, {"/dev/zero", "a character device"}};
    for (const auto& special : specials) {
        for (const bool as_key : {true, false}) {
            SCOPED_TRACE(special.path + (as_key ? " as key file" : " as password file"));
            // The child returns its findings as text, and an empty text means that nothing went
            // wrong.
            const std::string result = run_in_child([&] {
                ::alarm(10);
                // Expectations that fail in a child process would not reach the parent's test
                // result, so they are gathered here as text.
                ChildFindings findings;
                // Complaints from the scripted dialogs go into the same findings, for the same
                // reason.
                ScriptedDialogs dialogs(
                    [&findings](const std::string& message) { findings.expect(false, message); });
                dialogs.answer_question("Select Key File", true)
                    .choose_open_file("Select Key File", as_key ? special.path : key_path);
                if (!as_key) {
                    dialogs.answer_question("Select Password File", true)
                        .choose_open_file("Select Password File", special.path);
                }
                try {
                    PasswordManager store(dialogs);
                    findings.expect(false, "the vault opened");
                } catch (const VaultOpenError& e) {
                    // Compares the whole message, not a fragment: the path, the kind and the
                    // reason must all be exact.
                    findings.expect(std::string(e.what()) == "Cannot read " + special.path +
                                                                 ": it is " + special.kind +
                                                                 ", not a regular file",
                                    e.what());
                }
                return findings.text;
            });
            EXPECT_EQ(result, "");
        }
    }
    struct stat st {};
    // lstat looks at the entry itself without following a link, so a FIFO replaced by a link to
    // another one would fail the next check.
    ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(file_bytes(key_path), key);
    // The key file and the FIFO; this test plants no password file.
    EXPECT_EQ(files_in_folder(), 2u);
}

#endif

}  // namespace
