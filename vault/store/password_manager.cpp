#include "vault/store/password_manager.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "common/files/atomic_write.h"
#include "common/files/file_lock.h"
#include "common/files/read_file.h"
#include "common/text/utf8.h"
#include "vault/format/password_file.h"
#include "vault/store/content_digest.h"
#include "vault/store/file_exists.h"
#include "vault/wipe/wipe.h"

namespace {

// A reason as a sentence of its own: capital first letter, one closing full stop.
std::string as_sentence(std::string reason) {
    if (!reason.empty() && reason.front() >= 'a' && reason.front() <= 'z') {
        reason.front() = static_cast<char>(reason.front() - 'a' + 'A');
    }
    if (reason.empty() || (reason.back() != '.' && reason.back() != '!' && reason.back() != '?')) {
        reason += '.';
    }
    return reason;
}

// How many members a password file of `file_size` bytes likely holds, from its first piece,
// for room made at once: growing by doubling moves and rehashes every entry again and again
// (opening 300,000 entries: 211-222 ms; growing, 227-238 ms against a floor of ~170).
// This program writes a member a line, and a member holds a token of 76 characters at least,
// which bounds what a hostile file of line ends can ask for.
std::size_t likely_members(std::string_view first_piece, std::size_t file_size) {
    if (first_piece.empty()) {
        return 0;
    }
    std::size_t lines = 0;
    for (const char *at = first_piece.data(), *end = at + first_piece.size();
         (at = static_cast<const char*>(
              std::memchr(at, '\n', static_cast<std::size_t>(end - at)))) != nullptr;
         ++at) {
        ++lines;
    }
    constexpr std::size_t shortest_member = 80;
    const std::size_t size = std::max(file_size, first_piece.size());
    const double pieces = static_cast<double>(size) / static_cast<double>(first_piece.size());
    return std::min(static_cast<std::size_t>(static_cast<double>(lines) * pieces) + 1,
                    size / shortest_member);
}

// A source of a text held whole, piece by piece.
PasswordFileSource source_of(std::string_view& bytes) {
    return [&bytes](char* into, std::size_t room) {
        const std::size_t size = std::min(room, bytes.size());
        std::memcpy(into, bytes.data(), size);
        bytes.remove_prefix(size);
        return size;
    };
}

}  // namespace

PasswordManager::~PasswordManager() {
    if (key) {
        wipe(*key);
    }
}

void PasswordManager::set_key(std::string_view key_bytes) {
    // Made apart first, so that a key that does not decode changes nothing; the copy left
    // behind wipes its keys as it goes.
    Fernet made(key_bytes);
    cipher.emplace(std::move(made));
    if (key) {
        wipe(*key);
    }
    key.emplace(key_bytes);
}

bool PasswordManager::writes_file() const {
    return cipher && password_file_path && !password_file_path->empty();
}

std::size_t PasswordManager::piece_bytes(std::size_t file_size) const {
    // A small file is not given a whole piece of memory: one byte more shows its end.
    return std::max<std::size_t>(1, std::min(read_piece_bytes, file_size + 1));
}

SiteMap PasswordManager::read_password_file(std::string_view bytes, const std::string& path) const {
    return read_password_file(source_of(bytes), bytes.size(), path);
}

SiteMap PasswordManager::read_password_file(const PasswordFileSource& source, std::size_t size_hint,
                                            const std::string& path) const {
    SiteMap entries;
    bool first = true;
    const PasswordFileSource sized = [&](char* into, std::size_t room) {
        const std::size_t got = source(into, room);
        if (first) {
            first = false;
            entries.reserve(likely_members({into, got}, size_hint));
        }
        return got;
    };
    // One buffer for every password on its way into the map, wiped when the reading ends,
    // however it ends.
    std::string password;
    struct WipedAtEnd {
        std::string& text;
        ~WipedAtEnd() { wipe(text); }
    } const wiped_at_end{password};
    try {
        for_each_password_file_member(
            sized,
            [&](std::string_view site, std::string_view token) {
                try {
                    decrypt_into(token, password);
                } catch (const InvalidToken& e) {
                    throw VaultOpenError(
                        "The password file " + path +
                        " does not open with the chosen key: the password for \"" +
                        std::string(site) + "\" cannot be decrypted. " + as_sentence(e.what()) +
                        " The key file may belong to another password file, or the file is "
                        "damaged.");
                }
                // A site named again keeps its first place and takes this value.
                entries.set(site, password);
            },
            piece_bytes(size_hint));
    } catch (const PasswordFileError& e) {
        throw VaultOpenError("The password file " + path +
                             " is not a valid password file: " + e.what());
    }
    return entries;
}

