#include "vault/ui/qt_dialogs.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <mutex>

#include "vault/ui/wrapped_text.h"
#ifndef _WIN32
#include "vault/platform/session_settings.h"
#endif

namespace {

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

// "Key Files (*.key)"
QString name_filter(const FileFilter& filter) {
    return q(filter.label) + QStringLiteral(" (") + q(filter.pattern) + QStringLiteral(")");
}

// Qt's file dialog reads its history and last folder from a settings file of the user's
// ("QtProject.conf", root's when elevated) and writes them back when it closes. The program
// keeps no settings: every settings file is looked for below the program's own executable,
// a file, where none can be read and none can be made.
void keep_no_settings() {
    static std::once_flag once;
    std::call_once(once, [] {
        const QString nowhere = QCoreApplication::applicationFilePath() + QStringLiteral("/none");
        for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat}) {
            for (const QSettings::Scope scope : {QSettings::UserScope, QSettings::SystemScope}) {
                QSettings::setPath(format, scope, nowhere);
            }
        }
    });
}

// The elevated vault acts for the user who started it: its dialogs offer that user's home, not
// root's (Qt's own dialog; a platform's dialog keeps its own places).
void offer_users_home([[maybe_unused]] QFileDialog& dialog) {
#ifndef _WIN32
    if (const std::string home = acting_users_home(); !home.empty()) {
        dialog.setSidebarUrls({QUrl::fromLocalFile(QStringLiteral("/")),
                               QUrl::fromLocalFile(QString::fromStdString(home))});
    }
#endif
}

std::string chosen_file(QFileDialog& dialog) {
    // The store decides which links it follows, so it must see the link's own path.
    dialog.setOption(QFileDialog::DontResolveSymlinks);
    offer_users_home(dialog);
    if (dialog.exec() != QDialog::Accepted) {
        return {};
    }
    const QStringList files = dialog.selectedFiles();
    return files.isEmpty() ? std::string() : files.front().toStdString();
}

// Widest a box's text gets before it wraps; about the vault window's width.
constexpr int box_text_width = 360;

// Shows the box's text through a WrappedText in the place of the box's own label, so that a
// long site name without spaces wraps within the box instead of running past its edge. The
// box's text itself stays as it is.
void wrap_text(QMessageBox& box) {
    auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    const int index = (label != nullptr && grid != nullptr) ? grid->indexOf(label) : -1;
    if (index < 0) {
        return;  // another layout than Qt's own: the box keeps its label
    }
    int row = 0, column = 0, row_span = 0, column_span = 0;
    grid->getItemPosition(index, &row, &column, &row_span, &column_span);
    auto* text = new WrappedText(box.text(), box_text_width, &box);
    text->setObjectName(QStringLiteral("wrapped_text"));
    grid->addWidget(text, row, column, row_span, column_span, label->alignment());
    label->hide();
}

// Dialogs are placed over their parent window. Before the vault window is shown (the
// opening's dialogs), it is moved to the middle of its screen, so that they appear there and
// not at the screen's corner, and so does the window later.
void centre_unshown(QWidget& parent) {
    QWidget& window = *parent.window();
    if (window.isVisible() || window.testAttribute(Qt::WA_Moved)) {
        return;
    }
    const QScreen* screen = window.screen();
    if (screen == nullptr) {
        return;
    }
    const QRect free = screen->availableGeometry();
    window.move(free.center() - QPoint(window.width() / 2, window.height() / 2));
}

// A modal box whose text is shown as written: a site named like markup ("<b>x</b>") must not
// be rendered as rich text. Gives the button pressed.
int show_box(QWidget& parent, QMessageBox::Icon icon, const std::string& title,
             const std::string& text, QMessageBox::StandardButtons buttons = QMessageBox::Ok,
             QMessageBox::StandardButton default_button = QMessageBox::Ok,
             const std::string& detail = {}) {
    QMessageBox box(icon, q(title), q(text), buttons, &parent);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(default_button);
    if (!detail.empty()) {
        box.setDetailedText(q(detail));
    }
    // After the detail: setting it lays the box out anew.
    wrap_text(box);
    centre_unshown(parent);
    return box.exec();
}

}  // namespace

bool QtDialogs::question(const std::string& title, const std::string& text) {
    return show_box(parent_, QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No,
                    QMessageBox::Yes) == QMessageBox::Yes;
}

void QtDialogs::info(const std::string& title, const std::string& text) {
    show_box(parent_, QMessageBox::Information, title, text);
}

void QtDialogs::warning(const std::string& title, const std::string& text) {
    show_box(parent_, QMessageBox::Warning, title, text);
}

void QtDialogs::detailed_warning(const std::string& title, const std::string& text,
                                 const std::string& detail) {
    show_box(parent_, QMessageBox::Warning, title, text, QMessageBox::Ok, QMessageBox::Ok, detail);
}

void QtDialogs::critical(const std::string& title, const std::string& text) {
    show_box(parent_, QMessageBox::Critical, title, text);
}

std::string QtDialogs::open_file(const std::string& title, const FileFilter& filter) {
    centre_unshown(parent_);
    keep_no_settings();
    QFileDialog dialog(&parent_, q(title));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(name_filter(filter));
    return chosen_file(dialog);
}

std::string QtDialogs::save_file(const std::string& title, const FileFilter& filter,
                                 const std::string& default_extension) {
    centre_unshown(parent_);
    keep_no_settings();
    QFileDialog dialog(&parent_, q(title));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The store refuses an existing file in its own words ("File Exists"); Qt's question
    // whether to replace it would come first and offer what the store then refuses.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setNameFilter(name_filter(filter));
    // Qt takes the suffix without its dot and adds it to a name typed without one.
    QString suffix = q(default_extension);
    if (suffix.startsWith(u'.')) {
        suffix.remove(0, 1);
    }
    dialog.setDefaultSuffix(suffix);
    return chosen_file(dialog);
}
