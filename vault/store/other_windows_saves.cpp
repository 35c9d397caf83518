#include "vault/store/other_windows_saves.h"

#include <QFileInfo>
#include <exception>
#include <utility>

#include "vault/store/password_manager.h"

OtherWindowsSaves::OtherWindowsSaves(PasswordManager& store, std::function<void()> followed)
    : store_(store), followed_(std::move(followed)) {
    if (!store_.key || !store_.password_file_path || store_.password_file_path->empty()) {
        return;
    }
    file_path_ = QFileInfo(QString::fromStdString(*store_.password_file_path)).absoluteFilePath();
    QObject::connect(&watcher_, &QFileSystemWatcher::fileChanged, &watcher_,
                     [this] { file_changed(); });
    // The folder says when a file that dropped out of the watch is back.
    QObject::connect(&watcher_, &QFileSystemWatcher::directoryChanged, &watcher_, [this] {
        if (!watcher_.files().contains(file_path_) && QFileInfo::exists(file_path_)) {
            file_changed();
        }
    });
    watcher_.addPath(QFileInfo(file_path_).absolutePath());
    watch_file();
}

void OtherWindowsSaves::watch_file() {
    if (!watcher_.files().contains(file_path_) && QFileInfo::exists(file_path_)) {
        watcher_.addPath(file_path_);
    }
}

void OtherWindowsSaves::file_changed() {
    watch_file();
    try {
        store_.follow_file();
    } catch (const std::exception&) {
        // A file that does not read now (half-replaced by another program, or damaged) leaves
        // the vault as it was; the next save or load reads it again and reports its state.
        return;
    }
    followed_();
}
