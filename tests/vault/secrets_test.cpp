// Secrets stay secret: the vault's operations end to end (opening sequence, saves, loads,
// deletes, a failed write, a damaged file, the window's run) in a child process whose standard
// output and error are files, with its home and temporary folders inside the test's folder.
// Afterwards no password and no form of the key appears in anything written, except the key
// in the key file; both files are private. The generator's drawing and rating print nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QWidget>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <random>

#include "common/files/atomic_write.h"
#include "generator/core/draw_password.h"
#include "generator/core/password_strength.h"
#include "tests/support/close_when_running.h"
#include "tests/support/forked_child.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/vault_files.h"
#include "vault/format/base64url.h"
#include "vault/format/fernet.h"
#include "vault/format/password_file.h"
#include "vault/store/password_manager.h"
#include "vault/ui/vault_program.h"

namespace {

namespace fs = std::filesystem;

// Points standard output and error at files and the home and temporary folders into `root`,
// so that everything the child writes lands where the test looks.
void confine_output(const fs::path& root) {
    // The folders must exist before the variables below name them, and `root` itself must exist
    // for the two files opened further down.
    for (const char* name : {"home", "tmp", "runtime"}) {
        fs::create_directories(root / name);
    }
    ::setenv("HOME", (root / "home").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root / "home/.config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (root / "home/.cache").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root / "home/.local/share").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (root / "runtime").c_str(), 1);
    ::chmod((root / "runtime").c_str(), 0700);
    ::setenv("TMPDIR", (root / "tmp").c_str(), 1);
    // Both files are created even if nothing is ever printed, so a quiet run leaves two empty
    // files to read rather than missing ones.
    const int out = ::open((root / "stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open((root / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
    ::close(out);
    ::close(err);
}

// Pushes out whatever the streams still hold; the child ends with _exit.
void flush_output() {
    // C++ streams and C stdio keep separate buffers, and fflush(nullptr) covers every open C
    // output stream. Text left in a buffer would never reach the files, and the checks would pass
    // without having seen it.
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
}

// The handler keeps a reference, so `findings` must outlive the dialogs it is given to. Each
// message counts as a failed expectation.
ScriptedDialogs::FailureHandler into(ChildFindings& findings) {
    return [&findings](const std::string& message) { findings.expect(false, message); };
}

std::string random_text(std::mt19937& random, std::size_t size) {
    static constexpr char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
        // sizeof counts the terminating zero byte: 58 for 57 characters. Without the - 1 a zero
        // byte could end up in a password.
        text += alphabet[random() % (sizeof alphabet - 1)];
    }
    return text;
}

// `digits` must hold sixteen characters, and its case decides the case of the result: the byte
// 0x2f becomes "2f" or "2F".
std::string hex(const std::vector<std::uint8_t>& bytes, const char* digits) {
    std::string text;
    for (const std::uint8_t b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

// An ASCII character in UTF-16LE is its own byte followed by a zero byte, so "Pw" becomes 50 00 77
// 00.
std::string utf16le(const std::string& ascii) {
    std::string text;
    for (const char c : ascii) {
        text += c;
        text += '\0';
    }
    return text;
}

// Every form of the key and the passwords that could turn up in a file.
struct Secrets {
    std::vector<std::pair<std::string, std::string>> key_forms;  // name, bytes
    std::vector<std::string> passwords;

    // The key must be valid base64url text of 44 characters, since the decoding result is used
    // without a check; the caller asserts the length first.
    Secrets(const std::string& key, std::vector<std::string> plain) : passwords(std::move(plain)) {
        // 44 characters can decode to at most 44 / 4 * 3 = 33 bytes. The buffer has room for that
        // and is then cut to the size really decoded, 32 for a Fernet key.
        std::vector<std::uint8_t> raw(33);
        raw.resize(*base64url_decode_strict(key, raw));
        // A Fernet key is two keys in a row: the first 16 bytes sign and the last 16 encrypt.
        // Either half alone would already be a leak.
        const std::vector<std::uint8_t> signing(raw.begin(), raw.begin() + 16);
        const std::vector<std::uint8_t> encryption(raw.begin() + 16, raw.end());
        std::string standard = key;
        std::replace(standard.begin(), standard.end(), '-', '+');
        std::replace(standard.begin(), standard.end(), '_', '/');
        // 32 bytes make 43 Base64 characters and one '=', which is left out so that unpadded text
        // is found too. The 16-byte half fills 21 characters (126 bits); the 22nd holds only its
        // last two bits and would change with whatever bytes followed, so it is left out as well.
        key_forms = {
            {"key text", key.substr(0, 43)},
            {"key in standard Base64", standard.substr(0, 43)},
            {"key text in UTF-16", utf16le(key.substr(0, 43))},
            {"raw key", std::string(raw.begin(), raw.end())},
            {"signing key", std::string(signing.begin(), signing.end())},
            {"encryption key", std::string(encryption.begin(), encryption.end())},
            {"key in hex", hex(raw, "0123456789abcdef")},
            {"key in upper-case hex", hex(raw, "0123456789ABCDEF")},
            {"encryption key in Base64", base64url_encode(encryption).substr(0, 21)},
        };
    }

    // What of the secrets `bytes` holds.
    std::vector<std::string> found_in(const std::string& bytes, bool key_allowed) const {
        std::vector<std::string> found;
        for (const auto& [name, form] : key_forms) {
            // Only the key's forms are excused in the key file; passwords are searched for there
            // too.
            if (!key_allowed && bytes.find(form) != std::string::npos) {
                found.push_back(name);
            }
        }
        for (const std::string& password : passwords) {
            if (bytes.find(password) != std::string::npos ||
                bytes.find(utf16le(password)) != std::string::npos) {
                found.push_back("password " + password);
            }
        }
        return found;
    }
};

TEST(Secrets, TheVaultWritesNoPasswordAndNoKeyAnywhereElse) {
    QTemporaryDir dir;
    const fs::path root = dir.path().toStdString();
    const fs::path vault = root / "vault";
    fs::create_directory(vault);
    const std::string key_path = (vault / "vault.key").string();
    const std::string file_path = (vault / "vault.json").string();
    const std::string damaged_path = (vault / "damaged.json").string();

    // The passwords are new in every run and long enough that a match in a file cannot sensibly be
    // put down to chance.
    std::mt19937 random(std::random_device{}());
    std::vector<std::string> passwords;
    for (int i = 0; i < 6; ++i) {
        passwords.push_back("Pw" + random_text(random, 18));
    }
    passwords.push_back("P\u00e4ssw\u00f6rd" + random_text(random, 12));
    // These references are taken after the last push_back, because a growing vector may move its
    // elements and leave them dangling.
    const std::string& refused = passwords[5];  // written nowhere: the disk is full
    const std::string& replaced = passwords[6];

    const std::string result = run_in_child([&]() -> std::string {
        // This comes before any vault or Qt code, so that nothing is printed or looked up in the
        // real home first.
        confine_output(root);
        ChildFindings findings;
        {
            ScriptedDialogs dialogs(into(findings));
            script_new_files(dialogs, key_path, file_path);
            PasswordManager store(dialogs);
            // Sites 0 to 4 are saved, then site 0 gets another password and site 1 goes. Sites 0,
            // 2, 3 and 4 remain, the four entries the next opening expects.
            for (int i = 0; i < 5; ++i) {
                findings.expect(store.save_password("site " + std::to_string(i), passwords[i]),
                                "a save failed");
            }
            findings.expect(store.save_password("site 0", replaced), "the replacement failed");
            findings.expect(store.delete_password("site 1"), "the deletion failed");

            // A failed write: the file may grow by nothing.
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{};
            ::getrlimit(RLIMIT_FSIZE, &limit);
            // With SIGXFSZ ignored, a write beyond the limit fails with an error instead of
            // killing the process. Only the soft limit is lowered, so it can be raised again
            // without privileges, and it must be, since it would also stop the damaged copy from
            // being written below.
            const rlimit old = limit;
            limit.rlim_cur = 1;
            ::setrlimit(RLIMIT_FSIZE, &limit);
            dialogs.expect_warning("Save Failed");
            findings.expect(!store.save_password("site 5", refused), "the failing save worked");
            ::setrlimit(RLIMIT_FSIZE, &old);
        }
        {
            // A second store reads everything back from disk, so this checks what was written and
            // not what the first one held in memory. Four entries also show that the refused "site
            // 5" was not kept.
            ScriptedDialogs dialogs(into(findings));
            script_existing_files(dialogs, key_path, file_path);
            PasswordManager store(dialogs);
            findings.expect(store.passwords.size() == 4u, "the vault did not load");
            // The view is compared while `store` is still alive and unchanged, and the optional is
            // tested before it is read.
            const std::optional<std::string_view> loaded = store.passwords.find("site 0");
            findings.expect(loaded && *loaded == replaced, "the loaded password is wrong");
        }

        // A damaged file, through the store and through the window's run.
        std::string damaged = file_bytes(file_path);
        // One flipped bit in the middle leaves the size as it was. The change goes to a copy,
        // because the last run below needs the good file.
        damaged[damaged.size() / 2] ^= 0x01;
        write_file_atomically(damaged_path, damaged);
        {
            ScriptedDialogs dialogs(into(findings));
            script_existing_files(dialogs, key_path, damaged_path);
            try {
                PasswordManager store(dialogs);
                findings.expect(false, "the damaged file opened");
            } catch (const VaultOpenError&) {
            }
        }
        // QApplication keeps references to `argc` and `argv`, so they are declared before it and
        // outlive it. The platform is set before its constructor, which picks the platform plugin,
        // and no display is needed.
        int argc = 1;
        char name[] = "secrets_test";
        char* argv[] = {name, nullptr};
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        QApplication application(argc, argv);
        {
            QWidget master;
            ScriptedDialogs dialogs(into(findings));
            script_existing_files(dialogs, key_path, damaged_path)
                .expect_critical("Cannot Open Vault");
            findings.expect(run_vault_window(master, dialogs) == 1, "the window's run opened");
        }
        {
            QWidget master;
            ScriptedDialogs dialogs(into(findings));
            script_existing_files(dialogs, key_path, file_path);
            // The closing is arranged before the run starts, as the next call returns only when
            // the run is over.
            close_when_running(master);
            findings.expect(run_vault_window(master, dialogs) == 0, "the window's run failed");
        }
        flush_output();
        return findings.text;
    });
    ASSERT_EQ(result, "");

    // The key was made in the child process, so this process learns it only from the file.
    const std::string key = file_bytes(key_path);
    ASSERT_EQ(key.size(), 44u);
    const Secrets secrets(key, passwords);
    std::size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) {
            continue;
        }
        ++files;
        const std::string path = entry.path().string();
        const std::string bytes = read_whole_file(path, std::size_t{1} << 26);
        // Comparing the paths as text works because both are built from the same `root`.
        for (const std::string& found : secrets.found_in(bytes, path == key_path)) {
            ADD_FAILURE() << path << " holds the " << found;
        }
        if (path == key_path) {
            EXPECT_EQ(bytes, key) << "the key file holds more than the key";
        }
    }
    // A minimum and not an exact count, since Qt may leave files of its own. It keeps the scan
    // from passing because it found nothing to read.
    EXPECT_GE(files, 5u) << "key, password file, damaged copy, standard output and error";
    EXPECT_EQ(file_mode(key_path), 0600u);
    EXPECT_EQ(file_mode(file_path), 0600u);
    EXPECT_FALSE(file_bytes(file_path).empty());
    std::cout << "standard output of the vault's run:\n"
              << file_bytes((root / "stdout.txt").string()) << "standard error:\n"
              << file_bytes((root / "stderr.txt").string()) << "\n";
}

TEST(Secrets, TheGeneratorsDrawingAndRatingPrintNothing) {
    QTemporaryDir dir;
    const fs::path root = dir.path().toStdString();
    const std::string result = run_in_child([&]() -> std::string {
        confine_output(root);
        ChildFindings findings;
        for (int length : {0, 1, 8, 12, 64, 4096}) {
            // The three low bits of `flags` run through all eight combinations of the options; 5,
            // for example, turns on the first and third. With six lengths that makes 48 passwords,
            // including empty ones and ones drawn with every option off.
            for (int flags = 0; flags < 8; ++flags) {
                const std::string password = draw_password(length, flags & 1, flags & 2, flags & 4);
                findings.expect(password.size() == static_cast<std::size_t>(length),
                                "a password of the wrong length");
                const PasswordStrength strength = check_password_strength(password);
                findings.expect(!strength.word().empty(), "no rating");
            }
        }
        flush_output();
        return findings.text;
    });
    ASSERT_EQ(result, "");
    EXPECT_EQ(file_bytes((root / "stdout.txt").string()), "");
    EXPECT_EQ(file_bytes((root / "stderr.txt").string()), "");
}

}  // namespace
