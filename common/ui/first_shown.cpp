/*
 * Holds a callback back until a window is on screen, using helper objects that delete themselves.
 * Each helper first checks whether the moment has already come and otherwise installs an event
 * filter, which it removes at the first match. Either way the callback is queued on the event
 * loop. The helpers are children of `context`, so its destruction removes them and any call still
 * queued.
 */
#include "common/ui/first_shown.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMetaObject>
#include <QPointer>
#include <QWindow>
#include <utility>

namespace {

// Watches the window for its first Show event, then posts `start`: the window's own start
// (mapping it, laying it out) goes first.
class FirstShown : public QObject {
  public:
    FirstShown(QWidget* window, QObject* context, std::function<void()> start)
        : QObject(context), window_(window), start_(std::move(start)) {
        if (window->isVisible()) {
            post();
        } else {
            window->installEventFilter(this);
        }
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && event->type() == QEvent::Show) {
            watched->removeEventFilter(this);
            post();
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    void post() {
        // Queued even when the window is already visible, so `start` does not run inside the
        // constructor. The call is bound to this object and is dropped if the object goes first.
        QMetaObject::invokeMethod(
            this,
            [this] {
                // The window can be destroyed between its Show event and this turn; `start` is
                // then skipped, but the watcher still deletes itself.
                if (window_ != nullptr) {
                    start_();
                }
                deleteLater();
            },
            Qt::QueuedConnection);
    }

    // Becomes null when the window is destroyed. If that happens before the first Show, the
    // watcher stays idle until its parent goes.
    QPointer<QWidget> window_;
    std::function<void()> start_;
};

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
            // A filter on the application sees events for objects of every kind, so anything but a
            // window without a parent window is passed over.
            const auto* window = qobject_cast<QWindow*>(watched);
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
    // The pointer is not kept: the object belongs to `context` and deletes itself once `start` has
    // run.
    new FirstExposed(context, std::move(start));
}

void when_first_shown(QWidget* window, QObject* context, std::function<void()> start) {
    new FirstShown(window, context, std::move(start));
}
