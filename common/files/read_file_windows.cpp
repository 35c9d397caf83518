#include "common/files/read_file.h"

#include "common/files/atomic_write.h"
#include "common/files/folder_identity.h"

#include <QFile>
#include <QFileInfo>
#include <QString>
#include <algorithm>

std::string read_whole_file(const std::string& path, std::size_t max_bytes) {
    const QString name = QString::fromStdString(path);
    // Only a regular file: a folder or a device name is refused before anything is opened.
    // Links, owners and their rules are the system's here.
    const QFileInfo info(name);
    if (info.exists() && !info.isFile()) {
        throw ReadError(
            "Cannot read " + path + ": " +
            (info.isDir() ? "it is a folder, not a regular file" : "it is not a regular file"));
    }
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly)) {
        throw ReadError("Cannot read " + path + ": " + file.errorString().toStdString());
    }
    // The folder a later save of this file writes in is held to what it is now.
    try {
        note_folder_of(atomic_write_target(path));
    } catch (const WriteError&) {
        // A link the writer would not follow: the save says so.
    }
    std::string bytes;
    // One allocation of the expected size: growing a large string step by step costs a fresh
    // mapping and a copy per step, which was most of the time of reading a big file.
    const qint64 size = file.size();
    bytes.reserve(size > 0 ? std::min(static_cast<std::size_t>(size), max_bytes) : 0);
    char chunk[64 * 1024];
    for (;;) {
        const qint64 got = file.read(chunk, sizeof chunk);
        if (got < 0) {
            throw ReadError("Cannot read " + path + ": " + file.errorString().toStdString());
        }
        if (got == 0) {
            break;
        }
        if (bytes.size() + static_cast<std::size_t>(got) > max_bytes) {
            throw ReadError("Cannot read " + path + ": the file is larger than " +
                            std::to_string(max_bytes) + " bytes");
        }
        bytes.append(chunk, static_cast<std::size_t>(got));
    }
    return bytes;
}
