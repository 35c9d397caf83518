// Construction of the store: the dialogs that pick or create the key file and the password
// file, and the loading of the entries.
#include <QFileInfo>
#include <QString>

#include "common/files/atomic_write.h"
#include "common/files/read_file.h"
#include "vault/store/file_exists.h"
#include "vault/store/password_manager.h"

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

void write_new_file(const std::string& path, std::string_view bytes) {
    try {
        write_file_atomically(path, bytes);
    } catch (const WriteError& e) {
        throw VaultOpenError(e.what());
    }
}

}  // namespace

PasswordManager::PasswordManager(Dialogs& dialogs) : dialogs_(dialogs) {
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
                throw VaultOpenError("The key file " + path +
                                     " does not hold a valid key: " + e.what());
            }
            key_file_path_ = path;
            return;
        }
        dialogs_.warning("File Not Found", "No key file found. A new key file will be created.");
    }
    create_key_file();
}

void PasswordManager::create_key_file() {
    const std::string path = dialogs_.save_file("Create New Key File", key_files, ".key");
    if (path.empty()) {
        return;
    }
    const std::string new_key = Fernet::generate_key();
    // Written before it is used, so no password is ever encrypted under a key that is lost.
    write_new_file(path, new_key);
    set_key(new_key);
    key_file_path_ = path;
}

void PasswordManager::prompt_for_password_file() {
    if (dialogs_.question("Select Password File",
                          "Do you want to find an existing password file?")) {
        password_file_path = dialogs_.open_file("Select Password File", json_files);
        if (file_exists(*password_file_path)) {
            load_passwords();
            return;
        }
        dialogs_.warning("File Not Found", "No password file found. A new file will be created.");
    }
    create_password_file();
}

void PasswordManager::create_password_file() {
    password_file_path = dialogs_.save_file("Create New Password File", json_files, ".json");
    // "{}" over the key file would destroy the only copy of the key while the vault goes on
    // encrypting under it: every password saved afterwards would be lost.
    while (same_file(*password_file_path, key_file_path_)) {
        dialogs_.warning("File In Use",
                         "This is the key file. Choose another file for the passwords.");
        password_file_path = dialogs_.save_file("Create New Password File", json_files, ".json");
    }
    if (!password_file_path->empty() && cipher) {
        write_new_file(*password_file_path, "{}");
    }
}
