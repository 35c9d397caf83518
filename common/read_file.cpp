/*
 * Reads a whole file into memory in pieces of up to 64 KiB, and throws ReadError when it cannot be
 * read or exceeds the caller's limit.
 */
#include "read_file.h"

#include <QFile>
#include <QString>

std::string read_whole_file(const std::string& path, std::size_t max_bytes) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        throw ReadError("Cannot read " + path + ": " + file.errorString().toStdString());
    }
    std::string bytes;
    char chunk[64 * 1024];
    for (;;) {
        const qint64 got = file.read(chunk, sizeof chunk);
        if (got < 0) {
            throw ReadError("Cannot read " + path + ": " + file.errorString().toStdString());
        }
        if (got == 0) {
            break;
        }
        // Checked before appending, so `bytes` never outgrows the limit. With a limit of 100000,
        // pieces of 65536 and 34464 bytes still pass; one byte more throws.
        if (bytes.size() + static_cast<std::size_t>(got) > max_bytes) {
            throw ReadError("Cannot read " + path + ": the file is larger than " +
                            std::to_string(max_bytes) + " bytes");
        }
        bytes.append(chunk, static_cast<std::size_t>(got));
    }
    return bytes;
}
