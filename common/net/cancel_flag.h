#pragma once

#include <curl/curl.h>

#include <mutex>

// Stops a running fetch from another thread. cancel() wakes the transfer at once, also while
// it waits on a host that never answers, so whoever owns the fetch can stop it without
// waiting out its time limit.
class CancelFlag {
  public:
    CancelFlag() = default;
    CancelFlag(const CancelFlag&) = delete;
    CancelFlag& operator=(const CancelFlag&) = delete;

    // Any thread; a fetch started afterwards stops before it sends anything.
    void cancel();
    bool cancelled() const;

    // Used by the fetch while its transfer runs: attach() gives false when the fetch has
    // already been cancelled; between attach() and detach() cancel() wakes `multi`.
    bool attach(CURLM* multi);
    void detach();

  private:
    mutable std::mutex mutex_;
    bool cancelled_ = false;
    CURLM* multi_ = nullptr;
};
