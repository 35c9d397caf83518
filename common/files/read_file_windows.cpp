#include <QFile>
#include <QFileInfo>
#include <QString>

#include "common/files/atomic_write.h"
#include "common/files/folder_identity.h"
#include "common/files/read_file.h"

struct FileReader::Opened {
    QFile file;
};

FileReader::FileReader(const std::string& path, std::size_t max_bytes)
    : file_(std::make_unique<Opened>()), path_(path), max_bytes_(max_bytes) {
    const QString name = QString::fromStdString(path);
    // Only a regular file: a folder or a device name is refused before anything is opened.
    // Links, owners and their rules are the system's here.
    const QFileInfo info(name);
    if (info.exists() && !info.isFile()) {
        fail(info.isDir() ? "it is a folder, not a regular file" : "it is not a regular file");
    }
    QFile& file = file_->file;
    file.setFileName(name);
    if (!file.open(QIODevice::ReadOnly)) {
        fail(file.errorString().toStdString());
    }
    // The folder a later save of this file writes in is held to what it is now.
    try {
        note_folder_of(atomic_write_target(path));
    } catch (const WriteError&) {
        // A link the writer would not follow: the save says so.
    }
    const qint64 size = file.size();
    size_ = size > 0 ? static_cast<std::size_t>(size) : 0;
    check_size(size_);
}

FileReader::~FileReader() = default;

std::size_t FileReader::read_some(char* into, std::size_t room) {
    const qint64 got = file_->file.read(into, static_cast<qint64>(room));
    if (got < 0) {
        fail(file_->file.errorString().toStdString());
    }
    return static_cast<std::size_t>(got);
}
