#pragma once

#include <QMetaObject>
#include <QObject>
#include <functional>
#include <thread>
#include <utility>

#include "common/net/cancel_flag.h"

// Runs one piece of work on a thread of its own and hands its result to `done` on the thread
// this object lives on (the window thread), through that thread's event loop, so no window
// waits for it. Destroying the job cancels the work through its CancelFlag (a fetch stops at
// once), waits for the thread to end, and drops the result: `done` is never called after the
// job is gone. As a child of a window, the job goes when the window goes.
class BackgroundJob : public QObject {
  public:
    template <typename Result>
    BackgroundJob(QObject* parent, std::function<Result(CancelFlag&)> work,
                  std::function<void(Result)> done)
        : QObject(parent) {
        start([this, work = std::move(work), done = std::move(done)]() mutable {
            Result result = work(cancel_);
            // Posted while this object still exists: the destructor waits for the thread.
            QMetaObject::invokeMethod(
                this,
                [this, done = std::move(done), result = std::move(result)]() mutable {
                    finished_ = true;
                    done(std::move(result));
                },
                Qt::QueuedConnection);
        });
    }
    ~BackgroundJob() override;
    BackgroundJob(const BackgroundJob&) = delete;
    BackgroundJob& operator=(const BackgroundJob&) = delete;

    // True once `done` has been called.
    bool finished() const { return finished_; }

  private:
    void start(std::function<void()> body);

    CancelFlag cancel_;
    std::thread thread_;
    bool finished_ = false;
};