PasswordManager::FileRead PasswordManager::read_file(bool with_entries) const {
    try {
        FileReader file(*password_file_path, file_limit_);
        ContentDigest digest;
        const PasswordFileSource source = [&](char* into, std::size_t room) {
            const std::size_t got = file.read(into, room);
            // Taken while the piece is fresh in the cache.
            digest.add({into, got});
            return got;
        };
        FileRead read;
        if (with_entries) {
            read.entries = read_password_file(source, file.size(), *password_file_path);
        } else {
            std::vector<char> piece(piece_bytes(file.size()));
            while (source(piece.data(), piece.size()) > 0) {
            }
        }
        read.digest = digest.value();
        read.size = digest.size();
        return read;
    } catch (const ReadError& e) {
        throw VaultOpenError(e.what());
    }
}

void PasswordManager::seen(const FileRead& read, const std::optional<FileStamp>& stamp) {
    seen_digest_ = read.digest;
    seen_size_ = read.size;
    seen_still(stamp);
}

void PasswordManager::seen_still(const std::optional<FileStamp>& stamp) {
    const std::optional<FileStamp> now = file_stamp(*password_file_path);
    seen_stamp_ = stamp && now == stamp ? now : std::nullopt;
}

void PasswordManager::load_passwords() {
    if (!cipher || !password_file_path || !file_exists(*password_file_path)) {
        return;
    }
    const std::optional<FileStamp> stamp = file_stamp(*password_file_path);
    FileRead read = read_file(true);
    passwords = std::move(*read.entries);
    seen(read, stamp);
    ++reloads_;
}

void PasswordManager::read_and_catch_up() {
    std::optional<FileStamp> stamp = file_stamp(*password_file_path);
    // Every write changes the bytes: a save makes new tokens (fresh IVs), a deletion drops a
    // member. The bytes are only looked at first: decrypting them is what costs.
    const FileRead looked = read_file(false);
    if (looked.size == seen_size_ && seen_digest_ == looked.digest) {
        seen_still(stamp);
        return;
    }
    // Read again to take the entries, with what the file holds by then.
    stamp = file_stamp(*password_file_path);
    FileRead read = read_file(true);
    passwords = std::move(*read.entries);
    seen(read, stamp);
    ++reloads_;
}

void PasswordManager::catch_up_with_file() {
    if (!file_exists(*password_file_path)) {
        // Gone (moved or deleted by someone else): what this store holds is all there is now,
        // and the next change writes it back.
        return;
    }
    read_and_catch_up();
}

void PasswordManager::follow_file() {
    const std::optional<FileStamp> stamp = file_stamp(*password_file_path);
    if (!stamp || (seen_stamp_ && stamp == seen_stamp_)) {
        // Gone, or the very file last read or written.
        return;
    }
    read_and_catch_up();
}

