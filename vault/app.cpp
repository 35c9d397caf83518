#include "app.h"

#include <QWidget>

namespace {

// Title and fixed size come before the store, whose dialogs belong to this window.
QWidget& prepared(QWidget& master) {
    master.setWindowTitle(QStringLiteral("Brindlock"));
    master.setFixedSize(400, 580);
    return master;
}

}  // namespace

App::App(QWidget& master_window, Dialogs& dialogs)
    : master(prepared(master_window)), manager(dialogs) {}
