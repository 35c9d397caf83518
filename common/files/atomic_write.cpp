#include "common/files/atomic_write.h"

#include <QFileInfo>
#include <QSaveFile>
#include <QString>

#ifndef _WIN32
#include <sys/stat.h>
#endif

void write_file_atomically(const std::string& path, std::string_view bytes) {
    const QString name = QString::fromStdString(path);
    const bool existed = QFileInfo::exists(name);
    QSaveFile file(name);
    auto fail = [&](const QString& reason) {
        throw WriteError("Cannot write " + path + ": " + reason.toStdString());
    };
    // Unbuffered: a buffered QSaveFile flushes inside commit() and ignores a write that the
    // system cut short (full disk, file size limit), committing a truncated file.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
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
    qint64 written = 0;
    while (written < size) {
        const qint64 got = file.write(bytes.data() + written, size - written);
        if (got <= 0) {
            const QString reason = file.error() != QFileDevice::NoError
                                       ? file.errorString()
                                       : QStringLiteral("the file could not be written in full");
            file.cancelWriting();
            fail(reason);
        }
        written += got;
    }
    if (!file.commit()) {
        fail(file.errorString());
    }
}
