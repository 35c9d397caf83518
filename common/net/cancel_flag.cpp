#include "common/net/cancel_flag.h"

#include "common/net/curl_library.h"

void CancelFlag::cancel() {
    const std::lock_guard lock(mutex_);
    cancelled_ = true;
    if (multi_ != nullptr) {
        // The only libcurl call that is safe from another thread; it ends the transfer's wait.
        // libcurl is loaded: a transfer is attached.
        curl_library().multi_wakeup(multi_);
    }
}

bool CancelFlag::cancelled() const {
    const std::lock_guard lock(mutex_);
    return cancelled_;
}

bool CancelFlag::attach(CURLM* multi) {
    const std::lock_guard lock(mutex_);
    multi_ = multi;
    return !cancelled_;
}

void CancelFlag::detach() {
    const std::lock_guard lock(mutex_);
    multi_ = nullptr;
}
