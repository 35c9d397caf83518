#pragma once

#include <functional>
#include <mutex>

// Stops running work from another thread. cancel() wakes the work at once through the waker
// it attached (a fetch's transfer, also while it waits on a host that never answers), so
// whoever owns the work can stop it without waiting out its time limit.
class CancelFlag {
  public:
    CancelFlag() = default;
    CancelFlag(const CancelFlag&) = delete;
    CancelFlag& operator=(const CancelFlag&) = delete;

    // Any thread; a fetch started afterwards stops before it sends anything.
    void cancel();
    bool cancelled() const;

    // Used by the work while it runs: attach() gives false when the work has already been
    // cancelled; between attach() and detach() cancel() calls `wake`, on the cancelling
    // thread, under the flag's lock.
    bool attach(std::function<void()> wake);
    void detach();

  private:
    mutable std::mutex mutex_;
    bool cancelled_ = false;
    std::function<void()> wake_;
};
