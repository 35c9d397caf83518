#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "common/files/atomic_write.h"
#include "common/files/file_lock.h"
#include "common/files/file_stamp.h"
#include "vault/format/fernet.h"
#include "vault/format/password_file.h"
#include "vault/store/dialogs.h"
#include "vault/store/site_map.h"

// The vault could not be opened: the key file is not a key, the password file cannot be read,
// is not a password file or does not decrypt under the key, or a new file could not be
// written. The message names the file and the problem. Neither file has been changed.
struct VaultOpenError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The vault store: the entries of one password file in memory, the key and the cipher made
// from it. Every change rewrites the whole password file at once.
//
// Other windows (or a hand edit) may change the password file while this store is open. Each
// save and each deletion is therefore one change made to the file as it is then: under an
// exclusive lock on the file, what the file holds is read again if it differs from what this
// store last read or wrote, the one change is applied to that, and the whole file is written
// before the lock goes. Nothing another window saved is ever dropped.
//
// Construction runs the opening sequence: the user picks or creates the key file and the
// password file through `dialogs`, and the entries are loaded. Outcomes:
//   key read or created, file chosen   -> holds the file's entries;
//   key read or created, file created  -> empty, the new file holds "{}";
//   key read or created, no file       -> empty, changes live in memory only (a warning
//       says so at once);
//   no key (key save dialog cancelled) -> the password-file dialogs still run, but no
//       password file is read or written; a warning says so and changes live in memory only.
// A key file or password file that cannot be used throws VaultOpenError.
class PasswordManager {
  public:
    // Largest key file read; a key is 44 bytes, an editor may add a line end.
    static constexpr std::size_t key_file_limit = 4096;
    // Largest password file read, and so also the largest one written: a save that would make
    // a file the vault then refuses to open is refused instead.
    static constexpr std::size_t password_file_limit = std::size_t{64} << 20;

    // `file_limit` is the largest password file read or written (password_file_limit but in
    // tests).
    explicit PasswordManager(Dialogs& dialogs, std::size_t file_limit = password_file_limit);
    // Wipes the key; the map and the cipher wipe what they hold themselves.
    ~PasswordManager();
    PasswordManager(const PasswordManager&) = delete;
    PasswordManager& operator=(const PasswordManager&) = delete;

    // The key file's content; absent until one was read or created.
    std::optional<std::string> key;
    // Made from `key` by set_key only; absent while `key` is.
    std::optional<Fernet> cipher;
    // Site -> plain password, in the password file's order.
    SiteMap passwords;
    // Absent before the password-file step; empty when its dialog was cancelled. Left absent
    // when there is no key, so that nothing is ever read from or written to a password file.
    std::optional<std::string> password_file_path;

    // How long a save waits while another window holds the password file's lock, and how it
    // waits (a window keeps its event loop running; without one the thread sleeps).
    std::chrono::milliseconds lock_patience = FileLock::default_patience;
    LockWait* lock_wait = nullptr;
    // How every save writes the password file (tests stand in for a failing flush here).
    WriteOptions save_options;
    // How much of the password file is read at a time (tests make it small, so that a member
    // falls across pieces).
    std::size_t read_piece_bytes = std::size_t{1} << 20;

    // Makes the cipher from a key file's content and stores both. Throws InvalidKey (and
    // changes nothing) unless the bytes decode to exactly 32 bytes.
    void set_key(std::string_view key_bytes);

    // Replaces `passwords` with the decrypted entries of the password file, in file order,
    // when there is a key, a path, and a file at it; otherwise does nothing. Throws
    // VaultOpenError naming the file and the problem, leaving `passwords` unchanged.
    void load_passwords();

    // The decrypted entries of a password file's bytes, in file order; a site named twice
    // keeps its first place and takes its last value. Every member's token must decrypt.
    // Throws VaultOpenError naming `path` and the problem.
    SiteMap read_password_file(std::string_view bytes, const std::string& path) const;
    // The same for a text that comes in pieces from `source`, of about `size_hint` bytes.
    SiteMap read_password_file(const PasswordFileSource& source, std::size_t size_hint,
                               const std::string& path) const;

    // What a refresh is for, which decides how a failure is told.
    enum class Before { reading, changing };

    // Brings `passwords` up to what the password file holds now when its stamp (FileStamp) moved
    // since this store last read or wrote it. True when the map is current (always so without a
    // file).
    // A password file that is gone (moved or deleted since) leaves the map as it is, and true:
    // the entries held stay usable and the next change writes them all back.
    // A file that can no longer be read, or no longer opens under the key, is reported in a
    // warning box naming the file and the reason ("Read Failed" before reading, "Save Failed"
    // before a change); the map stays as it was and the call gives false.
    bool refresh(Before purpose = Before::reading);
    // The same without a box, by content: reads the file and takes its entries when its size or
    // digest differs from that of the bytes this store last read or wrote. Throws VaultOpenError
    // (the map unchanged) when it no longer opens. Called under the lock before every change, where
    // a stale map would drop what another window saved.
    void catch_up_with_file();
    // The same, but reads nothing while the file's stamp is the one it had when this store last
    // read or wrote it (so this store's own writes never come back as a read). Quick enough to
    // call on every notice that the file changed; for views that may lag a moment, never
    // before a change.
    void follow_file();

