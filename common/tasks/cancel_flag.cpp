#include "common/tasks/cancel_flag.h"

#include <utility>

void CancelFlag::cancel() {
    const std::lock_guard lock(mutex_);
    cancelled_ = true;
    if (wake_) {
        wake_();
    }
}

bool CancelFlag::cancelled() const {
    const std::lock_guard lock(mutex_);
    return cancelled_;
}

bool CancelFlag::attach(std::function<void()> wake) {
    const std::lock_guard lock(mutex_);
    wake_ = std::move(wake);
    return !cancelled_;
}

void CancelFlag::detach() {
    const std::lock_guard lock(mutex_);
    wake_ = nullptr;
}
