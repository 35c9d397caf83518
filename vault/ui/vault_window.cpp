#include "vault/ui/vault_window.h"

#include <QColor>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSizePolicy>
#include <QVBoxLayout>
#include <QWidget>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/ui/accessible_text.h"
#include "common/ui/column.h"
#include "common/ui/logo_header.h"
#include "common/ui/look.h"
#include "common/ui/secret_clipboard.h"
#include "common/ui/standard_button.h"
#include "vault/ui/disclaimer_window.h"
#include "vault/ui/site_finder.h"

namespace {

constexpr int window_width = 400;
constexpr int window_height = 580;
constexpr int field_width = 300;

// The password field's mask: "*" (code 42) for every character, from the first keystroke on
// (no platform delay that would show the last character typed).
constexpr const char* mask_style =
    "QLineEdit { lineedit-password-character: 42; lineedit-password-mask-delay: 0; }";

QString q(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Title, fixed size and the logo header come first: the store's dialogs open over this
// partly built window.
QWidget& prepared(QWidget& master, const LogoSource& logo) {
    master.setWindowTitle(QStringLiteral("Brindlock"));
    master.setFixedSize(window_width, window_height);
    make_column(&master);
    // Goes to the top of the column by itself, in a place kept while the logo is on its way;
    // a failure known before the first paint gives the place up.
    create_label_with_image(&master, QStringLiteral("Brindlock"), logo.url, QColor(look::accent),
                            logo.options, {}, logo.start);
    return master;
}

// Names `control` and appends it to the window's column with `spacing` pixels above and below.
template <typename Control>
Control* add_control(QWidget& master, Control* control, const char* name, int spacing) {
    control->setObjectName(QString::fromLatin1(name));
    add_spaced(static_cast<QVBoxLayout*>(master.layout()), control, spacing);
    return control;
}

QLabel* label(QWidget& master, const char* text) {
    return new QLabel(QString::fromLatin1(text), &master);
}

QLineEdit* text_field(QWidget& master) {
    auto* field = new QLineEdit(&master);
    field->setFixedWidth(field_width);
    // The default limit, 32767, would cut longer passwords from the file without a word.
    field->setMaxLength(std::numeric_limits<int>::max());
    return field;
}

QLineEdit* masked_field(QWidget& master) {
    QLineEdit* field = text_field(master);
    field->setStyleSheet(QString::fromLatin1(mask_style));
    field->setEchoMode(QLineEdit::Password);
    return field;
}

QPushButton* button(QWidget& master, const char* text) {
    QPushButton* made = standard_button(QString::fromLatin1(text), &master);
    // Enter presses the focused button, as Space does.
    made->setAutoDefault(true);
    return made;
}

// What screen readers say for each control: the name contains the visible text (so voice
// control finds it), the description what it does.
void describe_app(App& app) {
    describe_controls({
        AccessibleText{app.site_entry, "Site",
                       "The site to save, load or delete; stored sites are offered as you type"},
        AccessibleText{app.password_entry, "Password",
                       "The site's password; masked with stars unless shown"},
        AccessibleText{app.show_password_button, "Show password",
                       "Shows the password field's text in the clear, or masks it again"},
        AccessibleText{app.save_button, "Save Password",
                       "Stores the password for the site and rewrites the password file"},
        AccessibleText{app.load_button, "Load Password",
                       "Puts the stored password of the site into the password field"},
        AccessibleText{app.copy_button, "Copy to Clipboard",
                       "Copies the password field's text; the clipboard is cleared again after "
                       "30 seconds"},
        AccessibleText{app.delete_button, "Delete Password",
                       "Removes the site and its password from the password file"},
        AccessibleText{app.disclaimer_button, "Disclaimer & Code of Conduct",
                       "Opens the disclaimer and code of conduct in a new window"},
    });
    // A screen reader names a field by its label.
    app.site_label->setBuddy(app.site_entry);
    app.password_label->setBuddy(app.password_entry);
}

}  // namespace

App::App(QWidget& master_window, Dialogs& dialogs, const LogoSource& logo,
         std::unique_ptr<Countdown> clipboard_countdown)
    : master(prepared(master_window, logo)),
      manager(dialogs),
      site_label(add_control(master, label(master, "Site:"), "site_label", 10)),
      site_entry(add_control(master, text_field(master), "site_entry", 5)),
      password_label(add_control(master, label(master, "Password:"), "password_label", 10)),
      password_entry(add_control(master, masked_field(master), "password_entry", 5)),
      show_password_button(add_control(master, button(master, "Show"), "show_password_button", 10)),
      save_button(add_control(master, button(master, "Save Password"), "save_button", 10)),
      load_button(add_control(master, button(master, "Load Password"), "load_button", 10)),
      copy_button(add_control(master, button(master, "Copy to Clipboard"), "copy_button", 10)),
      delete_button(add_control(master, button(master, "Delete Password"), "delete_button", 10)),
      // "&&" shows one ampersand; a single one would mark a shortcut key instead.
      disclaimer_button(add_control(master, button(master, "Disclaimer && Code of Conduct"),
                                    "disclaimer_button", 10)),
      site_finder(new SiteFinder(*site_entry, manager)),
      clipboard(std::move(clipboard_countdown)),
      wait_label(new QLabel(&master)),
      dialogs_(dialogs),
      lock_wait_(*wait_label),
      other_windows_saves_(manager, [this] { site_finder->follow_store(); }) {
    // The column keeps to the top; the room left over below it holds the note of a save that
    // waits. The note takes only that room and asks for none: with a taller font the room
    // shrinks, and a note that claimed two lines of its own would squeeze the controls above.
    auto* column = static_cast<QVBoxLayout*>(master.layout());
    wait_label->setObjectName(QStringLiteral("wait_label"));
    wait_label->setWordWrap(true);
    wait_label->setAlignment(Qt::AlignCenter);
    wait_label->setFixedWidth(field_width);
    wait_label->setMinimumHeight(0);
    wait_label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Ignored);
    column->addWidget(wait_label, 1, Qt::AlignHCenter);
    manager.lock_wait = &lock_wait_;