    // Rewrites the password file (atomically), in map order, every entry encrypted afresh (a new
    // IV and time stamp), so that no token of an earlier file is left in it: two copies of the
    // file do not show which entries changed, nor when. Does nothing without a key or a path.
    // Throws on failure (WriteError, also for a text larger than the file limit, or the cipher's
    // error); the file is then unchanged. Takes no lock: save_password and delete_password call it
    // while they hold one.
    void save_to_file();

    // Token text of a password's UTF-8 bytes. Throws std::logic_error without a key.
    std::string encrypt(std::string_view password) const;
    // The password in a token. Throws InvalidToken for a token that fails under the key or
    // whose content is not UTF-8 text, std::logic_error without a key.
    std::string decrypt(std::string_view token) const;
    // The same into `plain`, reusing its buffer (Fernet::decrypt_into); wiped when refused.
    void decrypt_into(std::string_view token, std::string& plain) const;

    // Stores the password for the site (at the end, or in place for a known site) in what
    // the file holds now, and saves. Refused input: the "Input Error" warning, whose detail
    // names the refused character and its field, nothing changed, false. A file that cannot be
    // locked, read again, opened under the key or written (also one the change would make
    // larger than the file limit): the "Save Failed" warning naming the file and the reason,
    // the file untouched, the map as the file holds it (or as before the call, when the file
    // could not be read), false. A password file that is gone is written again, whole, at the
    // same path, and a warning says so once; one put back meanwhile by another program is
    // changed as any other. A file replaced whose flush to disk then failed holds the change:
    // it stands, a "Saved Without Flush" warning says it may not survive a power cut, and
    // the call gives true.
    bool save_password(const std::string& site, const std::string& password);

    // Removes the site from what the file holds now, and saves. False without any box when
    // the site is not held there. Failures as for save_password (the site is then still in
    // `passwords`).
    bool delete_password(const std::string& site);

    // The input rule for typed sites and passwords: Unicode letters and numbers (Lu Ll Lt Lm
    // Lo Nd Nl No), the space, and the printable ASCII characters except the grave accent.
    // The empty text passes; text that is not UTF-8 fails. The check save_password makes:
    // the first character of `text` that the rule refuses, named as in "U+0060 GRAVE ACCENT"
    // (or "bytes that are not UTF-8 text"), read from the start; nullopt when the text passes.
    static std::optional<std::string> refused_character(std::string_view text);
    // The same rule as a yes or no: true when refused_character finds nothing.
    static bool is_safe_input(std::string_view text);

    // How many times `passwords` was replaced whole by what the file held (an opening, or a
    // catch-up with another window's change); a view of the entries that saw the same count
    // can follow the store's own changes one by one.
    std::uint64_t reloads() const { return reloads_; }

    // Steps of the opening sequence.
    void load_key();
    void create_key_file();
    void prompt_for_password_file();
    void create_password_file();

  private:
    // Whether changes go to a password file (there is a key and a path).
    bool writes_file() const;
    // What one read of the password file found: the size and digest of its bytes, and its
    // entries when they were asked for.
    struct FileRead {
        std::optional<SiteMap> entries;
        std::uint64_t digest = 0;
        std::uint64_t size = 0;
    };
    // Reads the password file piece by piece, never whole; throws VaultOpenError naming it and
    // the reason.
    FileRead read_file(bool with_entries) const;
    // The pieces a file of about `file_size` bytes is read in.
    std::size_t piece_bytes(std::size_t file_size) const;
    // Reads the file; when its digest is not that of what was last seen, takes its entries.
    void read_and_catch_up();
    // Remembers the bytes read or written as what the file holds, and the file's stamp when
    // `stamp` (taken before they were read or written) is still its stamp now.
    void seen(const FileRead& read, const std::optional<FileStamp>& stamp);
    // The same for bytes found to be those seen last.
    void seen_still(const std::optional<FileStamp>& stamp);
    // Opens the chosen existing password file: under its lock, removes what a crashed save
    // left beside it and loads the entries.
    void open_existing_password_file();
    void remove_leftover_temporary_files();

    // Under the file's lock: catches up with the file, applies `change` (which gives whether
    // it changed anything) and saves. A failure takes the change back with `undo`, warns and
    // gives false.
    template <typename Change, typename Undo>
    bool change_and_save(Change change, Undo undo);
    // Writes the map as the whole password file with save_options, and only as a new file when
    // `only_if_absent`.
    void write_password_file(bool only_if_absent);

    Dialogs& dialogs_;
    std::size_t file_limit_;
    // The key file read or created, so that it is never also taken as the password file.
    std::string key_file_path_;
    // The size and digest of the password file's bytes as this store last read or wrote them,
    // and the file's stamp then (absent when it moved meanwhile): a file that differs was
    // changed by someone else since. A digest, not a copy: the vault is not held twice. The
    // 64-bit ContentDigest, not a cryptographic one: it tells this store's last file from
    // another window's save (which renews every token), where a chance match is 1 in 2^64,
    // and SHA-256 would add 7 ms to opening 100,000 entries (89 ms against 83).
    std::optional<std::uint64_t> seen_digest_;
    std::uint64_t seen_size_ = 0;
    std::optional<FileStamp> seen_stamp_;
    std::uint64_t reloads_ = 0;
};
