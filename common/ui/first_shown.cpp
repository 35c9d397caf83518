/*
 * Defers work until a window is on screen, and bounds a wait in an event loop. The first part
 * scans the windows already there and otherwise filters the application's events; either way the
 * callback goes through the event queue, never straight from the caller. The second part ends on a
 * quit of the loop or on a precise deadline.
 */
#include "common/ui/first_shown.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMetaObject>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <utility>

namespace {

// Watches every object of the application for the first Expose of a window, then posts
// `start`: the exposed window is painted before the event loop comes to it.
class FirstExposed : public QObject {
  public:
    FirstExposed(QObject* context, std::function<void()> start)
        : QObject(context), start_(std::move(start)) {
        for (const QWindow* window : QGuiApplication::topLevelWindows()) {
            if (window->isExposed()) {
                post();
                return;
            }
        }
        QCoreApplication::instance()->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose && !posted_) {
            const auto* window = qobject_cast<QWindow*>(watched);
            // Native child windows get Expose events too; only a top-level one counts.
            if (window != nullptr && window->isTopLevel()) {
                QCoreApplication::instance()->removeEventFilter(this);
                post();
            }
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    void post() {
        posted_ = true;
        // Queued on `this`, a child of the context: if the context is destroyed first, Qt drops
        // the pending call with it.
        QMetaObject::invokeMethod(
            this,
            [this] {
                start_();
                deleteLater();
            },
            Qt::QueuedConnection);
    }

    std::function<void()> start_;
    bool posted_ = false;
};

}  // namespace

void when_any_window_first_exposed(QObject* context, std::function<void()> start) {
    new FirstExposed(context, std::move(start));
}

void run_until_known(QEventLoop& loop, const std::function<bool()>& known,
                     std::chrono::milliseconds limit) {
    // A quit made before exec() is lost, so an outcome that is already there must be caught here,
    // or the loop would run for the whole limit.
    if (known()) {
        return;
    }
    const QDeadlineTimer deadline(limit, Qt::PreciseTimer);
    // Armed anew when it fires a little early, so the wait is never cut short.
    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    const auto remaining = [&deadline] {
        // Rounded up, so 12.4 ms left arms 13 ms; the floor of 1 ms avoids a zero timer that fires
        // at every turn.
        return std::max(std::chrono::milliseconds(1), std::chrono::ceil<std::chrono::milliseconds>(
                                                          deadline.remainingTimeAsDuration()));
    };
    QObject::connect(&wake, &QTimer::timeout, &loop, [&] {
        if (deadline.hasExpired()) {
            loop.quit();
        } else {
            wake.start(remaining());
        }
    });
    wake.start(remaining());
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}