bool PasswordManager::refresh(Before purpose) {
    if (!writes_file()) {
        return true;
    }
    try {
        // No lock: every writer replaces the file in one rename, so a read sees a whole file.
        follow_file();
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
    write_password_file(false);
}

void PasswordManager::write_password_file(bool only_if_absent) {
    // The whole text is built before the file is touched: a failure here leaves it as it was.
    // Each token goes into the text as soon as it is made, so no list of tokens is kept.
    PasswordFileWriter text;
    const std::size_t count = passwords.size();
    text.reserve(count, count == 0 ? 0 : static_cast<std::size_t>(seen_size_ / count + 1));
    for (const SiteMap::Entry& entry : passwords) {
        text.add(entry.site(), encrypt(entry.password()));
    }
    const std::string bytes = text.finish();
    if (bytes.size() > file_limit_) {
        // Written, it would lock the user out: the next opening refuses a file this large.
        throw WriteError("Cannot write " + *password_file_path + ": with this change it would be " +
                         std::to_string(bytes.size()) + " bytes, more than the " +
                         std::to_string(file_limit_) +
                         " bytes that Brindlock opens. Delete entries or shorten long ones");
    }
    WriteOptions options = save_options;
    options.only_if_absent = only_if_absent;
    try {
        write_file_atomically(*password_file_path, bytes, options);
    } catch (const NotFlushed&) {
        // The file holds these bytes all the same.
        seen({std::nullopt, content_digest(bytes), bytes.size()}, file_stamp(*password_file_path));
        throw;
    }
    // Under the lock still: nobody else's save comes between the write and this look.
    seen({std::nullopt, content_digest(bytes), bytes.size()}, file_stamp(*password_file_path));
}

std::string PasswordManager::encrypt(std::string_view password) const {
    if (!cipher) {
        throw std::logic_error("cannot encrypt: the vault has no key");
    }
    return cipher->encrypt(password);
}

std::string PasswordManager::decrypt(std::string_view token) const {
    std::string plain;
    decrypt_into(token, plain);
    return plain;
}

void PasswordManager::decrypt_into(std::string_view token, std::string& plain) const {
    if (!cipher) {
        throw std::logic_error("cannot decrypt: the vault has no key");
    }
    cipher->decrypt_into(token, plain);
    if (!is_utf8(plain)) {
        wipe(plain);
        throw InvalidToken("the decrypted password is not UTF-8 text");
    }
}

template <typename Change, typename Undo>
bool PasswordManager::change_and_save(Change change, Undo undo) {
    if (!writes_file()) {
        return change();
    }
    // Whether `change` has been applied to the map and not undone.
    bool changed = false;
    std::string reason;
    try {
        if (!file_exists(*password_file_path)) {
            // The file went while this window held its entries: all of them are written back
            // at the same path, but never over a file another program put there meanwhile.
            if (!change()) {
                return false;
            }
            changed = true;
            try {
                write_password_file(true);
                // Written: whatever happens from here on, the change stands.
                changed = false;
                dialogs_.warning("Password File Written Again",
                                 "The password file " + *password_file_path +
                                     " was gone: it was moved or deleted while Brindlock was "
                                     "open. It has been written again at the same place, with "
                                     "the " +
                                     std::to_string(passwords.size()) +
                                     (passwords.size() == 1 ? " entry" : " entries") +
                                     " this window holds.");
                return true;
            } catch (const AlreadyExists&) {
                // That file is the vault now: the change goes to it, as to any other.
                undo();
                changed = false;
            }
        }
        // Held until the new file is in place, and released before any box, so that no other
        // window ever waits on this one's user.
        const FileLock lock(*password_file_path, lock_patience, lock_wait);
        catch_up_with_file();
        if (!change()) {
            return false;
        }
        changed = true;
        save_to_file();
        return true;
    } catch (const NotFlushed& e) {
        // The file holds the change: it stands, and the user knows how far to trust it.
        dialogs_.warning("Saved Without Flush",
                         std::string(e.what()) +
                             "\n\nThe change is in the password file, but it may not survive a "
                             "power cut. Check the disk, then save again.");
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
    if (changed) {
        undo();
    }
    dialogs_.warning("Save Failed", reason + "\n\nThe change was not saved.");
    return false;
}

bool PasswordManager::save_password(const std::string& site, const std::string& password) {
    const std::optional<std::string> in_site = refused_character(site);
    const std::optional<std::string> in_password = refused_character(password);
    if (in_site || in_password) {
        // The box's text stays as it always was; the detail says what to correct, naming only
        // the refused character, never the rest of the password.
        std::string detail;
        for (const auto& [field, refused] :
             {std::pair{"site", &in_site}, std::pair{"password", &in_password}}) {
            if (*refused) {
                detail += std::string(detail.empty() ? "" : "\n") + "The " + field + " contains " +
                          **refused + ", which is not allowed.";
            }
        }
        dialogs_.detailed_warning("Input Error", "Site or password contains invalid characters.",
                                  detail);
        return false;
    }
    // What the change replaced, to put back if the file cannot be written: a save costs the
    // one entry, not a copy of the vault.
    std::optional<std::string> previous;
    const auto forget_previous = [&] {
        if (previous) {
            wipe(*previous);
            previous.reset();
        }
    };
    const bool saved = change_and_save(
        [&] {
            forget_previous();
            if (const std::optional<std::string_view> held = passwords.find(site)) {
                previous.emplace(*held);
            }
            passwords.set(site, password);
            return true;
        },
        [&] {
            if (previous) {
                passwords.set(site, *previous);
            } else {
                passwords.erase(site);
            }
            forget_previous();
        });
    forget_previous();
    return saved;
}

bool PasswordManager::delete_password(const std::string& site) {
    // A deletion moves the entries after it; putting it back takes the map as it was.
    std::optional<SiteMap> before;
    return change_and_save(
        [&] {
            if (!passwords.contains(site)) {
                return false;
            }
            before = passwords;
            return passwords.erase(site);
        },
        [&] {
            passwords = std::move(*before);
            before.reset();
        });
}
