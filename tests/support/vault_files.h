#pragma once

// Helpers for tests that work on real vault files in a temporary folder.

#include <QTemporaryDir>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "common/files/read_file.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/site_entries.h"
#include "vault/format/fernet.h"
#include "vault/format/password_file.h"
#include "vault/store/password_manager.h"

// Large enough for the oversized files of the hostile-file tests.
inline std::string file_bytes(const std::string& path) {
    return read_whole_file(path, std::size_t{1} << 27);
}

// The sites and passwords a password file holds, decrypted with the key file, independently
// of the store.
inline Entries entries_in(const std::string& password_file, const std::string& key_file) {
    const Fernet cipher(file_bytes(key_file));
    Entries entries;
    for (const auto& [site, token] : parse_password_file(file_bytes(password_file))) {
        entries.emplace_back(site, cipher.decrypt(token));
    }
    return entries;
}

// A file's bytes and modification time; empty when there is no file.
struct FileState {
    std::string bytes;
    std::int64_t mtime_ns = -1;

    bool operator==(const FileState&) const = default;
};

inline FileState state_of(const std::string& path) {
    std::error_code error;
    const auto written = std::filesystem::last_write_time(path, error);
    if (error) {
        return {};
    }
    return {
        file_bytes(path),
        std::chrono::duration_cast<std::chrono::nanoseconds>(written.time_since_epoch()).count()};
}

// The permission bits (07777); 0 when there is no file.
inline unsigned file_mode(const std::string& path) {
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (error || !std::filesystem::exists(status)) {
        return 0;
    }
    return static_cast<unsigned>(status.permissions() & std::filesystem::perms::mask);
}

// Scripts the opening sequence of a first use: "no" to both questions, then the given paths
// in the two save dialogs ("" cancels).
inline ScriptedDialogs& script_new_files(ScriptedDialogs& dialogs, const std::string& key_path,
                                         const std::string& password_path) {
    return dialogs.answer_question("Select Key File", false)
        .choose_save_file("Create New Key File", key_path)
        .answer_question("Select Password File", false)
        .choose_save_file("Create New Password File", password_path);
}

// Scripts the opening of existing files: "yes" to both questions and the two paths.
inline ScriptedDialogs& script_existing_files(ScriptedDialogs& dialogs, const std::string& key_path,
                                              const std::string& password_path) {
    return dialogs.answer_question("Select Key File", true)
        .choose_open_file("Select Key File", key_path)
        .answer_question("Select Password File", true)
        .choose_open_file("Select Password File", password_path);
}
