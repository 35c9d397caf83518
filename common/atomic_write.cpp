/*
 * Replaces a file's whole content through QSaveFile, whose temporary file takes the target's name
 * only on commit, and turns each failed step into a WriteError.
 */
#include "atomic_write.h"

#include <QFileInfo>
#include <QSaveFile>
#include <QString>

#ifndef _WIN32
#include <sys/stat.h>
#endif

void write_file_atomically(const std::string& path, std::string_view bytes) {
    const QString name = QString::fromStdString(path);
    // An existing file's permissions are carried over by QSaveFile, so only a new file is narrowed
    // to 0600 below.
    const bool existed = QFileInfo::exists(name);
    QSaveFile file(name);
    auto fail = [&](const QString& reason) {
        throw WriteError("Cannot write " + path + ": " + reason.toStdString());
    };
    if (!file.open(QIODevice::WriteOnly)) {
        fail(file.errorString());
    }
#ifndef _WIN32
    // The temporary file would otherwise become 0666 minus umask on commit; secrets stay
    // private from the first byte.
    if (!existed && ::fchmod(file.handle(), S_IRUSR | S_IWUSR) != 0) {
        file.cancelWriting();
        fail(QStringLiteral("cannot restrict its permissions"));
    }
#else
    (void)existed;
#endif
    const qint64 size = static_cast<qint64>(bytes.size());
    if (file.write(bytes.data(), size) != size) {
        // Copied first, because cancelWriting puts its own message in errorString.
        const QString reason = file.errorString();
        file.cancelWriting();
        fail(reason);
    }
    // Until this succeeds the old content stays in place.
    if (!file.commit()) {
        fail(file.errorString());
    }
}
