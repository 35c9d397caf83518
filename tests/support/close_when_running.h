#pragma once

// Closes a window once it is shown and an event loop runs it. A zero timer set before the run
// fires in the first turn of any loop: one taken before exec() would close a window not yet
// shown (which does nothing) or quit a loop not yet running (which is lost), and the run would
// then wait for ever.
#include <QThread>
#include <QTimer>
#include <QWidget>

inline void close_when_running(QWidget& window) {
    auto* timer = new QTimer(&window);
    timer->setInterval(1);
    QObject::connect(timer, &QTimer::timeout, &window, [&window, timer] {
        if (window.isVisible() && QThread::currentThread()->loopLevel() > 0) {
            timer->stop();
            window.close();
        }
    });
    timer->start();
}
