// Construction of the store: the dialogs that pick or create the key file and the password
// file, and the loading of the entries.
#include <QFile>
#include <QFileInfo>
#include <QString>

#include "common/files/atomic_write.h"
#include "common/files/atomic_write_leftovers.h"
#include "common/files/file_lock.h"
#include "common/files/read_file.h"
#include "vault/store/content_digest.h"
#include "vault/store/file_exists.h"
#include "vault/store/password_manager.h"
#include "vault/wipe/wipe.h"

namespace {

const FileFilter key_files{"Key Files", "*.key"};
const FileFilter json_files{"JSON Files", "*.json"};

// Whether two UTF-8 paths name the same file (the second may not exist yet).
bool same_file(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty()) {
        return false;
    }
    const QFileInfo first(QString::fromStdString(a));
    const QFileInfo second(QString::fromStdString(b));
    if (first.exists() && second.exists()) {
        return first.canonicalFilePath() == second.canonicalFilePath();
    }
    return first.absoluteFilePath() == second.absoluteFilePath();
}

// Whether anything is at the path: a file, a folder, or a link, even one that leads nowhere.
bool anything_at(const std::string& path) {
    const QFileInfo info(QString::fromStdString(path));
    return info.exists() || info.isSymLink();
}

// A new file never takes the place of one that is there: it may be the only copy of a key, or
// a password file full of entries.
std::string exists_text(const std::string& path, const std::string& what) {
    return "The file " + path + " already exists and is kept as it is. Choose a new name for the " +
           what + ".";
}

void write_new_file(const std::string& path, std::string_view bytes) {
    try {
        write_file_atomically(path, bytes);
    } catch (const WriteError& e) {
        throw VaultOpenError(e.what());
    }
}

}  // namespace

PasswordManager::PasswordManager(Dialogs& dialogs, std::size_t file_limit)
    : dialogs_(dialogs), file_limit_(file_limit) {
    load_key();
    prompt_for_password_file();
    if (!cipher) {
        // Without a key no entry can be encrypted or decrypted: the chosen password file, if
        // any, is left alone and the vault works in memory only.
        password_file_path.reset();
        dialogs_.warning("No Key File",
                         "No key file was chosen, so nothing will be written to disk. Passwords "
                         "saved now are kept in memory only and are lost when Brindlock closes.");
    }
}

void PasswordManager::load_key() {
    if (dialogs_.question("Select Key File", "Do you want to find an existing key file?")) {
        const std::string path = dialogs_.open_file("Select Key File", key_files);
        if (file_exists(path)) {
            std::string bytes;
            try {
                bytes = read_whole_file(path, key_file_limit);
            } catch (const ReadError& e) {
                throw VaultOpenError(e.what());
            }
            try {
                set_key(bytes);
            } catch (const InvalidKey& e) {
                wipe(bytes);
                throw VaultOpenError("The key file " + path +
                                     " does not hold a valid key: " + e.what());
            }
            wipe(bytes);
            key_file_path_ = path;
            return;
        }
        dialogs_.warning("File Not Found", "No key file found. A new key file will be created.");
    }
    create_key_file();
}

void PasswordManager::create_key_file() {
    const std::string title = "Create New Key File";
    std::string path = dialogs_.save_file(title, key_files, ".key");
    while (!path.empty() && anything_at(path)) {
        dialogs_.warning("File Exists", exists_text(path, "key file"));
        path = dialogs_.save_file(title, key_files, ".key");
    }
    if (path.empty()) {
        return;
    }
    std::string new_key = Fernet::generate_key();
    // Written before it is used, so no password is ever encrypted under a key that is lost.
    try {
        write_new_file(path, new_key);
        set_key(new_key);
    } catch (...) {
        wipe(new_key);
        throw;
    }
    wipe(new_key);
    key_file_path_ = path;
}

void PasswordManager::prompt_for_password_file() {
    if (dialogs_.question("Select Password File",
                          "Do you want to find an existing password file?")) {
        password_file_path = dialogs_.open_file("Select Password File", json_files);
        if (file_exists(*password_file_path)) {
            open_existing_password_file();
            return;
        }
        dialogs_.warning("File Not Found", "No password file found. A new file will be created.");
    }
    create_password_file();
}

void PasswordManager::create_password_file() {
    const std::string title = "Create New Password File";
    password_file_path = dialogs_.save_file(title, json_files, ".json");
    for (;;) {
        // "{}" over the key file would destroy the only copy of the key while the vault goes
        // on encrypting under it: every password saved afterwards would be lost.
        if (same_file(*password_file_path, key_file_path_)) {
            dialogs_.warning("File In Use",
                             "This is the key file. Choose another file for the passwords.");
        } else if (!password_file_path->empty() && anything_at(*password_file_path)) {
            dialogs_.warning("File Exists", exists_text(*password_file_path, "password file"));
        } else {
            break;
        }
        password_file_path = dialogs_.save_file(title, json_files, ".json");
    }
    if (!cipher) {
        // No key: the constructor says that nothing is written.
        return;
    }
    if (password_file_path->empty()) {
        dialogs_.warning("No Password File",
                         "No password file was chosen, so nothing will be written to disk. "
                         "Passwords saved now are kept in memory only and are lost when "
                         "Brindlock closes.");
        return;
    }
    write_new_file(*password_file_path, "{}");
    seen({std::nullopt, content_digest("{}"), 2}, file_stamp(*password_file_path));
}

void PasswordManager::open_existing_password_file() {
    if (!cipher) {
        return;
    }
    try {
        // Held while leftovers go, so that no other window is in the middle of a save whose
        // temporary file would look like one.
        const FileLock lock(*password_file_path);
        remove_leftover_temporary_files();
        load_passwords();
    } catch (const LockError& e) {
        // A path the lock refuses by the reader's rules (a link not followed, a FIFO) is told as
        // the reader tells it, for the file the user chose to read; the reader refuses it
        // before opening anything, too.
        (void)read_file(false);
        throw VaultOpenError(e.what());
    }
}

void PasswordManager::remove_leftover_temporary_files() {
    // Only the writer's own temporary names, as plain files of the vault's owner, are listed;
    // what a killed save left may be cut anywhere, so its content proves nothing either way.
    for (const std::string& leftover : atomic_write_leftovers(*password_file_path)) {
        // One that cannot be removed now is tried again at the next start.
        QFile::remove(QString::fromStdString(leftover));
    }
}
