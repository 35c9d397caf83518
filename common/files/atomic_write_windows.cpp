// The Windows half of the atomic write. A rewrite goes through ReplaceFileW, which keeps the
// file's identity (its access list, owner, attributes, named streams and creation time) where
// a rename would give the new file the folder's defaults; a new file gets an access list of
// its own (the user, SYSTEM and the administrators) instead of whatever the folder passes on.
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <QString>
#include <algorithm>
#include <optional>
#include <random>
#include <stdexcept>
#include <vector>

#include "common/files/atomic_write.h"
#include "common/files/elevating_user.h"
#include "common/files/folder_identity.h"
#include "common/files/windows_path.h"
#include "common/text/windows_error.h"

namespace {

// A handle closed when it goes out of scope.
class Handle {
  public:
    explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { reset(); }
    HANDLE get() const { return handle_; }
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    // Closes now and says whether the system took the close without an error.
    bool close() {
        const bool closed = CloseHandle(handle_) != 0;
        handle_ = INVALID_HANDLE_VALUE;
        return closed;
    }
    void reset(HANDLE next = INVALID_HANDLE_VALUE) {
        if (valid()) {
            CloseHandle(handle_);
        }
        handle_ = next;
    }

  private:
    HANDLE handle_;
};

bool is_absent(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// Errors of a file that another program has open at the moment (a reader, a virus scanner),
// which pass in a moment.
bool is_busy(DWORD error) {
    return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION ||
           error == ERROR_UNABLE_TO_REMOVE_REPLACED || error == ERROR_LOCK_VIOLATION;
}

constexpr int busy_attempts = 50;
constexpr DWORD busy_pause_ms = 20;

// Opens `path` for its attributes only, sharing everything, the link itself or where it leads.
HANDLE open_for_attributes(const std::wstring& path, bool the_link_itself) {
    return CreateFileW(
        path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS | (the_link_itself ? FILE_FLAG_OPEN_REPARSE_POINT : 0), nullptr);
}

// The writer's marked name beside `target`: "vault.json.~morvishware-save-k3v9x0qa2b7m".
std::wstring marked_name(const std::wstring& target) {
    static thread_local std::random_device random;
    std::wstring name = target + QString::fromUtf8(atomic_write_temporary_marker.data(),
                                                   int(atomic_write_temporary_marker.size()))
                                     .toStdWString();
    for (std::size_t i = 0; i < atomic_write_random_length; ++i) {
        name += static_cast<wchar_t>(
            atomic_write_random_alphabet[random() % atomic_write_random_alphabet.size()]);
    }
    return name;
}

// A security descriptor that gives the file to the current user, with full control for that
// user, SYSTEM and the administrators only, and nothing inherited from the folder. Under
// over-the-shoulder elevation the user is the one who started the program, not the approving
// administrator; the owner is then the system's default (the administrators), as naming another
// account as owner would take a privilege that also lifts every access check of the process.
class PrivateSecurity {
  public:
    PrivateSecurity() {
        HANDLE token = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
            throw std::runtime_error(windows_error_text(GetLastError()));
        }
        DWORD size = 0;
        GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        std::string buffer(size, '\0');
        const bool read =
            size != 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size);
        const DWORD read_error = GetLastError();
        CloseHandle(token);
        if (!read) {
            throw std::runtime_error(windows_error_text(read_error));
        }
        wchar_t* user = nullptr;
        if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid,
                                    &user)) {
            throw std::runtime_error(windows_error_text(GetLastError()));
        }
        const std::optional<std::wstring> elevating = elevating_user_sid();
        const std::wstring sddl = (elevating ? std::wstring() : L"O:" + std::wstring(user)) +
                                  L"D:P(A;;FA;;;" + (elevating ? *elevating : std::wstring(user)) +
                                  L")(A;;FA;;;SY)(A;;FA;;;BA)";
        LocalFree(user);
        if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                                  &descriptor_, nullptr)) {
            throw std::runtime_error(windows_error_text(GetLastError()));
        }
        attributes_.nLength = sizeof attributes_;
        attributes_.lpSecurityDescriptor = descriptor_;
        attributes_.bInheritHandle = FALSE;
    }
    PrivateSecurity(const PrivateSecurity&) = delete;
    PrivateSecurity& operator=(const PrivateSecurity&) = delete;
    ~PrivateSecurity() { LocalFree(descriptor_); }
    SECURITY_ATTRIBUTES* attributes() { return &attributes_; }

  private:
    PSECURITY_DESCRIPTOR descriptor_ = nullptr;
    SECURITY_ATTRIBUTES attributes_{};
};

