#pragma once

#include <QObject>
#include <memory>

#include "common/ui/secret_clipboard.h"
#include "vault/store/dialogs.h"
#include "vault/store/other_windows_saves.h"
#include "vault/store/password_manager.h"
#include "vault/ui/logo_source.h"
#include "vault/ui/window_lock_wait.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;
class SiteFinder;

// The vault's main window, built on `master` in this order: title "Brindlock" and a fixed size
// of 400 by 580; the logo header (left out when the logo cannot be fetched); the store, opened
// through `dialogs` while the window is still being built (throws VaultOpenError when the
// vault cannot be opened); then one centred column of a site field, a masked password field
// and six buttons. The handlers report every outcome through `dialogs`. The site field offers
// the stored sites as the user types; a copied password is cleared from the clipboard after a
// while, timed by `clipboard_countdown`.
//
// The controls are children of `master`, which owns them. Every connection is made in the
// context of `connections_`, which goes with the App, so no press can reach an App that no
// longer exists.
//
// The vault window's class keeps its established name, App.
class App {
  public:
    App(QWidget& master, Dialogs& dialogs, const LogoSource& logo = {},
        std::unique_ptr<Countdown> clipboard_countdown = event_loop_countdown());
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
    // The stored sites offered in the site field.
    SiteFinder* site_finder;
    // Copies passwords as secrets and forgets them; clears its copy when the window goes.
    SecretClipboard clipboard;
    // Empty but while a save waits for another window's lock: then it says so. It sits at the
    // window's foot, below the column, so that it moves no control.
    QLabel* wait_label;

    // Masks the password field with "*" or shows it in the clear; the button says "Show" or
    // "Hide" accordingly.
    void toggle_password();
    // Stores the two fields' texts, then clears both; refused or unwritten input stays put.
    void save_password();
    // Puts the stored password of the site into the password field, its mask unchanged.
    void load_password();
    // Puts the password field's text on the clipboard, marked as a secret, for a while.
    void copy_to_clipboard();
    // Removes the site's entry, then clears both fields.
    void delete_password();
    // Opens one more disclaimer window.
    void show_disclaimer();

  private:
    void clear_fields();

    Dialogs& dialogs_;
    // How the store waits for another window's lock: with this window's event loop running.
    WindowLockWait lock_wait_;
    QObject connections_;
    // Another window's saves reach the store, and so the site list, while this one is open.
    OtherWindowsSaves other_windows_saves_;
};
