#include "common/files/atomic_write_leftovers.h"

#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

// The writer (QSaveFile) appends ".XXXXXX" to the target's name and fills the six places
// with letters A-Z and a-z.
constexpr std::size_t random_letters = 6;

bool ascii_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

#ifndef _WIN32
// Regular, one name, and owned as the target is: a link, a hard link to some other file, or a
// file of another user is never taken for a leftover of ours.
bool plain_file_like(const std::string& candidate, const struct stat& target) {
    struct stat st {};
    return ::lstat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 &&
           st.st_uid == target.st_uid;
}
#endif

}  // namespace

bool is_atomic_write_temporary_name(const std::string& name, const std::string& target_name) {
    if (target_name.empty() || name.size() != target_name.size() + 1 + random_letters ||
        name.compare(0, target_name.size(), target_name) != 0 || name[target_name.size()] != '.') {
        return false;
    }
    for (std::size_t i = target_name.size() + 1; i < name.size(); ++i) {
        if (!ascii_letter(name[i])) {
            return false;
        }
    }
    return true;
}

std::vector<std::string> atomic_write_leftovers(const std::string& path) {
    const QFileInfo target(QString::fromStdString(path));
    const std::string target_name = target.fileName().toStdString();
    std::vector<std::string> found;
#ifndef _WIN32
    struct stat target_stat {};
    if (::stat(path.c_str(), &target_stat) != 0) {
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
#ifndef _WIN32
        if (!plain_file_like(candidate, target_stat)) {
            continue;
        }
#endif
        found.push_back(candidate);
    }
    return found;
}
