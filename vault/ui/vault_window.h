#pragma once

#include <QObject>

#include "vault/store/dialogs.h"
#include "vault/store/password_manager.h"
#include "vault/ui/logo_source.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// The vault's main window, built on `master` in this order: title "Brindlock" and a fixed size
// of 400 by 580; the logo header (left out when the logo cannot be fetched); the store, opened
// through `dialogs` while the window is still being built (throws VaultOpenError when the
// vault cannot be opened); then one centred column of a site field, a masked password field
// and six buttons. The handlers report every outcome through `dialogs`.
//
// The controls are children of `master`, which owns them. Every connection is made in the
// context of `connections_`, which goes with the App, so no press can reach an App that no
// longer exists.
//
// The vault window's class keeps its established name, App.
class App {
  public:
    App(QWidget& master, Dialogs& dialogs, const LogoSource& logo = {});
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    QWidget& master;
    PasswordManager manager;
    QLabel* site_label;
    QLineEdit* site_entry;
    QLabel* password_label;
    QLineEdit* password_entry;
    QPushButton* show_password_button;
    QPushButton* save_button;
    QPushButton* load_button;
    QPushButton* copy_button;
    QPushButton* delete_button;
    QPushButton* disclaimer_button;

    // Masks the password field with "*" or shows it in the clear; the button says "Show" or
    // "Hide" accordingly.
    void toggle_password();
    // Stores the two fields' texts, then clears both; refused or unwritten input stays put.
    void save_password();
    // Puts the stored password of the site into the password field, its mask unchanged.
    void load_password();
    // Puts the password field's text on the clipboard, marked as a secret.
    void copy_to_clipboard();
    // Removes the site's entry, then clears both fields.
    void delete_password();
    // Opens one more disclaimer window.
    void show_disclaimer();

  private:
    void clear_fields();

    Dialogs& dialogs_;
    QObject connections_;
};
