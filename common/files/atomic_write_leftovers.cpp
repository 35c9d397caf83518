#include "common/files/atomic_write_leftovers.h"

#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include "common/files/atomic_write.h"
#include "common/files/leftover_checks.h"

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
    if (!leftover_target_is_file(real_path)) {
        return found;
    }
    const QFileInfo target(QString::fromStdString(real_path));
    const std::string target_name = target.fileName().toStdString();
    const QDir folder = target.absoluteDir();
    // No name filter: a target name may hold the filter's wildcard characters.
    const QStringList names =
        folder.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QString& name : names) {
        if (!is_atomic_write_temporary_name(name.toStdString(), target_name)) {
            continue;
        }
        const std::string candidate = folder.filePath(name).toStdString();
        if (leftover_is_plain_file(candidate, real_path)) {
            found.push_back(candidate);
        }
    }
    return found;
}