    // The finder reads the store's map: it goes with the App, not with the site field that
    // outlives it.
    site_finder->setParent(&connections_);

    const QObject* context = &connections_;
    QObject::connect(show_password_button, &QPushButton::clicked, context,
                     [this] { toggle_password(); });
    QObject::connect(save_button, &QPushButton::clicked, context, [this] { save_password(); });
    QObject::connect(load_button, &QPushButton::clicked, context, [this] { load_password(); });
    QObject::connect(copy_button, &QPushButton::clicked, context, [this] { copy_to_clipboard(); });
    QObject::connect(delete_button, &QPushButton::clicked, context, [this] { delete_password(); });
    QObject::connect(disclaimer_button, &QPushButton::clicked, context,
                     [this] { show_disclaimer(); });

    // Enter in the site field goes on to the password; Enter there saves the entry.
    QObject::connect(site_entry, &QLineEdit::returnPressed, context,
                     [this] { password_entry->setFocus(); });
    QObject::connect(password_entry, &QLineEdit::returnPressed, context,
                     [this] { save_password(); });

    // Tab follows the column from top to bottom.
    QWidget* previous = site_entry;
    for (QWidget* next : std::initializer_list<QWidget*>{password_entry, show_password_button,
                                                         save_button, load_button, copy_button,
                                                         delete_button, disclaimer_button}) {
        QWidget::setTabOrder(previous, next);
        previous = next;
    }
    describe_app(*this);
    site_entry->setFocus();
}

void App::toggle_password() {
    if (password_entry->echoMode() == QLineEdit::Normal) {
        password_entry->setEchoMode(QLineEdit::Password);
        show_password_button->setText(QStringLiteral("Show"));
        show_password_button->setAccessibleName(QStringLiteral("Show password"));
    } else {
        password_entry->setEchoMode(QLineEdit::Normal);
        show_password_button->setText(QStringLiteral("Hide"));
        show_password_button->setAccessibleName(QStringLiteral("Hide password"));
    }
    // Typing goes on in the password field after a press with the mouse.
    password_entry->setFocus();
}

void App::save_password() {
    const std::string site = site_entry->text().toStdString();
    const std::string password = password_entry->text().toStdString();
    if (site.empty() || password.empty()) {
        dialogs_.warning("Input Error", "Please enter both site and password.");
        (site.empty() ? site_entry : password_entry)->setFocus();
        return;
    }
    const bool saved = manager.save_password(site, password);
    site_finder->saved(site);
    if (!saved) {
        // The store has said why (refused characters, or the file could not be written); the
        // fields keep their text for a correction or another try.
        return;
    }
    dialogs_.info("Success", "Password for " + site + " saved successfully!");
    clear_fields();
}

void App::load_password() {
    const bool current = manager.refresh();
    // The file may have been read again, also when the read failed half-way.
    site_finder->follow_store();
    if (!current) {
        return;
    }
    const std::string site = site_entry->text().toStdString();
    if (const std::optional<std::string_view> password = manager.passwords.find(site)) {
        password_entry->setText(q(*password));
        return;
    }
    dialogs_.warning("Not Found", "No password found for " + site + ".");
    site_entry->setFocus();
}

void App::copy_to_clipboard() {
    const QString password = password_entry->text();
    if (password.isEmpty()) {
        dialogs_.warning("Input Error", "Please enter a password to copy.");
        password_entry->setFocus();
        return;
    }
    if (const std::optional<QString> failure = clipboard.copy(password)) {
        dialogs_.warning("Copy Failed", "The password could not be copied to the clipboard: " +
                                            failure->toStdString() + ".");
        return;
    }
    dialogs_.info("Copied", "Password copied to clipboard!");
}

void App::delete_password() {
    const std::string site = site_entry->text().toStdString();
    if (site.empty()) {
        dialogs_.warning("Input Error", "Please enter a site to delete.");
        site_entry->setFocus();
        return;
    }
    // Asked first, of what the file holds now: a deletion the file refused also gives false,
    // with the entry still held, and the store has already said why; "Not Found" would be
    // untrue then.
    const bool current = manager.refresh(PasswordManager::Before::changing);
    site_finder->follow_store();
    if (!current) {
        return;
    }
    if (!manager.passwords.contains(site)) {
        dialogs_.warning("Not Found", "No password found for " + site + ".");
        site_entry->setFocus();
        return;
    }
    const std::size_t position = manager.passwords.position_of(site).value_or(0);
    const bool deleted = manager.delete_password(site);
    // Also after a failed write: the store then holds what the file holds.
    if (deleted) {
        site_finder->deleted(position);
    } else {
        site_finder->saved(site);
    }
    if (deleted) {
        dialogs_.info("Success", "Password for " + site + " deleted successfully!");
        clear_fields();
    } else if (!manager.passwords.contains(site)) {
        // Another window deleted it while this one waited for the lock; a failed write would
        // have put it back.
        dialogs_.warning("Not Found", "No password found for " + site + ".");
        site_entry->setFocus();
    }
}

void App::show_disclaimer() {
    open_disclaimer_window(master);
}

void App::clear_fields() {
    site_entry->clear();
    password_entry->clear();
    // Ready for the next entry.
    site_entry->setFocus();
}