// Whether the name is a symbolic link or a junction (a reparse point that stands for another
// name), asked of the open name and of the folder's listing, which some systems fill only.
bool is_link(const std::wstring& path, HANDLE name) {
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (GetFileInformationByHandleEx(name, FileAttributeTagInfo, &tag, sizeof tag) &&
        (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return IsReparseTagNameSurrogate(tag.ReparseTag);
    }
    WIN32_FIND_DATAW found{};
    HANDLE search =
        FindFirstFileExW(path.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) {
        return false;
    }
    FindClose(search);
    return (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
           IsReparseTagNameSurrogate(found.dwReserved0);
}

// What is at the name the caller gave, and which file a write replaces.
struct Target {
    std::wstring path;         // full, with the "\\?\" prefix
    bool exists = false;       // something is there to replace
    bool link_itself = false;  // a link replaced as a name, its target left alone
    // The replaced file's attributes and creation time.
    DWORD attributes = 0;
    FILETIME created{};
    std::vector<unsigned char> owner;  // its owner's SID; empty when unknown
};

// The owner's SID of the file at `path`, or nothing when it cannot be read.
std::vector<unsigned char> owner_of(const std::wstring& path) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    std::vector<unsigned char> sid;
    if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner,
                              nullptr, nullptr, nullptr, &descriptor) == ERROR_SUCCESS &&
        owner != nullptr && IsValidSid(owner)) {
        const auto* bytes = static_cast<const unsigned char*>(owner);
        sid.assign(bytes, bytes + GetLengthSid(owner));
    }
    LocalFree(descriptor);
    return sid;
}

// The checks before anything is written; `fail` throws.
template <typename Fail>
Target find_target(const std::wstring& given, const std::string& path, const WriteOptions& options,
                   Fail fail) {
    Target target;
    target.path = given;
    Handle name(open_for_attributes(given, true));
    if (!name.valid()) {
        const DWORD error = GetLastError();
        if (is_absent(error)) {
            return target;  // a new file; a missing folder is told when the file is made
        }
        fail(windows_error_text(error));
    }
    if (options.only_if_absent) {
        throw AlreadyExists("Cannot write " + path + ": a file is there already");
    }
    target.exists = true;
    const bool link = is_link(given, name.get());
    if (link && options.replace_link_itself) {
        target.link_itself = true;
        return target;
    }
    Handle file;
    if (link) {
        // The file the link leads to is rewritten, beside itself, as a save through the link
        // should; the link stays a link.
        file.reset(open_for_attributes(given, false));
        if (!file.valid()) {
            const DWORD error = GetLastError();
            if (is_absent(error)) {
                fail(
                    "it is a link to a file that does not exist; no new file is made through a "
                    "link");
            }
            fail(windows_error_text(error));
        }
        try {
            target.path = final_path_of(file.get());
        } catch (const std::runtime_error& e) {
            fail(std::string("where its link leads cannot be found: ") + e.what());
        }
    }
    const HANDLE looked = link ? file.get() : name.get();
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(looked) != FILE_TYPE_DISK || !GetFileInformationByHandle(looked, &info)) {
        fail("it is not a regular file");
    }
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        fail("it is a folder, not a regular file");
    }
    // A read-only file says "do not change me", even though its folder would allow it.
    if (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) {
        fail("the file is not writable");
    }
    target.attributes = info.dwFileAttributes;
    target.created = info.ftCreationTime;
    target.owner = owner_of(target.path);
    return target;
}

