#include "common/tasks/background_job.h"

BackgroundJob::~BackgroundJob() {
    cancel_.cancel();
    if (thread_.joinable()) {
        thread_.join();
    }
    if (!finished_ && drop_) {
        drop_();
    }
}

void BackgroundJob::start(std::function<void()> body) {
    thread_ = std::thread(std::move(body));
}
