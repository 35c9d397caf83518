#include "vault/store/password_manager.h"

#include <optional>
#include <utility>
#include <vector>

#include "common/files/atomic_write.h"
#include "common/files/file_lock.h"
#include "common/files/read_file.h"
#include "common/text/utf8.h"
#include "vault/format/password_file.h"
#include "vault/store/file_exists.h"

void PasswordManager::set_key(std::string_view key_bytes) {
    Fernet made(key_bytes);
    cipher.emplace(std::move(made));
    key.emplace(key_bytes);
}

bool PasswordManager::writes_file() const {
    return cipher && password_file_path && !password_file_path->empty();
}

std::string PasswordManager::read_password_file() const {
    try {
        return read_whole_file(*password_file_path, password_file_limit);
    } catch (const ReadError& e) {
        throw VaultOpenError(e.what());
    }
}

SiteMap PasswordManager::entries_of(const std::string& bytes) const {
    const std::string& path = *password_file_path;
    TokenEntries tokens;
    try {
        tokens = parse_password_file(bytes);
    } catch (const PasswordFileError& e) {
        throw VaultOpenError("The password file " + path +
                             " is not a valid password file: " + e.what());
    }
    std::vector<SiteMap::Entry> plain;
    plain.reserve(tokens.size());
    for (const auto& [site, token] : tokens) {
        try {
            plain.emplace_back(site, decrypt(token));
        } catch (const InvalidToken& e) {
            throw VaultOpenError("The password file " + path +
                                 " does not open with the chosen key: the password for \"" + site +
                                 "\" cannot be decrypted (" + e.what() +
                                 "). The key file may belong to another password file, or the "
                                 "file is damaged.");
        }
    }
    return SiteMap(std::move(plain));
}

void PasswordManager::load_passwords() {
    if (!cipher || !password_file_path || !file_exists(*password_file_path)) {
        return;
    }
    std::string bytes = read_password_file();
    passwords = entries_of(bytes);
    file_bytes_ = std::move(bytes);
}

void PasswordManager::catch_up_with_file() {
    std::string bytes = read_password_file();
    // Every write encrypts every entry afresh, so a file rewritten by anyone differs.
    if (bytes == file_bytes_) {
        return;
    }
    passwords = entries_of(bytes);
    file_bytes_ = std::move(bytes);
}

bool PasswordManager::refresh(Before purpose) {
    if (!writes_file()) {
        return true;
    }
    try {
        // No lock: every writer replaces the file in one rename, so a read sees a whole file.
        catch_up_with_file();
        return true;
    } catch (const VaultOpenError& e) {
        if (purpose == Before::changing) {
            dialogs_.warning("Save Failed",
                             std::string(e.what()) + "\n\nThe change was not saved.");
        } else {
            dialogs_.warning("Read Failed", std::string(e.what()) + "\n\nNothing was changed.");
        }
        return false;
    }
}

void PasswordManager::save_to_file() {
    if (!writes_file()) {
        return;
    }
    // The whole text is built before the file is touched: a failure here leaves it as it was.
    TokenEntries tokens;
    tokens.reserve(passwords.size());
    for (const auto& [site, password] : passwords) {
        tokens.emplace_back(site, encrypt(password));
    }
    std::string text = format_password_file(tokens);
    write_file_atomically(*password_file_path, text);
    file_bytes_ = std::move(text);
}

std::string PasswordManager::encrypt(std::string_view password) const {
    if (!cipher) {
        throw std::logic_error("cannot encrypt: the vault has no key");
    }
    return cipher->encrypt(password);
}

std::string PasswordManager::decrypt(std::string_view token) const {
    if (!cipher) {
        throw std::logic_error("cannot decrypt: the vault has no key");
    }
    std::string plain = cipher->decrypt(token);
    for (std::size_t i = 0; i < plain.size();) {
        if (!decode_utf8(plain, i)) {
            throw InvalidToken("the decrypted password is not UTF-8 text");
        }
    }
    return plain;
}

template <typename Change>
bool PasswordManager::change_and_save(Change change) {
    if (!writes_file()) {
        return change();
    }
    std::optional<SiteMap> before;
    std::string reason;
    try {
        // Held until the new file is in place, and released before any box, so that no other
        // window ever waits on this one's user.
        const FileLock lock(*password_file_path);
        catch_up_with_file();
        before = passwords;
        if (!change()) {
            return false;
        }
        save_to_file();
        return true;
    } catch (const LockError& e) {
        reason = e.what();
    } catch (const VaultOpenError& e) {
        reason = e.what();
    } catch (const WriteError& e) {
        reason = e.what();
    } catch (const std::exception& e) {
        reason = "Cannot write " + *password_file_path + ": " + e.what();
    }
    if (before) {
        passwords = std::move(*before);
    }
    dialogs_.warning("Save Failed", reason + "\n\nThe change was not saved.");
    return false;
}

bool PasswordManager::save_password(const std::string& site, const std::string& password) {
    if (!is_safe_input(site) || !is_safe_input(password)) {
        dialogs_.warning("Input Error", "Site or password contains invalid characters.");
        return false;
    }
    return change_and_save([&] {
        passwords.set(site, password);
        return true;
    });
}

bool PasswordManager::delete_password(const std::string& site) {
    return change_and_save([&] { return passwords.erase(site); });
}