// Renames `from` to `to`, trying again while another program has a file open.
bool move_file(const std::wstring& from, const std::wstring& to, DWORD flags) {
    for (int attempt = 0;; ++attempt) {
        if (MoveFileExW(from.c_str(), to.c_str(), flags | MOVEFILE_WRITE_THROUGH)) {
            return true;
        }
        const DWORD error = GetLastError();
        if (!is_busy(error) || attempt >= busy_attempts) {
            SetLastError(error);
            return false;
        }
        Sleep(busy_pause_ms);
    }
}

}  // namespace

std::string atomic_write_target(const std::string& path) {
    std::wstring given;
    try {
        given = win32_path(path);
    } catch (const std::runtime_error&) {
        return path;
    }
    Handle name(open_for_attributes(given, true));
    if (!name.valid() || !is_link(given, name.get())) {
        return path;
    }
    Handle file(open_for_attributes(given, false));
    if (!file.valid()) {
        return path;  // a link that leads nowhere: the writer makes nothing through it
    }
    try {
        return display_path(final_path_of(file.get()));
    } catch (const std::runtime_error& e) {
        throw WriteError("Cannot write " + path +
                         ": where its link leads cannot be found: " + e.what());
    }
}

void write_file_atomically(const std::string& path, std::string_view bytes,
                           const WriteOptions& options) {
    auto fail = [&](const std::string& reason) {
        throw WriteError("Cannot write " + path + ": " + reason);
    };
    if (path.empty()) {
        fail("no file name was given");
    }
    std::wstring given;
    try {
        given = win32_path(path);
    } catch (const std::runtime_error& e) {
        fail(e.what());
    }
    Target target = find_target(given, path, options, fail);
    // Held from here to the end of the save: the folder the user chose, and still that one.
    std::optional<HeldFolder> folder;
    try {
        folder.emplace(target.path);
    } catch (const std::runtime_error& e) {
        fail(e.what());
    }

    // Private unless the file holds nothing private. For a rewrite the replace gives the new
    // file the old one's access list; this one stays only where the file system keeps none.
    std::optional<PrivateSecurity> security;
    if (!options.ordinary_mode) {
        try {
            security.emplace();
        } catch (const std::runtime_error& e) {
            fail(std::string("cannot make its access rules: ") + e.what());
        }
    }
    std::wstring temporary;
    Handle file;
    for (int attempt = 0; attempt < 100 && !file.valid(); ++attempt) {
        temporary = marked_name(target.path);
        file.reset(CreateFileW(temporary.c_str(), GENERIC_WRITE | WRITE_OWNER, 0,
                               security ? security->attributes() : nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file.valid() && GetLastError() != ERROR_FILE_EXISTS) {
            break;
        }
    }
    if (!file.valid()) {
        fail(windows_error_text(GetLastError()));
    }
    bool placed = false;
    struct Cleanup {
        const std::wstring& name;
        const bool& placed;
        ~Cleanup() {
            if (!placed) {
                DeleteFileW(name.c_str());
            }
        }
    } cleanup{temporary, placed};

    std::size_t written = 0;
    while (written < bytes.size()) {
        const DWORD chunk =
            static_cast<DWORD>(std::min<std::size_t>(bytes.size() - written, 1u << 30));
        DWORD put = 0;
        if (!WriteFile(file.get(), bytes.data() + written, chunk, &put, nullptr) || put == 0) {
            const DWORD error = GetLastError();
            file.reset();
            fail(put == 0 && error == ERROR_SUCCESS ? "the file could not be written in full"
                                                    : windows_error_text(error));
        }
        written += put;
    }
    // The replace carries these over as well; given here, they stay where it cannot (a share
    // that keeps no such details, a file system that merges none).
    if (target.exists && !target.link_itself) {
        FILE_BASIC_INFO basic{};
        basic.CreationTime.LowPart = target.created.dwLowDateTime;
        basic.CreationTime.HighPart = static_cast<LONG>(target.created.dwHighDateTime);
        basic.FileAttributes =
            target.attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                 FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
        if (basic.FileAttributes == 0) {
            basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
        }
        // Only a detail of the file: the save goes on without it.
        SetFileInformationByHandle(file.get(), FileBasicInfo, &basic, sizeof basic);
        // The old owner, where this process may name it (an elevated save of the user's file
        // would otherwise leave it to the administrators). Failing that, the replace's own.
        if (!target.owner.empty()) {
            SetSecurityInfo(file.get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION,
                            target.owner.data(), nullptr, nullptr, nullptr);
        }
    }
    // The content is on disk before any name leads to it.
    if (!FlushFileBuffers(file.get())) {
        const DWORD error = GetLastError();
        file.reset();
        fail(windows_error_text(error));
    }
    if (!file.close()) {
        fail(windows_error_text(GetLastError()));
    }

    if (!target.exists) {
        if (move_file(temporary, target.path, 0)) {
            placed = true;
        } else {
            const DWORD error = GetLastError();
            if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) {
                fail(windows_error_text(error));
            }
            if (options.only_if_absent) {
                throw AlreadyExists("Cannot write " + path + ": a file is there already");
            }
            // Another program made the file meanwhile: it is replaced like any other.
            target = find_target(given, path, options, fail);
        }
    }
    if (!placed && target.link_itself) {
        if (!move_file(temporary, target.path, MOVEFILE_REPLACE_EXISTING)) {
            fail(windows_error_text(GetLastError()));
        }
        placed = true;
    }
    if (!placed) {
        // The old file goes to a marked name of its own while the new one takes its place, so
        // that a replace cut short leaves both under names the writer knows.
        const std::wstring backup = marked_name(target.path);
        for (int attempt = 0;; ++attempt) {
            if (ReplaceFileW(target.path.c_str(), temporary.c_str(), backup.c_str(),
                             REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS,
                             nullptr, nullptr)) {
                placed = true;
                // Failing that, the old content is a leftover that the next open removes.
                DeleteFileW(backup.c_str());
                break;
            }
            const DWORD error = GetLastError();
            // A replace that fails may have moved the old file to the backup name already,
            // leaving nothing under the file's own (both "unable to move replacement" errors
            // say so): the old file goes back before anything else, and a backup is deleted
            // only while the file itself is in place.
            const bool file_in_place =
                GetFileAttributesW(target.path.c_str()) != INVALID_FILE_ATTRIBUTES;
            const bool backup_made = GetFileAttributesW(backup.c_str()) != INVALID_FILE_ATTRIBUTES;
            if (!file_in_place && backup_made) {
                if (!MoveFileExW(backup.c_str(), target.path.c_str(), MOVEFILE_WRITE_THROUGH)) {
                    placed = true;  // the new content is all there is under a known name now
                    fail(windows_error_text(error) + "; the old content is kept as " +
                         display_path(backup) + " and the new as " + display_path(temporary));
                }
                fail(windows_error_text(error));
            }
            if (is_absent(error) && !file_in_place) {
                // The file went away meanwhile: the new content is written as a new file.
                if (!move_file(temporary, target.path, 0)) {
                    fail(windows_error_text(GetLastError()));
                }
                placed = true;
                break;
            }
            if (!is_busy(error) || attempt >= busy_attempts) {
                if (backup_made) {
                    DeleteFileW(backup.c_str());  // a copy: the file itself is in place
                }
                fail(windows_error_text(error));
            }
            Sleep(busy_pause_ms);
        }
    }
    // The rename is in the file system's journal, which is written out lazily; flushing the
    // new file commits it, so a save that was reported survives a power cut.
    for (int attempt = 0;; ++attempt) {
        Handle placed_file(CreateFileW(target.path.c_str(), GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT,
                                       nullptr));
        if (placed_file.valid() && FlushFileBuffers(placed_file.get())) {
            if (options.flushed_after_rename && !options.flushed_after_rename()) {
                SetLastError(ERROR_IO_DEVICE);
            } else {
                break;
            }
        }
        const DWORD error = GetLastError();
        if (!is_busy(error) || attempt >= busy_attempts) {
            throw NotFlushed("Cannot write " + path +
                             " for sure: the new content is in place, but it could not be "
                             "flushed to disk, so it may not survive a power cut: " +
                             windows_error_text(error));
        }
        Sleep(busy_pause_ms);
    }
}
