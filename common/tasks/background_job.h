#pragma once

#include <QMetaObject>
#include <QObject>
#include <functional>
#include <memory>
#include <thread>
#include <utility>

#include "common/tasks/cancel_flag.h"

// Runs one piece of work on a thread of its own and hands its result to `done` on the thread
// this object lives on (the window thread), through that thread's event loop, so no window
// waits for it. Destroying the job cancels the work through its CancelFlag (a fetch stops at
// once) and waits for the thread to end; `done` is never called after the job is gone. The
// result it would have had goes to `dropped` instead, when given, from the destructor, so an
// outcome cut short by a closing window can still be reported (it must not reach for the
// window). As a child of a window, the job goes when the window goes.
class BackgroundJob : public QObject {
  public:
    template <typename Result>
    BackgroundJob(QObject* parent, std::function<Result(CancelFlag&)> work,
                  std::function<void(Result)> done, std::function<void(Result)> dropped = {})
        : QObject(parent) {
        start([this, work = std::move(work), done = std::move(done),
               dropped = std::move(dropped)]() mutable {
            auto result = std::make_shared<Result>(work(cancel_));
            if (dropped) {
                // Read by the destructor only after it has joined this thread.
                drop_ = [dropped = std::move(dropped), result] { dropped(std::move(*result)); };
            }
            // Posted while this object still exists: the destructor waits for the thread.
            QMetaObject::invokeMethod(
                this,
                [this, done = std::move(done), result]() mutable {
                    finished_ = true;
                    drop_ = nullptr;
                    done(std::move(*result));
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
    std::function<void()> drop_;
    std::thread thread_;
    bool finished_ = false;
};
