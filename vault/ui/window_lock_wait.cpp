#include "vault/ui/window_lock_wait.h"

#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QString>
#include <QTimer>
#include <chrono>
#include <thread>

void WindowLockWait::started(const std::string& reason) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    note_.setText(QString::fromStdString(reason));
}

void WindowLockWait::pause(std::chrono::milliseconds pause) {
    const auto until = std::chrono::steady_clock::now() + pause;
    QEventLoop loop;
    QTimer::singleShot(pause, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // Once the application is quitting (the window was closed meanwhile), a nested loop returns
    // at once: the pause is slept instead of spun.
    std::this_thread::sleep_until(until);
}

void WindowLockWait::ended() {
    note_.clear();
    QApplication::restoreOverrideCursor();
}
