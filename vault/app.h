#pragma once

#include "dialogs.h"
#include "password_manager.h"

class QWidget;

// The vault's main window: title, size, and the store, which is opened (through its dialogs)
// while the window is being built. Throws VaultOpenError when the vault cannot be opened.
class App {
  public:
    App(QWidget& master, Dialogs& dialogs);

    QWidget& master;
    PasswordManager manager;
};
