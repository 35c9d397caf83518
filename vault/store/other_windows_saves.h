#pragma once

#include <QFileSystemWatcher>
#include <QString>
#include <functional>

class PasswordManager;

// Brings the store up to what another window (or another program) saved into the password file
// while this window is open: the file is watched, and each notice that it changed, was replaced
// or came back lets the store follow it (PasswordManager::follow_file). The store reads the file
// only when its stamp moved since the store last read or wrote it, so this window's own saves
// never come back as a read. `followed` is called after each such look; the store's reload
// count says whether it took the file's entries again.
//
// A vault without a file to write (in memory only) has nothing to follow.
class OtherWindowsSaves {
  public:
    OtherWindowsSaves(PasswordManager& store, std::function<void()> followed);
    OtherWindowsSaves(const OtherWindowsSaves&) = delete;
    OtherWindowsSaves& operator=(const OtherWindowsSaves&) = delete;

  private:
    void file_changed();
    // A file replaced by a rename (every save does that) or deleted drops out of the watch.
    void watch_file();

    PasswordManager& store_;
    std::function<void()> followed_;
    QFileSystemWatcher watcher_;
    QString file_path_;
};
