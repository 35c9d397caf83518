/*
 * Starts the job's thread and, on destruction, cancels before joining, so the wait is for work
 * already told to stop.
 */
#include "common/net/background_job.h"

#include "common/net/http_get.h"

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
    prepare_http_get();
    thread_ = std::thread(std::move(body));
}
