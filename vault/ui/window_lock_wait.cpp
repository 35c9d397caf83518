#include "vault/ui/window_lock_wait.h"

#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QString>
#include <QTimer>

void WindowLockWait::started(const std::string& reason) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    note_.setText(QString::fromStdString(reason));
}

void WindowLockWait::pause(std::chrono::milliseconds pause) {
    QEventLoop loop;
    QTimer::singleShot(pause, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

void WindowLockWait::ended() {
    note_.clear();
    QApplication::restoreOverrideCursor();
}
