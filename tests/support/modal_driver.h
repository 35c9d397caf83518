#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>

// Acts on the next modal dialog as a user would: once it is up, `act` gets it (and must close
// it). Polls the event loop the dialog runs; gives up after a bounded number of tries, in
// which case the dialog is left for the test's timeout to catch.
inline void when_modal_dialog_opens(std::function<void(QWidget&)> act) {
    auto* timer = new QTimer;
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, act = std::move(act)] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (dialog == nullptr || !dialog->isVisible()) {
            if (++*tries > 1000) {
                timer->deleteLater();
                timer->stop();
            }
            return;
        }
        timer->stop();
        timer->deleteLater();
        act(*dialog);
    });
    timer->start(5);
}
