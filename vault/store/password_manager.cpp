#include "vault/store/password_manager.h"

#include <utility>
#include <vector>

#include "common/files/atomic_write.h"
#include "common/files/read_file.h"
#include "common/text/utf8.h"
#include "vault/format/password_file.h"
#include "vault/store/file_exists.h"

void PasswordManager::set_key(std::string_view key_bytes) {
    Fernet made(key_bytes);
    cipher.emplace(std::move(made));
    key.emplace(key_bytes);
}

void PasswordManager::load_passwords() {
    if (!cipher || !password_file_path || !file_exists(*password_file_path)) {
        return;
    }
    const std::string& path = *password_file_path;
    std::string bytes;
    try {
        bytes = read_whole_file(path, password_file_limit);
    } catch (const ReadError& e) {
        throw VaultOpenError(e.what());
    }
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
    passwords = SiteMap(std::move(plain));
}

void PasswordManager::save_to_file() {
    if (!cipher || !password_file_path || password_file_path->empty()) {
        return;
    }
    // The whole text is built before the file is touched: a failure here leaves it as it was.
    TokenEntries tokens;
    tokens.reserve(passwords.size());
    for (const auto& [site, password] : passwords) {
        tokens.emplace_back(site, encrypt(password));
    }
    write_file_atomically(*password_file_path, format_password_file(tokens));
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
    SiteMap before = passwords;
    change();
    std::string reason;
    try {
        save_to_file();
        return true;
    } catch (const WriteError& e) {
        reason = e.what();
    } catch (const std::exception& e) {
        reason = "Cannot write " + password_file_path.value_or("") + ": " + e.what();
    }
    passwords = std::move(before);
    dialogs_.warning("Save Failed", reason + "\n\nThe change was not saved.");
    return false;
}

bool PasswordManager::save_password(const std::string& site, const std::string& password) {
    if (!is_safe_input(site) || !is_safe_input(password)) {
        dialogs_.warning("Input Error", "Site or password contains invalid characters.");
        return false;
    }
    return change_and_save([&] { passwords.set(site, password); });
}

bool PasswordManager::delete_password(const std::string& site) {
    if (!passwords.contains(site)) {
        return false;
    }
    return change_and_save([&] { passwords.erase(site); });
}
