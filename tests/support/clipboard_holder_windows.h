#pragma once

// Windows only: the system clipboard held open, as another program reading it would hold it,
// from a thread of its own until this object goes.

#include <windows.h>

#include <future>
#include <thread>

class ClipboardHolder {
  public:
    ClipboardHolder()
        : thread_([this] {
              const bool open = OpenClipboard(nullptr) != 0;
              opened_.set_value(open);
              released_.get_future().wait();
              if (open) {
                  CloseClipboard();
              }
          }) {
        holds_ = opened_.get_future().get();
    }
    ~ClipboardHolder() {
        released_.set_value();
        thread_.join();
    }
    ClipboardHolder(const ClipboardHolder&) = delete;
    ClipboardHolder& operator=(const ClipboardHolder&) = delete;

    // Whether the clipboard opened for the holder (it must, for a test to mean anything).
    bool holds() const { return holds_; }

  private:
    std::promise<bool> opened_;
    std::promise<void> released_;
    bool holds_ = false;
    std::thread thread_;
};
