#pragma once

#include <chrono>
#include <string>
#include <thread>

#include "common/files/file_lock.h"

// Tells a lock's LockWait that a wait it started is over, however the lock's constructor
// leaves. Without a LockWait, a pause is a plain sleep and nothing is told.
class LockWaitEnd {
  public:
    explicit LockWaitEnd(LockWait* wait) : wait_(wait) {}
    ~LockWaitEnd() {
        if (started_) {
            wait_->ended();
        }
    }
    LockWaitEnd(const LockWaitEnd&) = delete;
    LockWaitEnd& operator=(const LockWaitEnd&) = delete;

    // Waits `pause` for the lock on `path`; the first pause tells the LockWait why.
    void pause(const std::string& path, std::chrono::milliseconds pause) {
        if (wait_ == nullptr) {
            std::this_thread::sleep_for(pause);
            return;
        }
        if (!started_) {
            started_ = true;
            wait_->started("Waiting for another window to finish saving to " + path + ".");
        }
        wait_->pause(pause);
    }

  private:
    LockWait* wait_;
    bool started_ = false;
};
