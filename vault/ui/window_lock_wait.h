#pragma once

#include <chrono>
#include <string>

#include "common/files/file_lock.h"

class QLabel;

// Waits for another window's lock on the password file without freezing this window: while it
// waits the event loop runs (repaints, timers, the window system's requests; not the user's
// clicks and keys, which would start a second change in the middle of this one), the cursor
// is busy and `note` shows why. The note is a label the window keeps empty otherwise.
class WindowLockWait : public LockWait {
  public:
    explicit WindowLockWait(QLabel& note) : note_(note) {}

    void started(const std::string& reason) override;
    void pause(std::chrono::milliseconds pause) override;
    void ended() override;

  private:
    QLabel& note_;
};
