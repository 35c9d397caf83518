#include "common/files/atomic_write_leftovers.h"

#include "common/files/atomic_write.h"

#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#ifdef _WIN32
#include <windows.h>

#include <stdexcept>

#include "common/files/windows_path.h"
#else
#include <sys/stat.h>
#endif

namespace {

#ifndef _WIN32
// Regular, one name, and owned as the target is: a link, a hard link to some other file, or a
// file of another user is never taken for a leftover of ours.
bool plain_file_like(const std::string& candidate, const struct stat& target) {
    struct stat st {};
    return ::lstat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 &&
           st.st_uid == target.st_uid;
}
#else
// A file with one name that is no link (reparse point): a hard link to some other file is
// never taken for a leftover of ours. Who may delete it is the folder's access rules' to say.
bool plain_file_like(const std::string& candidate) {
    std::wstring wide;
    try {
        wide = win32_path(candidate);
    } catch (const std::runtime_error&) {
        return false;
    }
    HANDLE file =
        CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool plain =
        GetFileInformationByHandle(file, &info) &&
        !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) &&
        info.nNumberOfLinks == 1;
    CloseHandle(file);
    return plain;
}
#endif

// Whether `name` begins with `prefix` as the file system compares names: without case on
// Windows, where "Vault.json" and "vault.json" are one file.
bool names_begin_alike(const std::string& name, const std::string& prefix) {
    if (name.size() < prefix.size()) {
        return false;
    }
#ifdef _WIN32
    const std::wstring head = QString::fromStdString(name.substr(0, prefix.size())).toStdWString();
    const std::wstring wanted = QString::fromStdString(prefix).toStdWString();
    return CompareStringOrdinal(head.c_str(), int(head.size()), wanted.c_str(), int(wanted.size()),
                                TRUE) == CSTR_EQUAL;
#else
    return name.compare(0, prefix.size(), prefix) == 0;
#endif
}

}  // namespace

bool is_atomic_write_temporary_name(const std::string& name, const std::string& target_name) {
    const std::string prefix = target_name + std::string(atomic_write_temporary_marker);
    if (target_name.empty() || name.size() != prefix.size() + atomic_write_random_length ||
        !names_begin_alike(name, prefix)) {
        return false;
    }
    for (std::size_t i = prefix.size(); i < name.size(); ++i) {
        if (atomic_write_random_alphabet.find(name[i]) == std::string_view::npos) {
            return false;
        }
    }
    return true;
}

std::vector<std::string> atomic_write_leftovers(const std::string& path) {
    std::vector<std::string> found;
    // The writer's temporary files sit beside the file it replaces, which for a link is where
    // the link leads, not beside the link.
    std::string real_path;
    try {
        real_path = atomic_write_target(path);
    } catch (const WriteError&) {
        return found;  // a link the writer does not follow: it never wrote there either
    }
    const QFileInfo target(QString::fromStdString(real_path));
    const std::string target_name = target.fileName().toStdString();
#ifndef _WIN32
    struct stat target_stat {};
    if (::lstat(real_path.c_str(), &target_stat) != 0 || !S_ISREG(target_stat.st_mode)) {
        return found;
    }
#endif
    const QDir folder = target.absoluteDir();
    // No name filter: a target name may hold the filter's wildcard characters.
    const QStringList names =
        folder.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QString& name : names) {
        if (!is_atomic_write_temporary_name(name.toStdString(), target_name)) {
            continue;
        }
        const std::string candidate = folder.filePath(name).toStdString();
#ifdef _WIN32
        if (!plain_file_like(candidate)) {
            continue;
        }
#else
        if (!plain_file_like(candidate, target_stat)) {
            continue;
        }
#endif
        found.push_back(candidate);
    }
    return found;
}
