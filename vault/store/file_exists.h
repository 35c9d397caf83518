#pragma once

#include <QFileInfo>
#include <QString>
#include <string>

// Whether something exists at the UTF-8 path; false for the empty path of a cancelled dialog.
inline bool file_exists(const std::string& path) {
    return !path.empty() && QFileInfo::exists(QString::fromStdString(path));
}
