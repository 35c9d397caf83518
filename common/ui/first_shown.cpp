#include "common/ui/first_shown.h"

#include <QEvent>
#include <QMetaObject>
#include <QPointer>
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
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (window_ != nullptr) {
                    start_();
                }
                deleteLater();
            },
            Qt::QueuedConnection);
    }

    QPointer<QWidget> window_;
    std::function<void()> start_;
};

}  // namespace

void when_first_shown(QWidget* window, QObject* context, std::function<void()> start) {
    new FirstShown(window, context, std::move(start));
}
